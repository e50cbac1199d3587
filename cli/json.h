// A small JSON writer for quorbel-host's --json output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorbel::cli {

// Appends JSON text to a string. Numbers are written so that they read back to the
// same double; a non-finite number, which JSON cannot hold, is written as null. The
// text is always UTF-8: a string's bytes that are not UTF-8 are written as the escapes
// \udc80 to \udcff (a byte 0x80 to 0xFF), never raw.
// The caller places the commas: comma() before every element but the first.
class JsonWriter {
  public:
    JsonWriter &raw(std::string_view text) {
        out_ += text;
        return *this;
    }
    JsonWriter &string(std::string_view text);
    JsonWriter &optionalString(const std::optional<std::string> &text);
    JsonWriter &number(double value);
    JsonWriter &integer(long long value);
    JsonWriter &boolean(bool value) { return raw(value ? "true" : "false"); }
    JsonWriter &key(std::string_view name) { return string(name).raw(":"); }
    JsonWriter &comma(bool first) { return first ? *this : raw(","); }

    const std::string &text() const { return out_; }

  private:
    std::string out_;
};

}  // namespace quorbel::cli
