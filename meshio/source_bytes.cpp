// SourceBytes: a file read again through one buffer, and the hash that tells it unchanged.
#include "meshio/source_bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "meshio/mesh_file.h"
#include "text/visible.h"

namespace quorbel::meshio::detail {

namespace {

// xxHash's 64-bit primes, its round and its seeds of the lanes, with a simpler finish:
// the value is this hash's own, not xxHash64's.
constexpr std::uint64_t kPrime1 = 0x9e3779b185ebca87;
constexpr std::uint64_t kPrime2 = 0xc2b2ae3d27d4eb4f;
constexpr std::uint64_t kPrime3 = 0x165667b19e3779f9;
constexpr std::uint64_t kPrime4 = 0x85ebca77c2b2ae63;

constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

constexpr std::uint64_t mixed(std::uint64_t lane, std::uint64_t word) {
    return rotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t wordAt(const unsigned char *bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The file is read again in pieces this large: enough that a call moves much, small
// beside a mesh.
constexpr std::size_t kPiece = std::size_t{1} << 20;

}  // namespace

void ContentHash::addStripes(const unsigned char *data, std::size_t stripes) {
    // The lanes in locals: the bytes, as chars, might alias members kept in place.
    std::uint64_t lane0 = lanes_[0];
    std::uint64_t lane1 = lanes_[1];
    std::uint64_t lane2 = lanes_[2];
    std::uint64_t lane3 = lanes_[3];
    for (; stripes != 0; --stripes, data += kStripe) {
        lane0 = mixed(lane0, wordAt(data));
        lane1 = mixed(lane1, wordAt(data + 8));
        lane2 = mixed(lane2, wordAt(data + 16));
        lane3 = mixed(lane3, wordAt(data + 24));
    }
    lanes_ = {lane0, lane1, lane2, lane3};
}

void ContentHash::add(std::string_view bytes) {
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t size = bytes.size();
    total_ += size;
    if (pendingSize_ != 0) {
        const std::size_t taken = std::min(size, kStripe - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, data, taken);
        pendingSize_ += taken;
        data += taken;
        size -= taken;
        if (pendingSize_ < kStripe) {
            return;
        }
        addStripes(pending_.data(), 1);
        pendingSize_ = 0;
    }
    addStripes(data, size / kStripe);
    data += size - size % kStripe;
    size %= kStripe;
    std::memcpy(pending_.data(), data, size);
    pendingSize_ = size;
}

std::uint64_t ContentHash::value() const {
    std::uint64_t hash =
        rotateLeft(lanes_[0], 1) + rotateLeft(lanes_[1], 7) + rotateLeft(lanes_[2], 12) + rotateLeft(lanes_[3], 18);
    hash ^= total_ * kPrime3;
    std::size_t at = 0;
    for (; at + 8 <= pendingSize_; at += 8) {
        hash = rotateLeft(hash ^ mixed(0, wordAt(pending_.data() + at)), 27) * kPrime1 + kPrime4;
    }
    for (; at < pendingSize_; ++at) {
        hash = rotateLeft(hash ^ (pending_[at] * kPrime3), 11) * kPrime1;
    }
    // Every bit of the result depends on every bit of the lanes.
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

std::uint64_t contentHash(std::string_view bytes) {
    ContentHash hash;
    hash.add(bytes);
    return hash.value();
}

SourceBytes::SourceBytes(std::string_view held) : held_(held), size_(held.size()) {}

SourceBytes::SourceBytes(const ReadFile &file, const std::string &target)
    : size_(file.size), file_(&file), target_(target), buffer_(new char[kPiece]), capacity_(kPiece) {
    try {
        input_.emplace(file.path);
    } catch (const InputFileError &error) {
        throw MeshFileError(error.what());
    }
    // Another file in its place, or the file written to since, even with the same bytes.
    if (file.stamp && input_->stamp() != *file.stamp) {
        changed();
    }
}

void SourceBytes::copy(ByteSink &out, std::size_t from, std::size_t to) {
    if (file_ == nullptr) {
        if (from < to) {
            out.append(held_.substr(from, to - from));
        }
        return;
    }
    while (from < to) {
        hold(from, from + 1);
        const std::size_t end = std::min(to, readTo_);
        out.append({buffer_.get() + (from - bufferStart_), end - from});
        from = end;
    }
}

std::string_view SourceBytes::read(std::size_t from, std::size_t to) {
    if (file_ == nullptr) {
        return held_.substr(from, to - from);
    }
    hold(from, to);
    return {buffer_.get() + (from - bufferStart_), to - from};
}

void SourceBytes::finish() {
    if (file_ == nullptr) {
        return;
    }
    if (readTo_ < size_) {
        hold(size_ - 1, size_);
    }
    // One byte more would be a file that grew.
    char extra = 0;
    try {
        if (input_->read(&extra, 1) != 0) {
            changed();
        }
    } catch (const InputFileError &error) {
        throw MeshFileError(error.what());
    }
    if (hash_.value() != file_->hash) {
        changed();
    }
}

void SourceBytes::hold(std::size_t from, std::size_t to) {
    if (from < bufferStart_ || to > size_) {
        throw std::logic_error("the source bytes are asked for out of order or past their end");
    }
    if (to <= readTo_) {
        return;
    }
    if (from >= readTo_) {
        // Bytes passed over are read and hashed all the same.
        while (readTo_ < from) {
            bufferStart_ = readTo_;
            readMore(std::min(capacity_, from - readTo_));
        }
        bufferStart_ = readTo_;
    } else {
        std::memmove(buffer_.get(), buffer_.get() + (from - bufferStart_), readTo_ - from);
        bufferStart_ = from;
    }
    if (to - from > capacity_) {
        // Not zeroed: every byte is read into before it is used.
        std::unique_ptr<char[]> larger(new char[to - from]);
        std::memcpy(larger.get(), buffer_.get(), readTo_ - bufferStart_);
        buffer_ = std::move(larger);
        capacity_ = to - from;
    }
    // As much as the buffer takes, so that the next ranges find their bytes here.
    readMore(std::min(capacity_ - (readTo_ - bufferStart_), size_ - readTo_));
}

void SourceBytes::readMore(std::size_t wanted) {
    char *const at = buffer_.get() + (readTo_ - bufferStart_);
    std::size_t count = 0;
    try {
        count = input_->read(at, wanted);
    } catch (const InputFileError &error) {
        throw MeshFileError(error.what());
    }
    hash_.add({at, count});
    readTo_ += count;
    if (count < wanted) {
        // The file is shorter than it was.
        changed();
    }
}

void SourceBytes::changed() const {
    throw MeshFileError(text::visible(file_->path) + ": changed since it was read, so " + target_ +
                        " is not written from it");
}

}  // namespace quorbel::meshio::detail
