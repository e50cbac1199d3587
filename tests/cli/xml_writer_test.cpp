// Tests of the pictures' XML writer: its balance, its number format and its escaper.
#include "cli/picture/xml_writer.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>

namespace quorbel::cli {
namespace {

// Covers the writer's three duties: tags close in reverse order of opening, text and attribute
// values are escaped, and numbers are rounded to at most two decimals. Elements go in through
// start, element and end, and take hands over the text once nothing is open. The last test calls
// numberText and PathData directly.
TEST(XmlWriter, WritesNestedElementsThatBalance) {
    XmlWriter out;
    out.start("g", {{"class", "a"}, {"stroke-width", 1.25}});
    out.element("circle", {{"r", 4.0}});
    out.element("text", {{"x", 0.5}}, "a < b");
    out.end("g");
    EXPECT_EQ(out.take(),
              "<g class=\"a\" stroke-width=\"1.25\">\n<circle r=\"4\"/>\n<text x=\"0.5\">a &lt; b</text>\n</g>\n");
}

TEST(XmlWriter, RefusesToBreakTheBalance) {
    XmlWriter crossed;
    crossed.start("svg");
    crossed.start("g");
    EXPECT_THROW(crossed.end("svg"), std::logic_error);

    XmlWriter unclosed;
    unclosed.start("g");
    EXPECT_THROW(unclosed.take(), std::logic_error);

    XmlWriter document;
    document.start("svg");
    XmlWriter fragment;
    fragment.start("g");
    // Inserting the fragment would carry its open g into the document, where no later end could be
    // matched to it reliably.
    EXPECT_THROW(document.insert(std::move(fragment)), std::logic_error);

    XmlWriter closedTooOften;
    EXPECT_THROW(closedTooOften.end("g"), std::logic_error);
}

TEST(XmlWriter, EscapesAttributeValuesAsText) {
    XmlWriter out;
    // XML 1.0 cannot hold the control character 0x01, and 0xFF never occurs in UTF-8, so each
    // becomes U+FFFD, the bytes EF BF BD.
    out.element("text", {{"class", "\"q\" & 'a'"}}, "\x01ok\xFF");
    EXPECT_EQ(out.take(), "<text class=\"&quot;q&quot; &amp; &apos;a&apos;\">\xEF\xBF\xBDok\xEF\xBF\xBD</text>\n");
}

TEST(XmlWriter, WritesEveryNumberInOneFormat) {
    const struct {
        double value;
        const char *text;
    } rows[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {-0.001, "0"},  // rounds to -0
        {1.5, "1.5"},
        {2.0, "2"},
        {1.234567, "1.23"},
        {-12.3456, "-12.35"},
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(numberText(row.value), row.text) << row.value;
    }
    // Compact form drops the spaces around command letters but must keep the one between 1 and 2,
    // which would otherwise read as 12.
    PathData compact(true);
    compact.move({1, 2}).add('h', {3.5}).add('Z');
    EXPECT_EQ(compact.text(), "M1 2h3.5Z");
    PathData spaced;
    spaced.move({1, 2}).line({3, 4}).add('Z');
    EXPECT_EQ(spaced.text(), "M 1 2 L 3 4 Z");
}

}  // namespace
}  // namespace quorbel::cli
