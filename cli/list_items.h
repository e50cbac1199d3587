// A selection list's items as they are taken: the option's own text split at its commas,
// or an @FILE's bytes split at commas, spaces and line ends, read through one buffer of
// a fixed size, so that what is held of a list is one item whatever the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/input_error.h"
#include "meshio/read_file.h"

namespace quorbel::cli {

// One item of a list. One longer than ListItems::kMostHeld is held by its start alone:
// no index, range or edge is that long.
struct ListItem {
    std::string_view text;   // the item, or its first kMostHeld bytes
    std::uint64_t size = 0;  // the whole item's bytes

    bool whole() const { return size == text.size(); }
};

// `text` without the spaces and tabs around it.
std::string_view trimmed(std::string_view text);

class ListItems {
  public:
    // The file is read this much at a time, and an item held up to this much.
    static constexpr std::size_t kBufferBytes = std::size_t{64} * 1024;
    static constexpr std::size_t kMostHeld = kBufferBytes;

    // The items of `value` as the option was given, which must outlive them: "@FILE" names
    // a regular file, of which no more than `limit` bytes are read. Throws InputError
    // for `list`.
    ListItems(const std::string &value, Input list, std::uint64_t limit);

    // The next item, valid until the next call; none after the last. An empty list is one
    // empty item. Throws InputError for the list for a file that cannot be read.
    std::optional<ListItem> next();

    // No more items than this, to reserve for them.
    std::size_t mostItems() const;

  private:
    std::optional<ListItem> nextInFile();
    // The next piece of the file in the buffer, the rest of it being taken; false at its end.
    bool refill();

    Input list_;
    std::string_view text_;  // the option's own list
    std::size_t at_ = 0;     // in text_; npos after the last item
    std::optional<meshio::BoundedInput> file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;  // what is left to take of the buffer
    std::size_t end_ = 0;
    bool ended_ = false;  // the file is read to its end
    bool given_ = false;  // an item was handed out
    std::string held_;    // an item that runs past the buffer's end
};

}  // namespace quorbel::cli
