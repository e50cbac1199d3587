// The one way the pictures write XML: elements opened and closed in balance, one escaper
// for text and attribute values, one number format for every coordinate and size.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::cli {

// A place in the document, in pixels from its top left.
struct Pixel {
    double x;
    double y;
};

// Fixed notation with at most two decimals, trailing zeros dropped, whatever the locale;
// a value that is not finite is written as 0, never as "nan".
void appendNumber(std::string &out, double value);
std::string numberText(double value);

// Text escaped for XML. Bytes that would make the document ill-formed (controls, broken
// UTF-8) become U+FFFD, so a stray byte in a title costs one character, not the picture.
void appendEscaped(std::string &out, std::string_view text);

// One attribute, its value already in the document's terms.
struct Attribute {
    Attribute(std::string_view attributeName, double number) : name(attributeName), value(numberText(number)) {}
    Attribute(std::string_view attributeName, std::string_view text) : name(attributeName), value(text) {}
    Attribute(std::string_view attributeName, const char *text) : name(attributeName), value(text) {}
    Attribute(std::string_view attributeName, const std::string &text) : name(attributeName), value(text) {}
    // A whole number would pass for a null pointer, or narrow: sizes are written as doubles.
    Attribute(std::string_view attributeName, int number) = delete;

    std::string_view name;  // always a literal of the writer's callers
    std::string value;      // unescaped
};

using Attributes = std::vector<Attribute>;

// The data of a path: commands, each a letter and its numbers. Compact paths leave out
// the spaces around the letters, for the large ones.
class PathData {
  public:
    explicit PathData(bool compact = false) : compact_(compact) {}

    PathData &add(char letter, std::initializer_list<double> numbers = {});
    PathData &move(Pixel p) { return add('M', {p.x, p.y}); }
    PathData &line(Pixel p) { return add('L', {p.x, p.y}); }

    bool empty() const { return text_.empty(); }
    std::size_t commands() const { return commands_; }
    const std::string &text() const { return text_; }

  private:
    bool compact_;
    std::string text_;
    std::size_t commands_ = 0;
};

// Writes a document, or a fragment of one, into its own buffer. Every element opened
// must be closed, innermost first: a writer that breaks the balance throws logic_error,
// a fault in the picture's code, never in its input.
class XmlWriter {
  public:
    void declaration();
    void start(std::string_view tag, const Attributes &attributes = {});
    void end(std::string_view tag);
    // An element with no content.
    void element(std::string_view tag, const Attributes &attributes);
    // An element holding text alone.
    void element(std::string_view tag, const Attributes &attributes, std::string_view text);
    // A path; nothing for empty data.
    void path(const PathData &data, const Attributes &attributes = {});
    // A balanced fragment written apart, as it stands.
    void insert(XmlWriter &&fragment);
    // The balanced document.
    std::string take();

    std::size_t size() const { return out_.size(); }
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

  private:
    void open(std::string_view tag, const Attributes &attributes);

    std::string out_;
    std::vector<std::string> open_;
};

}  // namespace quorbel::cli
