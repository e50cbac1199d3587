// What the three option panels say and offer: their titles, control labels, choice items
// and presets. Defined once here, over the standard library alone, for the commands that
// build the panels and for everything that names or reads a panel's controls.
#pragma once

#include <array>
#include <cstddef>
#include <numbers>

namespace quorbel::panels {

// Choice items are listed for the host as a null-terminated array; kXxxCount counts the
// items without the null.

namespace set_quorbel {
inline constexpr const char *kTitle = "SetQuorbel";
inline constexpr const char *kLengthLabel = "Length";
inline constexpr const char *kInitialLabel = "";
inline constexpr const char *kPairingLabel = "sel";
inline constexpr const char *kClipboardLabel = "ToClipBoard";

// Where the length field opens: the first pair's own length, or the one last accepted.
inline constexpr const char *kInitialItems[] = {"1stSet", "Recent", nullptr};
inline constexpr int kInitialCount = 2;
// The pairing rules, in the order of PairingMode.
inline constexpr const char *kPairingItems[] = {"1 : 2", "1:n/2", "circle", nullptr};
inline constexpr int kPairingCount = 3;

// The preset lengths in metres, shared by the buttons and the digit keys 1 to 6.
inline constexpr std::array<double, 6> kPresetLengths = {0.0005, 0.001, 0.002, 0.005, 0.01, 0.02};
inline constexpr std::array<const char *, 6> kPresetLabels = {".5mm", "1mm", "2mm", "5mm", "10mm", "20mm"};

// What a newly loaded module's panel opens with.
inline constexpr double kInitialLength = 0.01;
inline constexpr int kInitialChoice = 1;  // "Recent"
}  // namespace set_quorbel

namespace set_right_angle {
inline constexpr const char *kTitle = "SetRightAngle";
inline constexpr const char *kModeLabel = "";
inline constexpr const char *kAngleLabel = "rot";
// The modes, in the order of RightAngleMode; the digit keys 1 to 7 choose them.
inline constexpr const char *kModeItems[] = {"nearCB", "keepCB", "extCA", "extBA",
                                             "crosNB", "flatN-", "rotCB", nullptr};
inline constexpr int kModeCount = 7;

inline constexpr int kInitialMode = 0;          // "nearCB"
inline constexpr double kInitialAngle = 0.0;    // radians
inline constexpr double kInitialDegrees = 0.0;  // the same, for a binding that holds degrees
}  // namespace set_right_angle

namespace set_vec_by_ellipse_angle {
inline constexpr const char *kTitle = "SetVecByEllipseAngle";
inline constexpr const char *kAngleLabel = "rot";

// 15, 22.5, 30, 45, 60, 67.5 and 75 degrees in radians, for the buttons and the keys 1 to 7.
inline constexpr double kPi = std::numbers::pi;
inline constexpr std::array<double, 7> kPresetAngles = {kPi / 12, kPi / 8,     kPi / 6,     kPi / 4,
                                                        kPi / 3,  3 * kPi / 8, 5 * kPi / 12};
// The same in degrees, for a binding that holds angles as the panels show them: each is
// exact in a 32-bit float.
inline constexpr std::array<double, 7> kPresetDegrees = {15, 22.5, 30, 45, 60, 67.5, 75};
// The preset buttons' labels, then the button of the step that divides the quarter
// ellipse evenly for the selection.
inline constexpr std::array<const char *, 8> kButtonLabels = {"15", "22", "30", "45", "60", "67", "75", "var"};
inline constexpr std::size_t kVarButton = 7;

inline constexpr double kInitialAngle = kPi / 4;  // radians: 45 degrees
inline constexpr double kInitialDegrees = 45.0;   // the same, for a binding that holds degrees
}  // namespace set_vec_by_ellipse_angle

}  // namespace quorbel::panels
