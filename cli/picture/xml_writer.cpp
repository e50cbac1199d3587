/*
 * Builds XML as text appended to a string, with numbers formatted and characters checked on the
 * way in. Attribute values and element text go through appendEscaped, which asks
 * xmlCharacterLength how many bytes to accept at each position; tag names, attribute names and
 * path data are written as given. XmlWriter keeps a stack of open tags beside its buffer: start
 * pushes, end pops, and take and insert refuse a writer whose stack is not empty. PathData gathers
 * its commands separately, and path then copies them into an element.
 */
#include "cli/picture/xml_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quorbel::cli {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], when it encodes a character
// XML allows; 0 otherwise.
std::size_t xmlCharacterLength(std::string_view text, std::size_t i) {
    // Reads past the end give 0, which no continuation test accepts, so a sequence cut short by
    // the end of the text is rejected without bounds checks of its own.
    const auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80u) {
        return lead >= 0x20u || lead == 0x09u || lead == 0x0Au || lead == 0x0Du ? 1 : 0;
    }
    // Only the second byte's range depends on the lead: E0 80 80 fails because 80 is below A0.
    // Later bytes need just the top bits 10.
    std::size_t length = 0;
    unsigned low = 0x80u;
    unsigned high = 0xBFu;
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        low = lead == 0xE0u ? 0xA0u : low;    // overlong
        high = lead == 0xEDu ? 0x9Fu : high;  // surrogates
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        low = lead == 0xF0u ? 0x90u : low;    // overlong
        high = lead == 0xF4u ? 0x8Fu : high;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(k) & 0xC0u) != 0x80u) {
            return 0;
        }
    }
    if (lead == 0xEFu && byte(1) == 0xBFu && (byte(2) == 0xBEu || byte(2) == 0xBFu)) {
        return 0;  // U+FFFE and U+FFFF are not XML characters
    }
    return length;
}

void appendAttributes(std::string &out, const Attributes &attributes) {
    for (const Attribute &attribute : attributes) {
        out += ' ';
        out += attribute.name;
        out += "=\"";
        appendEscaped(out, attribute.value);
        out += '"';
    }
}

}  // namespace

void appendNumber(std::string &out, double value) {
    if (!std::isfinite(value)) {
        value = 0.0;  // the frame keeps every coordinate finite; never let "nan" through regardless
    }
    // The largest double has 309 digits before the point; sign, point and two decimals make 313.
    std::array<char, 400> buffer{};  // room for any finite double in fixed notation
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    std::string_view text = error == std::errc{} ? std::string_view(buffer.data(), end) : std::string_view("0");
    // The point stops the trimming, so 100.00 becomes "100." and then "100", while 12.50 becomes
    // "12.5".
    if (text.find('.') != std::string_view::npos) {
        text = text.substr(0, text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.remove_suffix(1);
        }
    }
    // A small negative such as -0.001 is rounded to "-0.00" and trimmed to "-0", so the sign is
    // dropped here.
    out += text == "-0" ? std::string_view("0") : text;
}

std::string numberText(double value) {
    std::string text;
    appendNumber(text, value);
    return text;
}

void appendEscaped(std::string &out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = xmlCharacterLength(text, i);
        if (length == 0) {
            // Skipping one byte, not the presumed length, keeps valid text after a broken
            // sequence: E2 82 41 gives two U+FFFD and then "A".
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length == 1) {
            switch (text[i]) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += text[i]; break;
            }
        } else {
            out += text.substr(i, length);
        }
        i += length;
    }
}

PathData &PathData::add(char letter, std::initializer_list<double> numbers) {
    // M with 1, 2 and then L with 3, 4 gives "M 1 2 L 3 4", or "M1 2L3 4" when compact.
    if (!compact_ && !text_.empty()) {
        text_ += ' ';
    }
    text_ += letter;
    ++commands_;
    bool first = true;
    for (const double number : numbers) {
        if (!compact_ || !first) {
            text_ += ' ';
        }
        appendNumber(text_, number);
        first = false;
    }
    return *this;
}

void XmlWriter::declaration() {
    if (!out_.empty()) {
        throw std::logic_error("the XML declaration comes first");
    }
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

// Leaves the tag without its closing bracket, so each caller picks the ending; only start records
// the tag as open.
void XmlWriter::open(std::string_view tag, const Attributes &attributes) {
    out_ += '<';
    out_ += tag;
    appendAttributes(out_, attributes);
}

void XmlWriter::start(std::string_view tag, const Attributes &attributes) {
    open(tag, attributes);
    out_ += ">\n";
    open_.emplace_back(tag);
}

void XmlWriter::end(std::string_view tag) {
    // Checked before anything is changed, so a throw leaves the buffer and the stack as they were.
    if (open_.empty() || open_.back() != tag) {
        throw std::logic_error("</" + std::string(tag) + "> closes " +
                               (open_.empty() ? std::string("nothing") : "<" + open_.back() + ">"));
    }
    open_.pop_back();
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
}

void XmlWriter::element(std::string_view tag, const Attributes &attributes) {
    open(tag, attributes);
    out_ += "/>\n";
}

void XmlWriter::element(std::string_view tag, const Attributes &attributes, std::string_view text) {
    open(tag, attributes);
    // No line break follows the bracket here, unlike in start, since it would become part of the
    // element's text.
    out_ += '>';
    appendEscaped(out_, text);
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
}

void XmlWriter::path(const PathData &data, const Attributes &attributes) {
    if (data.empty()) {
        return;
    }
    out_ += "<path d=\"";
    out_ += data.text();  // numbers and letters alone: nothing to escape
    out_ += '"';
    appendAttributes(out_, attributes);
    out_ += "/>\n";
}

void XmlWriter::insert(XmlWriter &&fragment) {
    if (!fragment.open_.empty()) {
        throw std::logic_error("a fragment left <" + fragment.open_.back() + "> open");
    }
    out_ += fragment.out_;
    // Emptied so that inserting the same fragment again adds nothing.
    fragment.out_.clear();
}

std::string XmlWriter::take() {
    if (!open_.empty()) {
        throw std::logic_error("the document left <" + open_.back() + "> open");
    }
    // The buffer is moved out, so its contents are unspecified afterwards; take is the last call
    // on a writer.
    return std::move(out_);
}

}  // namespace quorbel::cli
