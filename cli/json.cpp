#include "cli/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorbel::cli {

JsonWriter &JsonWriter::string(std::string_view text) {
    out_ += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                static_cast<void>(std::snprintf(escaped, sizeof escaped, "\\u%04x",
                                                static_cast<unsigned>(static_cast<unsigned char>(c))));
                out_ += escaped;
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
    return *this;
}

JsonWriter &JsonWriter::optionalString(const std::optional<std::string> &text) {
    return text ? string(*text) : raw("null");
}

JsonWriter &JsonWriter::number(double value) {
    if (!std::isfinite(value)) {
        return raw("null");
    }
    // The shortest text that reads back to the same double, independent of the locale.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return raw(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

JsonWriter &JsonWriter::integer(long long value) { return raw(std::to_string(value)); }

}  // namespace quorbel::cli
