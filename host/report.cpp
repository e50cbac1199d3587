#include "host/report.h"

#include <cmath>
#include <cstdio>

#include "host/clipboard.h"
#include "host/edit.h"
#include "host/services.h"

namespace quorbel {
namespace {

// The largest magnitude whose "%.16g" text is still a double: from 1.7976931348623155e308
// on, the 16 digits round up past the largest double, and the text would read back as
// infinity. Such values are shown as this one, the nearest 16-digit text that reads back.
constexpr double kLargestSixteenDigits = 1.797693134862315e308;

}  // namespace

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
    // "%.16g" of any double takes at most 24 characters with its terminator.
    char text[40];
    const double shown = std::fabs(value) > kLargestSixteenDigits ? std::copysign(kLargestSixteenDigits, value) : value;
    static_cast<void>(std::snprintf(text, sizeof text, "%.16g", shown));
    const int copied = copyTextToClipboard(*display, text);
    messages.info(text, copied == kClipboardCopied ? kCopied : kClipboardError);
}

}  // namespace quorbel
