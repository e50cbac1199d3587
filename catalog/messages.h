// What the commands say when they refuse or report: the texts and formats beyond the
// facts table's, defined once here for the commands and for every binding that must
// say the same.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace quorbel::messages {

// A run whose new place or measured value is not a finite number.
inline constexpr const char *kOutOfRange = "out of range";

namespace set_right_angle {
// The corner modes move the points after the first corner, so they need a fourth.
inline constexpr const char *kTooFewForCorner = "need 4 or more";
inline constexpr char kRotatedFormat[] = "%g";  // rotCB's angle in degrees
}  // namespace set_right_angle

namespace set_vec_by_ellipse_angle {
inline constexpr const char *kNoEllipse = "no ellipse";
inline constexpr char kPlacedFormat[] = "U:%g, V:%g, Angle %g";  // ru^2, rv^2, step in degrees
}  // namespace set_vec_by_ellipse_angle

namespace set_div_angle {
inline constexpr const char *kNoPlane = "no plane";
inline constexpr char kPlacedFormat[] = "Rot %g, Axis %g/%g/%g";  // step in degrees, axis
}  // namespace set_div_angle

namespace get_length {
inline constexpr const char *kNoPolygon = "need poly/skelegon/curve";
inline constexpr const char *kOnePointPolygon = "poly is 1 pnt";
inline constexpr const char *kNoEdge = "need 1 edge or more";
inline constexpr const char *kFailed = "err";
}  // namespace get_length

namespace get_angle {
inline constexpr const char *kNotShared = "Edges are not Shared Points";
}  // namespace get_angle

// Shown after a measured value once it is on the clipboard, or when it could not be put there.
inline constexpr const char *kCopied = "Copied";
inline constexpr const char *kClipboardError = "ClipBoardErr";

// "%.16g" of any double takes at most 24 characters with its terminator.
inline constexpr std::size_t kValueTextCapacity = 40;

// The largest magnitude whose "%.16g" text is still a double: from 1.7976931348623155e308
// on, the 16 digits round up past the largest double, and the text would read back as
// infinity. Such values are shown as this one, the nearest 16-digit text that reads back.
inline constexpr double kLargestSixteenDigits = 1.797693134862315e308;

// A finite measured value as the clipboard and the message show it: "%.16g", so that the
// text reads back as the value.
inline void formatValue(char *r_text, std::size_t capacity, double value) {
    const double shown = std::fabs(value) > kLargestSixteenDigits ? std::copysign(kLargestSixteenDigits, value) : value;
    static_cast<void>(std::snprintf(r_text, capacity, "%.16g", shown));
}

}  // namespace quorbel::messages
