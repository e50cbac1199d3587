#include "host/report.h"

#include <cmath>
#include <cstdio>

#include "host/clipboard.h"
#include "host/edit.h"
#include "host/services.h"

namespace quorbel {
void reportValue(QbGlobalLookup global, const QbMessageServices &messages, double value) {
    // "nan" or "inf" is no measurement: refused as the placing commands refuse such a
    // place, and the clipboard keeps what it held.
    if (!std::isfinite(value)) {
        messages.info(kOutOfRange, nullptr);
        return;
    }
    const auto *display = lookupService<const QbHostDisplayInfo>(global, QB_SERVICE_HOST_DISPLAY);
    if (display == nullptr) {
        return;
    }
    char text[messages::kValueTextCapacity];
    messages::formatValue(text, sizeof text, value);
    const int copied = copyTextToClipboard(*display, text);
    messages.info(text, copied == kClipboardCopied ? kCopied : kClipboardError);
}

}  // namespace quorbel
