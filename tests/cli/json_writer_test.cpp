// Tests of the JSON writer: the structure it places, its numbers and texts, and its
// refusal of an unbalanced document.
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/json.h"

namespace quorbel::cli {
namespace {

// Checks that the JSON writer builds one document through nested handles, whose brackets close as
// the handles are destroyed. The first test lets each handle end before its parent is written
// again and compares the whole text. The second breaks that order and expects std::logic_error.
// The last covers bytes that are not UTF-8.
TEST(JsonWriter, PlacesEveryBraceBracketAndComma) {
    struct Case {
        const char *what;
        std::function<void(JsonWriter::Object &)> write;
        const char *expected;
    };
    const Case cases[] = {
        {"no field", [](JsonWriter::Object &) {}, "{}"},
        {"fields of each kind",
         [](JsonWriter::Object &o) {
             // The largest 64-bit unsigned value has to keep all twenty digits, which a detour
             // through double would round.
             o.field("i", -3).field("u", std::numeric_limits<std::uint64_t>::max()).field("b", false);
             o.field("s", "a\"b").field("n", nullptr).field("d", 0.1);
         },
         R"({"i":-3,"u":18446744073709551615,"b":false,"s":"a\"b","n":null,"d":0.1})"},
        {"optionals, lists and a non-finite number",
         [](JsonWriter::Object &o) {
             // An empty optional and an infinity both become null, as JSON has no notation for a
             // non-finite number.
             o.field("none", std::optional<std::string>()).field("some", std::optional<int>(2));
             o.field("list", std::vector<int>{1, 2}).field("empty", std::vector<std::string>());
             o.field("inf", std::numeric_limits<double>::infinity());
         },
         R"({"none":null,"some":2,"list":[1,2],"empty":[],"inf":null})"},
        {"nested objects and arrays",
         [](JsonWriter::Object &o) {
             {
                 // The inner block ends this handle before o is written again; left open, it would
                 // make the next field throw.
                 JsonWriter::Array a = o.array("a");
                 a.value(1).value("x");
                 // A temporary handle lives to the end of its statement, so its bracket is closed
                 // before the next line.
                 a.object().field("k", true);
                 a.array().value(std::vector<double>{0.5});
                 a.object();
             }
             // Negative zero keeps its sign and is written as -0.
             o.object("o").field("p", std::array<double, 3>{1, -0.0, 2.5});
             o.field("after", 1);
         },
         R"({"a":[1,"x",{"k":true},[[0.5]],{}],"o":{"p":[1,-0,2.5]},"after":1})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JsonWriter json;
        {
            // The handle must be gone before document() is called, which refuses a document that
            // is still open.
            JsonWriter::Object o = json.object();
            c.write(o);
        }
        EXPECT_EQ(json.document(), std::string(c.expected) + "\n");
    }
}

TEST(JsonWriter, RefusesAnUnbalancedDocument) {
    JsonWriter open;
    JsonWriter::Object left = open.object();
    EXPECT_THROW(static_cast<void>(open.document()), std::logic_error);

    JsonWriter inner;
    JsonWriter::Object outer = inner.object();
    JsonWriter::Array list = outer.array("a");
    EXPECT_THROW(outer.field("b", 1), std::logic_error) << "written past an open array";
    EXPECT_THROW(static_cast<void>(outer.object("c")), std::logic_error);
    // The refused calls leave the writer usable: the open list still takes a value.
    list.value(1);

    JsonWriter nestedArrays;
    JsonWriter::Object top = nestedArrays.object();
    JsonWriter::Array first = top.array("a");
    JsonWriter::Array second = first.array();
    EXPECT_THROW(first.value(2), std::logic_error);

    JsonWriter twice;
    { JsonWriter::Object only = twice.object(); }
    // The root object is already complete, and a document holds one root.
    EXPECT_THROW(static_cast<void>(twice.object()), std::logic_error);

    JsonWriter empty;
    EXPECT_THROW(static_cast<void>(empty.document()), std::logic_error);
}

TEST(JsonWriter, ANonUtf8ByteIsEscapedAsALoneSurrogate) {
    JsonWriter json;
    json.object().field("path", std::string("a\xff\n\x1b") + "\xc3\xa9");
    EXPECT_EQ(json.document(), "{\"path\":\"a\\udcff\\n\\u001b\xc3\xa9\"}\n");
}

}  // namespace
}  // namespace quorbel::cli
