#include "cli/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorbel::cli {

namespace {

bool continuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts
// none (a stray continuation, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + 1 >= text.size()) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!continuation(text, at + k)) {
            return 0;
        }
    }
    return length;
}

}  // namespace

void JsonWriter::putString(std::string_view text) {
    out_ += '"';
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) {
            // A byte that is no UTF-8 (a path's, on a system whose names are bytes)
            // becomes the lone surrogate U+DC80 + its value less 0x80, as Python's
            // "surrogateescape" has it, so that the bytes can be told back.
            char escaped[8];
            static_cast<void>(std::snprintf(escaped, sizeof escaped, "\\u%04x",
                                            0xDC00u + static_cast<unsigned>(static_cast<unsigned char>(c))));
            out_ += escaped;
            ++at;
            continue;
        }
        if (length > 1) {
            out_.append(text.substr(at, length));
            at += length;
            continue;
        }
        ++at;
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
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
}

namespace {

// The shortest text that reads back to the same value of its type, independent of the
// locale; null for one that is not finite.
template <class Real>
void appendShortest(std::string &out, Real value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void JsonWriter::putNumber(double value) { appendShortest(out_, value); }

void JsonWriter::putFloat(float value) { appendShortest(out_, value); }

void JsonWriter::putInteger(long long value) { out_ += std::to_string(value); }

void JsonWriter::putUnsigned(unsigned long long value) { out_ += std::to_string(value); }

}  // namespace quorbel::cli
