// ListItems: a list's items taken one by one, from the option's text or through a fixed buffer of its file.
#include "cli/list_items.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "cli/input_error.h"
#include "cli/mesh_input.h"

namespace quorbel::cli {

namespace {

// What separates the items of a list file: a selection too long for one argument is
// written as a file by whatever tool made it, one item a line or a word.
constexpr std::array<bool, 256> kSeparators = [] {
    std::array<bool, 256> separators{};
    for (const char c : {',', ' ', '\t', '\r', '\n'}) {
        separators[static_cast<unsigned char>(c)] = true;
    }
    return separators;
}();

bool isSeparator(char c) { return kSeparators[static_cast<unsigned char>(c)]; }

// What `read` gives, a list file's faults told as the list's.
template <class Read>
auto readingList(Input list, Read read) {
    try {
        return read();
    } catch (const meshio::InputTooLargeError &error) {
        throw InputError(list,
                         InputText(error.what() + std::string(", the most ")) + Input::InputLimit + " lets it be read");
    } catch (const meshio::InputFileError &error) {
        throw InputError(list, error.what());
    }
}

// The bytes of `data` before its first separator, all of them when it has none.
std::size_t untilSeparator(const char *data, std::size_t size) {
    std::size_t at = 0;
    while (at < size && !isSeparator(data[at])) {
        ++at;
    }
    return at;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

ListItems::ListItems(const std::string &value, Input list, std::uint64_t limit) : list_(list) {
    if (!value.starts_with('@')) {
        text_ = value;
        return;
    }
    readingList(list_, [&] { file_.emplace(pathArgument(value.substr(1)), limit); });
    buffer_ = std::make_unique<char[]>(kBufferBytes);
}

std::size_t ListItems::mostItems() const {
    if (!file_) {
        return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), ',')) + 1;
    }
    // An item and a separator after each but the last.
    return static_cast<std::size_t>(std::min<std::uintmax_t>(file_->size() / 2, SIZE_MAX - 1)) + 1;
}

std::optional<ListItem> ListItems::next() {
    if (file_) {
        return nextInFile();
    }
    if (at_ == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t comma = text_.find(',', at_);
    const std::string_view item = trimmed(text_.substr(at_, comma - at_));
    at_ = comma == std::string_view::npos ? comma : comma + 1;
    return ListItem{item, item.size()};
}

std::optional<ListItem> ListItems::nextInFile() {
    while (true) {
        while (begin_ < end_ && isSeparator(buffer_[begin_])) {
            ++begin_;
        }
        if (begin_ < end_ || !refill()) {
            break;
        }
    }
    if (begin_ == end_) {
        if (given_) {
            return std::nullopt;
        }
        given_ = true;
        return ListItem{};
    }
    given_ = true;
    const char *start = buffer_.get() + begin_;
    const std::size_t length = untilSeparator(start, end_ - begin_);
    if (begin_ + length < end_) {
        begin_ += length;
        return ListItem{{start, length}, length};
    }
    // It runs past the buffer: held as far as it may be, and measured to its end.
    held_.reserve(kMostHeld);
    held_.assign(start, length);
    std::uint64_t size = length;
    begin_ = end_;
    while (refill()) {
        const std::size_t more = untilSeparator(buffer_.get(), end_);
        held_.append(buffer_.get(), std::min(more, kMostHeld - held_.size()));
        size += more;
        begin_ = more;
        if (more < end_) {
            break;
        }
    }
    return ListItem{held_, size};
}

bool ListItems::refill() {
    if (ended_) {
        return false;
    }
    end_ = readingList(list_, [&] { return file_->read(buffer_.get(), kBufferBytes); });
    begin_ = 0;
    ended_ = end_ == 0;
    return !ended_;
}

}  // namespace quorbel::cli
