// How the pictures look: every colour, size and font of the drawing, by name.
#pragma once

namespace quorbel::cli::style {

// The layout, in pixels. The drawing's height follows the model's aspect ratio, so the
// document's height varies; its width does not.
inline constexpr double kWidth = 640.0;
inline constexpr double kPad = 28.0;  // around the drawing, leaving room for labels beside edge points
inline constexpr double kDrawingTop = 40.0;
inline constexpr double kMaxDrawingHeight = 400.0;
inline constexpr double kMinDrawingHeight = 80.0;
inline constexpr double kFrameInset = 6.0;  // the frame that clips the mesh, inside the drawing's pad
inline constexpr double kTitleBaseline = 26.0;
inline constexpr double kCaptionGap = 18.0;  // from the drawing's bottom to the caption's baseline
inline constexpr double kCaptionRow = 16.0;  // between the caption's lines
inline constexpr double kKeyGap = 22.0;      // from the caption to the key's first row
inline constexpr double kLegendGap = 10.0;   // from the key to the legend's row
inline constexpr double kBottomPad = 12.0;   // below the legend's row
inline constexpr double kKeyRow = 17.0;
inline constexpr double kKeySymbolWidth = 18.0;
inline constexpr double kKeyTextOffset = 24.0;  // from a key entry's symbol to its text
inline constexpr double kKeyEntryGap = 16.0;
inline constexpr double kViewAxesOffset = 90.0;  // from the legend's start to the axes' arrows

// Fonts, in pixels.
inline constexpr const char *kFontFamily = "sans-serif";
inline constexpr double kFontSize = 11.0;  // labels, the key and the legend
inline constexpr double kTitleFontSize = 16.0;
inline constexpr double kCaptionFontSize = 13.0;
inline constexpr double kAxesFontSize = 10.0;
inline constexpr double kCharacterWidth = 0.6 * kFontSize;  // an estimate for sans-serif, for placing labels

// Marks, in pixels.
inline constexpr double kPointRadius = 2.0;
inline constexpr double kSelectedRadius = 4.0;
inline constexpr double kTargetRadius = 4.0;
inline constexpr double kArrowMinLength = 2.0 * kTargetRadius;
inline constexpr double kRingGap = 2.5;  // between rings of places drawn at one pixel
// An arc's radius follows its shorter arm, within these.
inline constexpr double kSmallestArc = 8.0;
inline constexpr double kLargestArc = 60.0;
inline constexpr double kRingStep = 6.0;
inline constexpr double kArcLabelDistance = 14.0;  // beyond the arc
inline constexpr double kMarkSize = 9.0;
inline constexpr double kDimensionOffset = 12.0;
inline constexpr double kDimensionLabelDistance = 10.0;  // beyond the dimension line
inline constexpr double kScaleTarget = 100.0;            // the scale bar's length, roughly

// Line widths, in pixels.
inline constexpr double kOutlineWidth = 1.0;
inline constexpr double kHighlightWidth = 1.5;
inline constexpr double kEdgeWidth = 3.0;
inline constexpr double kMoveWidth = 1.5;
inline constexpr double kAfterWidth = 1.0;  // thin: the moves over it are what matter
inline constexpr double kHaloWidth = 3.0;   // the background round each label, over the lines under it
inline constexpr double kConstructionWidth = 1.25;
inline constexpr double kMeasuredWidth = 2.5;
inline constexpr double kScaleWidth = 1.5;

inline constexpr const char *kConstructionDashes = "4 3";

// Readable on GitHub's light and dark themes alike, as the background is drawn in.
inline constexpr const char *kBackgroundColour = "#ffffff";
inline constexpr const char *kOutlineColour = "#8c959f";
inline constexpr const char *kHighlightColour = "#0969da";
inline constexpr const char *kPointColour = "#57606a";
inline constexpr const char *kSelectionColour = "#cf222e";
inline constexpr const char *kMoveColour = "#1a7f37";
inline constexpr const char *kConstructionColour = "#bc4c00";
inline constexpr const char *kMeasuredColour = "#8250df";
inline constexpr const char *kCurveColour = "#bf3989";
inline constexpr const char *kMergedColour = "#d0d7de";
inline constexpr const char *kTextColour = "#24292f";
inline constexpr const char *kQuietTextColour = kPointColour;  // the legend and the axes
inline constexpr const char *kHaloColour = kBackgroundColour;

// Selected points merged: light enough for the construction under them to show.
inline constexpr double kMergedSelectionOpacity = 0.3;

}  // namespace quorbel::cli::style
