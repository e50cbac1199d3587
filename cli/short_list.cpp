// ShortList: the names as they come, cut short after the first few dozen.
#include "cli/short_list.h"

namespace quorbel::cli {

void ShortList::add(std::string_view name) {
    if (shown_ == kMostShown) {
        ++more_;
        return;
    }
    text_.append(shown_ == 0 ? "" : ", ").append(name);
    ++shown_;
}

std::string ShortList::text() const { return more_ == 0 ? text_ : text_ + " and " + std::to_string(more_) + " more"; }

}  // namespace quorbel::cli
