#include "host/report.h"

#include <cstdio>

#include "host/clipboard.h"
#include "host/services.h"

namespace quorbel {

void reportValue(QbGlobalLookup global, const QbMessageServices &messages, double value) {
    const auto *display = lookupService<const QbHostDisplayInfo>(global, QB_SERVICE_HOST_DISPLAY);
    if (display == nullptr) {
        return;
    }
    // "%.16g" of any double takes at most 24 characters with its terminator.
    char text[40];
    static_cast<void>(std::snprintf(text, sizeof text, "%.16g", value));
    const int copied = copyTextToClipboard(*display, text);
    messages.info(text, copied == kClipboardCopied ? kCopied : kClipboardError);
}

}  // namespace quorbel
