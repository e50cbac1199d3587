// Text from outside the program as a one-line message shows it: every file name, argument
// and name read from a file goes into a message through these, so that no byte of it can
// cut, break or hide the line, or reach a terminal as a control sequence, and no piece of
// it makes the line long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorbel::text {

// The most characters a message shows of one piece of text, as shown, an escape counting
// its every character: a longer one is cut short before it, with "…" and its whole size
// after it: "abcd…" (3145728 bytes).
inline constexpr std::size_t kMostShown = 200;

namespace detail {

// The bytes of the character that starts `text`: a UTF-8 lead byte and as many of the
// continuation bytes it calls for as follow it, else the one byte.
inline std::size_t characterBytes(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t wanted = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        wanted = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        wanted = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        wanted = 3;
    }
    std::size_t bytes = 1;
    while (bytes <= wanted && bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        ++bytes;
    }
    return bytes;
}

// `start`, the first bytes of a text of `size` bytes, as a message shows it: with `escape`,
// a NUL as \0, a backslash as \\, and any other byte that would cut, break or hide the
// line (a control character, DEL) as \xNN. Cut short, between two characters and never
// inside an escape, when the whole would show more than kMostShown characters or is not
// at hand; `cut` tells whether it was.
inline std::string shown(std::string_view start, std::uint64_t size, bool escape, bool &cut) {
    std::string out;
    std::size_t width = 0;
    std::size_t fits = 0;  // the bytes of `out` that leave room for "…"
    for (std::size_t at = 0; at < start.size() && width <= kMostShown;) {
        const auto byte = static_cast<unsigned char>(start[at]);
        const std::size_t bytes = characterBytes(start.substr(at));
        if (!escape || (byte >= 0x20 && byte != 0x7F && byte != '\\')) {
            out.append(start.substr(at, bytes));
            width += 1;
        } else if (byte == 0 || byte == '\\') {
            out += byte == 0 ? "\\0" : "\\\\";
            width += 2;
        } else {
            char escaped[5];
            static_cast<void>(std::snprintf(escaped, sizeof escaped, "\\x%02X", byte));
            out += escaped;
            width += 4;
        }
        at += bytes;
        if (width < kMostShown) {
            fits = out.size();
        }
        if (at == start.size() && at == size && width <= kMostShown) {
            cut = false;
            return out;
        }
    }
    cut = size != 0;
    if (cut) {
        out.resize(fits);
        out += "…";
    }
    return out;
}

// " (3145728 bytes)" after a piece that was cut, else nothing.
inline std::string sizeAfterCut(bool cut, std::uint64_t size) {
    return cut ? " (" + std::to_string(size) + " bytes)" : std::string();
}

}  // namespace detail

// `text` as a message shows it: escaped, and cut short with its size when it is long.
// `start` alone is at hand of a text of `size` bytes: it is shown cut unless it is all.
inline std::string visible(std::string_view start, std::uint64_t size) {
    bool cut = false;
    std::string out = detail::shown(start, size, true, cut);
    return out + detail::sizeAfterCut(cut, size);
}
inline std::string visible(std::string_view text) { return visible(text, text.size()); }

// Exact matches, as a string or a literal converts to a path as well as to a view.
inline std::string visible(const std::string &text) { return visible(std::string_view(text)); }
inline std::string visible(const char *text) { return visible(std::string_view(text)); }

// visible() between quotes, its size after them when it was cut: "abcd…" (3145728 bytes).
// The quote is given with a size, so that quoted(text, 'x') is never taken for one.
inline std::string quoted(std::string_view start, std::uint64_t size, char quote) {
    bool cut = false;
    std::string out(1, quote);
    out += detail::shown(start, size, true, cut);
    out += quote;
    return out + detail::sizeAfterCut(cut, size);
}
inline std::string quoted(std::string_view text, char quote = '"') { return quoted(text, text.size(), quote); }

// A file name as visible() shows text. On Windows a backslash is the folder separator
// and stays one; no Windows file name holds a control character.
inline std::string visible(const std::filesystem::path &path) {
#if defined(_WIN32)
    const std::string name = path.string();
    bool cut = false;
    std::string out = detail::shown(name, name.size(), false, cut);
    return out + detail::sizeAfterCut(cut, name.size());
#else
    return visible(std::string_view(path.native()));
#endif
}

}  // namespace quorbel::text
