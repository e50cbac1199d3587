// A small JSON writer for quorbel-host's --json output.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::cli {

// The version of the JSON every verb prints; docs/json.md describes it.
inline constexpr int kJsonSchema = 2;

// Writes one JSON document, with no spaces, and owns its structure: the caller opens
// objects and arrays and adds fields and elements; the writer places the braces, the
// brackets, the colons and the commas. Each Object and Array closes when it goes out of
// scope. Writing to one while another inside it is open throws std::logic_error, and so
// does document() when anything is open or was closed out of order.
//
// Numbers are written so that they read back to the same double (a float: to the same
// float); a non-finite number,
// which JSON cannot hold, is written as null. Whole numbers are written as they are,
// up to 2^64 - 1. The text is always UTF-8: a string's bytes that are not UTF-8 are
// written as the escapes \udc80 to \udcff (a byte 0x80 to 0xFF), never raw.
//
//     JsonWriter json;
//     {
//         JsonWriter::Object report = json.object();
//         report.field("schema", 1);
//         JsonWriter::Array moves = report.array("moves");
//         moves.value(2.5);
//     }
//     return json.document();
class JsonWriter {
  public:
    class Object;
    class Array;

    JsonWriter() = default;
    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    // The document's one object.
    Object object();
    // The document with a line end; every object and array is closed.
    std::string document() const {
        if (!open_.empty() || crossed_ || out_.empty()) {
            throw std::logic_error("JSON document unbalanced: an object or array is open or was closed out of order");
        }
        return out_ + '\n';
    }

  private:
    // What each open object or array has: whether it holds an element yet.
    std::vector<bool> open_;
    bool crossed_ = false;  // something closed while another inside it was open
    std::string out_;

    // The object or array at `depth` is the innermost open one.
    void at(std::size_t depth) const {
        if (open_.size() != depth) {
            throw std::logic_error("JSON written to an object or array while another inside it is open");
        }
    }

    void element() {
        if (!open_.empty()) {
            if (open_.back()) {
                out_ += ',';
            }
            open_.back() = true;
        }
    }
    void name(std::string_view key) {
        element();
        putString(key);
        out_ += ':';
    }
    std::size_t begin(char bracket) {
        out_ += bracket;
        open_.push_back(false);
        return open_.size();
    }
    // Called by a destructor, so it does not throw: document() does.
    void end(std::size_t depth, char bracket) noexcept {
        crossed_ = crossed_ || open_.size() != depth;
        open_.pop_back();
        out_ += bracket;
    }

    void putString(std::string_view text);
    void putNumber(double value);
    void putFloat(float value);
    void putInteger(long long value);
    void putUnsigned(unsigned long long value);

    void put(std::nullptr_t) { out_ += "null"; }
    void put(bool value) { out_ += value ? "true" : "false"; }
    void put(double value) { putNumber(value); }
    // A 32-bit value by the shortest text that reads back to the same float.
    void put(float value) { putFloat(value); }
    void put(std::string_view text) { putString(text); }
    void put(const char *text) { putString(text); }
    void put(const std::string &text) { putString(text); }
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) void put(T value) {
        if constexpr (std::signed_integral<T>) {
            putInteger(value);
        } else {
            putUnsigned(value);
        }
    }
    template <class T>
    void put(const std::optional<T> &value) {
        if (value) {
            put(*value);
        } else {
            put(nullptr);
        }
    }
    // A list as an array of its elements.
    template <class T>
    void putList(const T &list) {
        const std::size_t depth = begin('[');
        for (const auto &item : list) {
            element();
            put(item);
        }
        end(depth, ']');
    }
    template <class T, std::size_t N>
    void put(const std::array<T, N> &list) {
        putList(list);
    }
    template <class T>
    void put(const std::vector<T> &list) {
        putList(list);
    }
};

class JsonWriter::Object {
  public:
    Object(Object &&other) noexcept : writer_(other.writer_), depth_(other.depth_) { other.writer_ = nullptr; }
    Object(const Object &) = delete;
    Object &operator=(const Object &) = delete;
    Object &operator=(Object &&) = delete;
    ~Object() {
        if (writer_ != nullptr) {
            writer_->end(depth_, '}');
        }
    }

    // A field: text, a number, a whole number, a boolean, null (nullptr), an optional
    // (null when empty), or a list or array of those (a JSON array).
    template <class T>
    Object &field(std::string_view key, const T &value) {
        writer_->at(depth_);
        writer_->name(key);
        writer_->put(value);
        return *this;
    }
    Object object(std::string_view key) {
        writer_->at(depth_);
        writer_->name(key);
        return Object(*writer_);
    }
    Array array(std::string_view key);

  private:
    friend class JsonWriter;
    explicit Object(JsonWriter &writer) : writer_(&writer), depth_(writer.begin('{')) {}

    JsonWriter *writer_;
    std::size_t depth_;
};

class JsonWriter::Array {
  public:
    Array(Array &&other) noexcept : writer_(other.writer_), depth_(other.depth_) { other.writer_ = nullptr; }
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;
    Array &operator=(Array &&) = delete;
    ~Array() {
        if (writer_ != nullptr) {
            writer_->end(depth_, ']');
        }
    }

    // An element, of any kind a field takes.
    template <class T>
    Array &value(const T &item) {
        writer_->at(depth_);
        writer_->element();
        writer_->put(item);
        return *this;
    }
    Object object() {
        writer_->at(depth_);
        writer_->element();
        return Object(*writer_);
    }
    Array array() {
        writer_->at(depth_);
        writer_->element();
        return Array(*writer_);
    }

  private:
    friend class JsonWriter;
    friend class JsonWriter::Object;
    explicit Array(JsonWriter &writer) : writer_(&writer), depth_(writer.begin('[')) {}

    JsonWriter *writer_;
    std::size_t depth_;
};

inline JsonWriter::Object JsonWriter::object() {
    if (!out_.empty()) {
        throw std::logic_error("a JSON document holds one object");
    }
    return Object(*this);
}

inline JsonWriter::Array JsonWriter::Object::array(std::string_view key) {
    writer_->at(depth_);
    writer_->name(key);
    return Array(*writer_);
}

}  // namespace quorbel::cli
