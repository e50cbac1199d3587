// What the harnesses share: a fuzz input read as the values a harness needs, and the
// stop for a broken contract.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "geometry/selected_point.h"
#include "geometry/vector.h"

namespace quorbel::fuzz {

// Takes values off the front of the input; past its end every value reads as zero, so
// any input, however short, is a whole case.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }

    // A double of any kind, chosen by a leading byte: any bit pattern (NaNs,
    // infinities and subnormals too), a small integer, or a small integer times a power
    // of two from the whole range. Geometry on raw bit patterns alone would seldom meet
    // ordinary coordinates, nor two that agree.
    double number() {
        const std::uint8_t kind = byte();
        switch (kind % 4) {
        case 0: return bits();
        case 1: return static_cast<double>(static_cast<std::int8_t>(byte()));
        case 2: {
            // Read in this order whichever order a compiler evaluates arguments in, so that
            // an input is the same case in every build.
            const auto mantissa = static_cast<std::int8_t>(byte());
            return std::ldexp(static_cast<double>(mantissa), exponent());
        }
        default: return static_cast<double>(static_cast<std::int16_t>(word())) / 64.0;
        }
    }

    // Eight bytes as a double of that bit pattern.
    double bits() {
        std::uint64_t pattern = 0;
        for (int i = 0; i < 8; ++i) {
            pattern = pattern << 8 | byte();
        }
        return std::bit_cast<double>(pattern);
    }

    Vector3d vector() {
        const double x = number();
        const double y = number();
        return {x, y, number()};
    }

    // Two bytes, the first the high one.
    int word() {
        const int high = byte();
        return high << 8 | byte();
    }

    // A binary exponent that reaches past both ends of the double range.
    int exponent() { return word() % 2200 - 1100; }

    // A count from low to high (high - low < 256).
    int count(int low, int high) { return low + byte() % (high - low + 1); }

    // The rest of the input as text.
    std::string_view rest() {
        const std::string_view text(reinterpret_cast<const char *>(data_), size_);
        size_ = 0;
        return text;
    }

  private:
    const std::uint8_t *data_;
    std::size_t size_;
};

// The most points a geometry harness gathers: enough for every rule's later points and
// for more than one triple or pair, few enough to keep each case quick.
inline constexpr int kMaxPoints = 40;

// Fills `count` point records from the input, each with its index as its identifier.
inline void readPoints(FuzzInput &input, SelectedPoint *points, int count) {
    for (int i = 0; i < count; ++i) {
        setPosition(points[i], input.vector());
        points[i].id = reinterpret_cast<ElementId>(static_cast<std::uintptr_t>(i + 1));
    }
}

// A broken contract: a crash that libFuzzer reports and keeps the input of.
inline void require(bool holds, const char *contract) {
    if (!holds) {
        static_cast<void>(std::fprintf(stderr, "broken: %s\n", contract));
        std::abort();
    }
}

// Equal as numbers, or both not numbers: which NaN an operation gives can depend on its
// operands' order.
inline bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Bitwise equality, so that a NaN equals itself.
inline bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline bool sameBits(const Vector3d &a, const Vector3d &b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

// Zero, or of a magnitude whose squares and their sums neither overflow nor lose
// precision to subnormals: where a geometric property can be checked to a tolerance.
inline bool moderate(double value) {
    const double magnitude = std::fabs(value);
    return magnitude == 0.0 || (magnitude >= 0x1p-400 && magnitude <= 0x1p400);
}

inline bool moderate(const Vector3d &v) { return moderate(v.x) && moderate(v.y) && moderate(v.z); }

// The largest magnitude of a component.
inline double largest(const Vector3d &v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

inline bool sameRecord(const SelectedPoint &a, const SelectedPoint &b) {
    return sameBits(positionOf(a), positionOf(b)) && a.id == b.id;
}

}  // namespace quorbel::fuzz
