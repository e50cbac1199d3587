// Text from outside the program as a one-line message shows it: every file name, argument
// and name read from a file goes into a message through these, so that no byte of it can
// cut, break or hide the line, or reach a terminal as a control sequence.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorbel::text {

// `text` with a NUL as \0, a backslash as \\, and any other byte that would cut, break
// or hide the line (a control character, DEL) as \xNN.
inline std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            out += "\\0";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            static_cast<void>(std::snprintf(escape, sizeof escape, "\\x%02X", byte));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Exact matches, as a string or a literal converts to a path as well as to a view.
inline std::string visible(const std::string &text) { return visible(std::string_view(text)); }
inline std::string visible(const char *text) { return visible(std::string_view(text)); }

// A file name as visible() shows text. On Windows a backslash is the folder separator
// and stays one; no Windows file name holds a control character.
inline std::string visible(const std::filesystem::path &path) {
#if defined(_WIN32)
    return path.string();
#else
    return visible(std::string_view(path.native()));
#endif
}

}  // namespace quorbel::text
