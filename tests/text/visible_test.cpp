// Outside text as a message shows it: escaped, and cut short between characters, never
// inside an escape or a UTF-8 character, with its size when it is long.
#include "text/visible.h"

#include <gtest/gtest.h>
#include <string>

namespace quorbel::text {
namespace {

std::string repeated(const std::string &piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST(Visible, EscapesWhatWouldBreakTheLineAndCutsWhatWouldMakeItLong) {
    const struct {
        const char *what;
        std::string text;
        std::string shown;
    } rows[] = {
        {"plain", "abc", "abc"},
        {"empty", "", ""},
        {"controls", std::string("a\nb\x1b\x7f\\c\0d", 9), "a\\x0Ab\\x1B\\x7F\\\\c\\0d"},
        {"UTF-8 passes", "d\xC3\xA9j\xC3\xA0 \xE2\x80\xA6", "d\xC3\xA9j\xC3\xA0 \xE2\x80\xA6"},
        {"exactly the most", std::string(kMostShown, 'x'), std::string(kMostShown, 'x')},
        {"one more", std::string(kMostShown + 1, 'x'),
         std::string(kMostShown - 1, 'x') + "\xE2\x80\xA6 (" + std::to_string(kMostShown + 1) + " bytes)"},
        {"long", std::string(3145728, 'a'), std::string(kMostShown - 1, 'a') + "\xE2\x80\xA6 (3145728 bytes)"},
        // Two-byte characters count one each: 199 of them are shown, and none is split.
        {"characters", repeated("\xC3\xA9", 300), repeated("\xC3\xA9", kMostShown - 1) + "\xE2\x80\xA6 (600 bytes)"},
        {"four-byte characters", repeated("\xF0\x9F\x98\x80", 201),
         repeated("\xF0\x9F\x98\x80", kMostShown - 1) + "\xE2\x80\xA6 (804 bytes)"},
        // An escape counts its four characters: the one that would pass the most is left
        // out whole.
        {"escapes", "ab" + std::string(60, '\n'), "ab" + repeated("\\x0A", 49) + "\xE2\x80\xA6 (62 bytes)"},
        {"escapes that fit", std::string(50, '\n'), repeated("\\x0A", 50)},
        // A byte that starts no whole character is one character of its own.
        {"broken UTF-8", std::string(kMostShown + 5, '\xE9'),
         std::string(kMostShown - 1, '\xE9') + "\xE2\x80\xA6 (205 bytes)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(visible(row.text), row.shown);
    }
}

TEST(Visible, QuotesPutTheSizeAfterThemAndAStartAloneIsShownCut) {
    EXPECT_EQ(text::quoted("a\tb"), "\"a\\x09b\"");
    EXPECT_EQ(text::quoted("it", '\''), "'it'");
    EXPECT_EQ(text::quoted(std::string(300, 'z')),
              "\"" + std::string(kMostShown - 1, 'z') + "\xE2\x80\xA6\" (300 bytes)");
    // Of a text of which only the start is at hand, that start and the whole size.
    EXPECT_EQ(visible("abc", 1073741824), "abc\xE2\x80\xA6 (1073741824 bytes)");
    EXPECT_EQ(text::quoted(std::string(1000, '\0'), 1073741824, '"'),
              "\"" + repeated("\\0", kMostShown / 2 - 1) + "\xE2\x80\xA6\" (1073741824 bytes)");
    EXPECT_EQ(text::quoted("", 5, '"'), "\"\xE2\x80\xA6\" (5 bytes)");
}

}  // namespace
}  // namespace quorbel::text
