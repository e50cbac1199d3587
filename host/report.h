// Handing a measured or entered number to the user: on the clipboard and in a box.
#pragma once

#include "catalog/messages.h"
#include "interface/host_api.h"

namespace quorbel {

inline constexpr const char *kCopied = messages::kCopied;
inline constexpr const char *kClipboardError = messages::kClipboardError;

// Writes `value` as "%.16g" text onto the clipboard, owned by the host's main window,
// and shows it with info: the number, then "Copied" or "ClipBoardErr". A finite value so
// near the largest double that its 16 digits round past it is shown as
// "1.797693134862315e+308", so that the text always reads back as a number. Silent, and the
// clipboard untouched, when the host offers no "Host Display Info". A value that is not
// finite is refused: info shows kOutOfRange alone, and the clipboard is untouched.
void reportValue(QbGlobalLookup global, const QbMessageServices &messages, double value);

}  // namespace quorbel
