// The bytes a mesh file was read from, as writing it back copies them: still held, or
// read again from the file, which must be as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "meshio/output_file.h"
#include "meshio/read_file.h"

namespace quorbel::meshio::detail {

// A 64-bit hash of bytes handed over in pieces: the same bytes give the same value however
// they are cut. It tells a file changed by another program from the one read; it is no
// defence against a file made to collide.
class ContentHash {
  public:
    void add(std::string_view bytes);
    std::uint64_t value() const;

  private:
    static constexpr std::size_t kStripe = 32;
    // Mixes `stripes` whole stripes from `data` into the lanes.
    void addStripes(const unsigned char *data, std::size_t stripes);

    std::array<std::uint64_t, 4> lanes_{0x60ea27eeadc0b5d6, 0xc2b2ae3d27d4eb4f, 0, 0x61c8864e7a143579};
    std::array<unsigned char, kStripe> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

std::uint64_t contentHash(std::string_view bytes);

// What a file held when it was read, to read it again.
struct ReadFile {
    std::filesystem::path path;
    std::size_t size = 0;
    std::uint64_t hash = 0;
    std::optional<FileStamp> stamp;  // none where the file's stamp was not taken
};

// A writer's view of the source bytes. Ranges are asked for in ascending order: each
// starts at or after the start of the last. Read again, the file passes through one
// buffer, small unless a range is larger, every byte of it hashed once, so that a whole
// file is never held.
class SourceBytes {
  public:
    explicit SourceBytes(std::string_view held);
    // `target` is what messages call the file being written.
    SourceBytes(const ReadFile &file, const std::string &target);

    std::size_t size() const { return size_; }
    // Hands bytes [from, to) to `out`.
    void copy(ByteSink &out, std::size_t from, std::size_t to);
    // Bytes [from, to), valid until the next call.
    std::string_view read(std::size_t from, std::size_t to);
    // Reads what is left and checks that the file is the one read. Throws MeshFileError
    // when it is not, before the written file is kept.
    void finish();

  private:
    // Makes [from, to) one run of the buffer, dropping what comes before `from`.
    void hold(std::size_t from, std::size_t to);
    void readMore(std::size_t wanted);
    [[noreturn]] void changed() const;

    std::string_view held_;
    std::size_t size_ = 0;
    // A file read again: its bytes [bufferStart_, readTo_) are in buffer_.
    const ReadFile *file_ = nullptr;
    std::string target_;
    std::optional<InputFile> input_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t bufferStart_ = 0;
    std::size_t readTo_ = 0;
    ContentHash hash_;
};

}  // namespace quorbel::meshio::detail
