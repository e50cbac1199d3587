// The C library over the geometry: each function reads its arrays into the geometry's
// records, runs the computation the command runs, and writes back only what it accepts.
#include "bindings/c/quorbel_geometry.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>

#include "catalog/facts.h"
#include "catalog/messages.h"
#include "catalog/panels.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/angle_division.h"
#include "geometry/ellipse.h"
#include "geometry/hermite_span.h"
#include "geometry/length.h"
#include "geometry/pair_length.h"
#include "geometry/placement.h"
#include "geometry/right_angle.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "geometry/vector.h"

#ifndef QUORBEL_VERSION
#error "QUORBEL_VERSION must name the release"
#endif

namespace {

using namespace quorbel;

// The caller's work block is plain doubles that pointRecords and edgeRecords build records in, so
// a record may take no more room than the header promises per item. A field added to either record
// that outgrows it stops the build here instead of writing past the caller's array.
static_assert(sizeof(SelectedPoint) <= QG_WORK_DOUBLES_PER_POINT * sizeof(double));
// A block aligned for double must also suit the records placed in it.
static_assert(alignof(SelectedPoint) <= alignof(double));
static_assert(sizeof(SelectedEdge) <= QG_WORK_DOUBLES_PER_EDGE * sizeof(double));
static_assert(alignof(SelectedEdge) <= alignof(double));
static_assert(QG_COMMAND_COUNT == kCommandCount);
// Command numbers from the caller are cast straight to CommandId and used to index kCommands, so
// the C constants and the enumeration must agree value for value.
static_assert(QG_SET_QUORBEL == static_cast<int>(CommandId::SetQuorbel) &&
              QG_SET_RIGHT_ANGLE == static_cast<int>(CommandId::SetRightAngle) &&
              QG_SET_VEC_BY_ELLIPSE_ANGLE == static_cast<int>(CommandId::SetVecByEllipseAngle) &&
              QG_SET_DIV_ANGLE == static_cast<int>(CommandId::SetDivAngle) &&
              QG_GET_LENGTH == static_cast<int>(CommandId::GetLength) &&
              QG_GET_ANGLE == static_cast<int>(CommandId::GetAngle) &&
              QG_MOV_PNT_CRV_INTERP_POS == static_cast<int>(CommandId::MovPntCrvInterpPos));

// Also the stride of the float positions in qg_gather_points and qg_scatter_points, where it
// counts floats.
constexpr int kPointDoubles = 3;

// Angles come in degrees, as the panels show them, and are turned to radians in double
// precision as the panels turn a typed angle, so each preset is the module's own.
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double radians(double degrees) { return degrees * kRadiansPerDegree; }

// Compares exactly, with no tolerance: a preset sent through this library in degrees must give the
// very double the panel uses, or the two could place points differently in the last bits. It runs
// in the static_asserts below, at compile time.
template <std::size_t N>
constexpr bool sameAngles(const std::array<double, N> &degrees, const std::array<double, N> &radiansList) {
    for (std::size_t i = 0; i < N; ++i) {
        if (radians(degrees[i]) != radiansList[i]) {
            return false;
        }
    }
    return true;
}
static_assert(sameAngles(panels::set_vec_by_ellipse_angle::kPresetDegrees,
                         panels::set_vec_by_ellipse_angle::kPresetAngles));
static_assert(radians(panels::set_vec_by_ellipse_angle::kInitialDegrees) ==
              panels::set_vec_by_ellipse_angle::kInitialAngle);
static_assert(radians(panels::set_right_angle::kInitialDegrees) == panels::set_right_angle::kInitialAngle);

// The doubles from here on round to infinity as floats: FLT_MAX and half its last place.
constexpr double kFloatOverflow = 0x1.ffffffp+127;

// The comparison is strict because a value exactly halfway past FLT_MAX already rounds to
// infinity. A NaN compares false, so it is refused along with the infinities.
bool fitsFloat(double v) { return std::fabs(v) < kFloatOverflow; }
// An edge is its first end's x, y, z followed by its second end's.
constexpr int kEdgeDoubles = 6;

// The index is widened before it is multiplied: at index 800000000 the offset is 2400000000, more
// than a 32-bit int holds. No bounds are checked, so callers must have checked the index or count.
Vector3d pointAt(const double *points, int index) {
    const double *p = points + static_cast<std::ptrdiff_t>(index) * kPointDoubles;
    return {p[0], p[1], p[2]};
}

void storePoint(double *points, int index, const Vector3d &v) {
    double *p = points + static_cast<std::ptrdiff_t>(index) * kPointDoubles;
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

// The points as the geometry's records, one after another, in the caller's work block; the identifiers are
// the points' indices, opaque to the geometry.
SelectedPoint *pointRecords(const double *points, int count, double *work) {
    // The block must hold count * QG_WORK_DOUBLES_PER_POINT doubles and must not overlap `points`.
    // A record is larger than the three doubles it comes from, so in a shared block an early
    // record would overwrite points not read yet.
    auto *records = reinterpret_cast<SelectedPoint *>(work);
    for (int i = 0; i < count; ++i) {
        const Vector3d p = pointAt(points, i);
        // Placement new starts each record's life inside the caller's memory. Nothing is
        // allocated, so there is nothing to free, and the records last only as long as the caller
        // leaves the block alone.
        new (records + i) SelectedPoint{p.x, p.y, p.z, reinterpret_cast<ElementId>(static_cast<std::uintptr_t>(i))};
    }
    return records;
}

// Works as pointRecords does, with count * QG_WORK_DOUBLES_PER_EDGE doubles of room. Every
// identifier is null, since the caller gives coordinates alone; an edge's vertices cannot be told
// apart by identity here, which is why qg_edges_angle builds its own records.
SelectedEdge *edgeRecords(const double *edges, int count, double *work) {
    auto *records = reinterpret_cast<SelectedEdge *>(work);
    for (int i = 0; i < count; ++i) {
        const double *e = edges + static_cast<std::ptrdiff_t>(i) * kEdgeDoubles;
        new (records + i)
            SelectedEdge{nullptr, nullptr, nullptr, {e[0], e[1], e[2], nullptr}, {e[3], e[4], e[5], nullptr}};
    }
    return records;
}

// With a count of 0 both arrays may be null, so an empty selection gets past this check and is
// answered by the caller's own minimum, as QG_TOO_FEW for instance. It looks at no coordinates,
// which lets qg_edge_length_sum use it for edges too.
bool validPoints(const double *points, int count, const double *work) {
    return count >= 0 && (count == 0 || (points != nullptr && work != nullptr));
}

// The accepted placement handed back: the moved records' positions into the points, and
// the marks.
template <class ForEachMoved>
void acceptMoves(double *points, int count, const SelectedPoint *records, std::uint8_t *r_moved,
                 ForEachMoved &&forEachMoved) {
    // All marks are cleared before any is set, so a point the command leaves out reads 0 whatever
    // the caller's array held. The marks are optional: a null r_moved skips them.
    if (r_moved != nullptr) {
        for (int i = 0; i < count; ++i) {
            r_moved[i] = 0;
        }
    }
    // The visitor calls this with the index of each point the command moves. Other points are not
    // written at all, so their coordinates keep their exact values.
    forEachMoved([&](int i) {
        storePoint(points, i, positionOf(records[i]));
        if (r_moved != nullptr) {
            r_moved[i] = 1;
        }
    });
}

// The caller's message buffer, or none: a text cut short at its capacity is still
// terminated.
bool hasRoom(const char *r_message, std::int32_t capacity) { return r_message != nullptr && capacity > 0; }

// Leaves an empty text, so a buffer used for several calls does not still show the message of an
// earlier one.
void clearMessage(char *r_message, std::int32_t capacity) {
    if (hasRoom(r_message, capacity)) {
        r_message[0] = '\0';
    }
}

bool knownCommand(std::int32_t command) { return command >= 0 && command < QG_COMMAND_COUNT; }

// Checks no range: `command` must have passed knownCommand first.
const CommandFacts &factsAt(std::int32_t command) { return kCommands[static_cast<std::size_t>(command)]; }

// On a refusal *r_value keeps what it held. The pointer is not tested here, so each caller rejects
// a null one before measuring.
int finiteMeasurement(double value, double *r_value) {
    if (!std::isfinite(value)) {
        return QG_OUT_OF_RANGE;
    }
    *r_value = value;
    return QG_OK;
}

// The placement is needed even for a count of 0, unlike the points. There is no work block to
// check because the points are changed in place.
bool validPlacement(const double *points, std::int32_t count, const double *placement) {
    return count >= 0 && placement != nullptr && (count == 0 || points != nullptr);
}

// The first three rows of a 4x4 matrix, row by row.
Placement placementOf(const double *m) {
    // The fourth column, m[3], m[7] and m[11], goes in as a group of its own after the 3x3 part.
    // The last row, m[12] to m[15], is not read, so a projective matrix loses that part without a
    // refusal.
    return {{{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}}, {m[3], m[7], m[11]}};
}

// Every point through `a`, or none where one would not be finite.
std::int32_t placeAll(double *points, int count, const Placement &a) {
    // The first pass only tests. If point 5 of 10 would overflow, points 0 to 4 must not have been
    // moved already, so nothing is stored until every result is known to be finite.
    for (int i = 0; i < count; ++i) {
        if (!isFinite(place(a, pointAt(points, i)))) {
            return QG_OUT_OF_RANGE;
        }
    }
    // Each position is computed a second time rather than kept from the first pass, which spares a
    // buffer. Point i is read before it is overwritten and no other point depends on it.
    for (int i = 0; i < count; ++i) {
        storePoint(points, i, place(a, pointAt(points, i)));
    }
    return QG_OK;
}

// A list of the panels: its texts and, where it has them, its values.
struct PanelList {
    const char *const *items;
    int count;
    const double *values;  // null: the items have none
    int valueCount;        // items past it have none
};

// The one table behind qg_list_count, qg_list_item and qg_list_value, so the three agree on which
// lists exist and how long they are.
PanelList panelList(std::int32_t list) {
    namespace sq = panels::set_quorbel;
    namespace sra = panels::set_right_angle;
    namespace ell = panels::set_vec_by_ellipse_angle;
    switch (list) {
    case QG_LIST_SET_QUORBEL_INITIAL: return {sq::kInitialItems, sq::kInitialCount, nullptr, 0};
    case QG_LIST_SET_QUORBEL_PAIRING: return {sq::kPairingItems, sq::kPairingCount, nullptr, 0};
    // Labels and values carry separate counts because a list may have more labels than values;
    // qg_list_value answers QG_NO_VALUE for the rest.
    case QG_LIST_SET_QUORBEL_PRESETS:
        return {sq::kPresetLabels.data(), static_cast<int>(sq::kPresetLabels.size()), sq::kPresetLengths.data(),
                static_cast<int>(sq::kPresetLengths.size())};
    case QG_LIST_SET_RIGHT_ANGLE_MODES: return {sra::kModeItems, sra::kModeCount, nullptr, 0};
    case QG_LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS:
        return {ell::kButtonLabels.data(), static_cast<int>(ell::kButtonLabels.size()), ell::kPresetDegrees.data(),
                static_cast<int>(ell::kPresetDegrees.size())};
    // An unknown list has a count of -1, so the test index < count fails for every index from 0 up
    // and the null items are never read. qg_list_count tests the null items instead.
    default: return {nullptr, -1, nullptr, 0};
    }
}

// The value handed back through r_value: QG_OK, or QG_BAD_ARGUMENT with nowhere to put it.
template <class T>
std::int32_t give(T *r_value, T value) {
    if (r_value == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    *r_value = value;
    return QG_OK;
}

// Whether `command` gives `result`, and the text it then shows (null: none).
struct Refusal {
    // Needed beside `text`, since a null text alone could mean either a silent refusal or a result
    // the command does not give.
    bool given;
    const char *text;
};

// `command` must be a known one. The results tied to a single command compare its id, so
// QG_NO_PLANE is given for SetDivAngle and for no other.
Refusal refusalOf(std::int32_t command, std::int32_t result) {
    const CommandFacts &facts = factsAt(command);
    const auto id = static_cast<CommandId>(command);
    switch (result) {
    case QG_TOO_FEW: return {true, facts.tooFew};
    case QG_TOO_FEW_FOR_CORNER: return {id == CommandId::SetRightAngle, messages::set_right_angle::kTooFewForCorner};
    case QG_NO_PLANE: return {id == CommandId::SetDivAngle, messages::set_div_angle::kNoPlane};
    case QG_NO_ELLIPSE: return {id == CommandId::SetVecByEllipseAngle, messages::set_vec_by_ellipse_angle::kNoEllipse};
    case QG_NOT_SHARED: return {id == CommandId::GetAngle, messages::get_angle::kNotShared};
    case QG_NO_EDGE: return {id == CommandId::GetLength, messages::get_length::kNoEdge};
    case QG_NO_POLYGON: return {id == CommandId::GetLength, messages::get_length::kNoPolygon};
    case QG_ONE_POINT_POLYGON: return {id == CommandId::GetLength, messages::get_length::kOnePointPolygon};
    // Refused where the command shows messages; the others refuse silently.
    case QG_OUT_OF_RANGE: return {true, facts.showsMessages ? messages::kOutOfRange : nullptr};
    // A binding's own fault: no panel offers a mode or pairing that is none.
    case QG_BAD_OPTION: return {id == CommandId::SetQuorbel || id == CommandId::SetRightAngle, nullptr};
    // QG_OK, QG_BAD_ARGUMENT and the results of functions that belong to no command end here.
    default: return {false, nullptr};
    }
}

// Null for an unknown number, which qg_text turns into QG_BAD_ARGUMENT.
const char *panelText(std::int32_t text) {
    switch (text) {
    case QG_TEXT_SET_QUORBEL_TITLE: return panels::set_quorbel::kTitle;
    case QG_TEXT_SET_QUORBEL_LENGTH_LABEL: return panels::set_quorbel::kLengthLabel;
    case QG_TEXT_SET_QUORBEL_PAIRING_LABEL: return panels::set_quorbel::kPairingLabel;
    case QG_TEXT_SET_QUORBEL_CLIPBOARD_LABEL: return panels::set_quorbel::kClipboardLabel;
    case QG_TEXT_SET_RIGHT_ANGLE_TITLE: return panels::set_right_angle::kTitle;
    case QG_TEXT_SET_RIGHT_ANGLE_ANGLE_LABEL: return panels::set_right_angle::kAngleLabel;
    case QG_TEXT_SET_VEC_BY_ELLIPSE_ANGLE_TITLE: return panels::set_vec_by_ellipse_angle::kTitle;
    case QG_TEXT_SET_VEC_BY_ELLIPSE_ANGLE_ANGLE_LABEL: return panels::set_vec_by_ellipse_angle::kAngleLabel;
    case QG_TEXT_COPIED: return messages::kCopied;
    default: return nullptr;
    }
}

}  // namespace

extern "C" {

std::int32_t qg_abi_version(void) { return QG_ABI_VERSION; }

const char *qg_version(void) { return QUORBEL_VERSION; }

// Answers for every number, unknown ones too, so the caller need not test for null. These texts
// describe the code itself; what a command shows its user comes from qg_refusal_text.
const char *qg_result_text(std::int32_t result) {
    switch (result) {
    case QG_OK: return "done";
    case QG_TOO_FEW: return "fewer points than the command's minimum";
    case QG_TOO_FEW_FOR_CORNER: return "no point after the first corner";
    case QG_NO_PLANE: return "the first three points make no plane";
    case QG_NO_ELLIPSE: return "the first three points define no ellipse";
    case QG_NOT_SHARED: return "the two edges share no point";
    case QG_NO_EDGE: return "no edge to sum";
    case QG_NO_POLYGON: return "no face to measure";
    case QG_ONE_POINT_POLYGON: return "a face of fewer than two points";
    case QG_OUT_OF_RANGE: return "a new position or a measured value would not be finite";
    case QG_BAD_OPTION: return "a mode or pairing index that names none";
    case QG_BAD_ARGUMENT: return "a null array or result, a negative count, or an index outside its range";
    case QG_NO_INVERSE: return "the placement has no inverse";
    case QG_SILENT: return "the command shows nothing for that refusal";
    case QG_NO_VALUE: return "the item has no value of its own";
    default: return "unknown result";
    }
}

std::int32_t qg_command_name(std::int32_t command, const char **r_name) {
    return knownCommand(command) ? give(r_name, factsAt(command).name) : QG_BAD_ARGUMENT;
}

std::int32_t qg_command_minimum(std::int32_t command, std::int32_t *r_minimum) {
    return knownCommand(command) ? give(r_minimum, static_cast<std::int32_t>(factsAt(command).minimum))
                                 : QG_BAD_ARGUMENT;
}

// QG_BAD_ARGUMENT means the command does not give that result, QG_SILENT that it does but shows
// nothing. In the silent case r_text is neither tested nor written, so the caller must look at the
// return value before using the text.
std::int32_t qg_refusal_text(std::int32_t command, std::int32_t result, const char **r_text) {
    if (!knownCommand(command)) {
        return QG_BAD_ARGUMENT;
    }
    const Refusal refusal = refusalOf(command, result);
    if (!refusal.given) {
        return QG_BAD_ARGUMENT;
    }
    return refusal.text == nullptr ? QG_SILENT : give(r_text, refusal.text);
}

std::int32_t qg_text(std::int32_t text, const char **r_text) {
    const char *found = panelText(text);
    return found != nullptr ? give(r_text, found) : QG_BAD_ARGUMENT;
}

std::int32_t qg_list_count(std::int32_t list, std::int32_t *r_count) {
    const PanelList found = panelList(list);
    return found.items != nullptr ? give(r_count, static_cast<std::int32_t>(found.count)) : QG_BAD_ARGUMENT;
}

std::int32_t qg_list_item(std::int32_t list, std::int32_t index, const char **r_text) {
    const PanelList found = panelList(list);
    return index >= 0 && index < found.count ? give(r_text, found.items[index]) : QG_BAD_ARGUMENT;
}

// With 5 labels and 4 values, index 3 gives a value, index 4 gives QG_NO_VALUE and index 5 gives
// QG_BAD_ARGUMENT. Lists without values have a valueCount of 0, so their null array is not read.
std::int32_t qg_list_value(std::int32_t list, std::int32_t index, double *r_value) {
    const PanelList found = panelList(list);
    if (index < 0 || index >= found.count) {
        return QG_BAD_ARGUMENT;
    }
    return index < found.valueCount ? give(r_value, found.values[index]) : QG_NO_VALUE;
}

// One function serves lengths, degrees and list choices, so the choices come back as doubles and
// the caller turns them into an index again.
std::int32_t qg_initial_value(std::int32_t which, double *r_value) {
    switch (which) {
    case QG_INITIAL_SET_QUORBEL_LENGTH: return give(r_value, panels::set_quorbel::kInitialLength);
    case QG_INITIAL_SET_QUORBEL_INITIAL_CHOICE:
        return give(r_value, static_cast<double>(panels::set_quorbel::kInitialChoice));
    case QG_INITIAL_SET_RIGHT_ANGLE_MODE:
        return give(r_value, static_cast<double>(panels::set_right_angle::kInitialMode));
    case QG_INITIAL_SET_RIGHT_ANGLE_ANGLE: return give(r_value, panels::set_right_angle::kInitialDegrees);
    case QG_INITIAL_SET_VEC_BY_ELLIPSE_ANGLE_STEP:
        return give(r_value, panels::set_vec_by_ellipse_angle::kInitialDegrees);
    default: return QG_BAD_ARGUMENT;
    }
}

// The checks run in a fixed order: arguments, then the minimum, then the pairing. Too few points
// with a bad pairing therefore answers QG_TOO_FEW. The other placing functions follow the same
// pattern.
std::int32_t qg_set_quorbel(double *points, std::int32_t count, std::int32_t pairing, double length, double *work,
                            std::uint8_t *r_moved) {
    if (!validPoints(points, count, work)) {
        return QG_BAD_ARGUMENT;
    }
    if (count < factsOf(CommandId::SetQuorbel).minimum) {
        return QG_TOO_FEW;
    }
    PairingMode mode{};
    if (!pairingModeAt(mode, pairing)) {
        return QG_BAD_OPTION;
    }
    // From here the computation works on copies in `work`. A refusal below leaves `points` and the
    // marks as they were, though the work block has been overwritten.
    SelectedPoint *records = pointRecords(points, count, work);
    if (setPairLengths(mode, records, count, length) != PairResult::Placed) {
        return QG_OUT_OF_RANGE;
    }
    // The visitor gets the same mode and count as the computation, so the points handed back are
    // the ones that pairing covers.
    acceptMoves(points, count, records, r_moved, [&](const auto &move) { forEachPairedPoint(mode, count, move); });
    return QG_OK;
}

std::int32_t qg_first_pair_length(const double *points, std::int32_t count, double *work, double *r_length) {
    if (!validPoints(points, count, work) || r_length == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    // Measuring needs one pair and no more, so the limit is 2 here and not the command's minimum.
    if (count < 2) {
        return QG_TOO_FEW;
    }
    return finiteMeasurement(firstPairLength(pointRecords(points, count, work), count), r_length);
}

std::int32_t qg_preselected_pairing(std::int32_t count, std::int32_t *r_pairing) {
    return count >= 0 ? give(r_pairing, static_cast<std::int32_t>(preselectedPairing(count))) : QG_BAD_ARGUMENT;
}

std::int32_t qg_set_right_angle(double *points, std::int32_t count, std::int32_t mode, double angle, double *work,
                                std::uint8_t *r_moved, char *r_message, std::int32_t message_capacity) {
    if (!validPoints(points, count, work)) {
        return QG_BAD_ARGUMENT;
    }
    if (count < factsOf(CommandId::SetRightAngle).minimum) {
        return QG_TOO_FEW;
    }
    RightAngleMode rightAngleMode{};
    if (!rightAngleModeAt(rightAngleMode, mode)) {
        return QG_BAD_OPTION;
    }
    // The turn is worked out once and used for both the placement and the message, so the text
    // reports the turn applied, which may differ from the angle passed in.
    const double phi = rotCBTurn(radians(angle));
    SelectedPoint *records = pointRecords(points, count, work);
    // Both refusals return before acceptMoves, so neither the points, the marks nor the message
    // buffer has been touched by then.
    switch (squarePoints(rightAngleMode, records, count, phi)) {
    case RightAngleResult::Placed: break;
    case RightAngleResult::TooFewForCorner: return QG_TOO_FEW_FOR_CORNER;
    case RightAngleResult::OutOfRange: return QG_OUT_OF_RANGE;
    }
    acceptMoves(points, count, records, r_moved,
                [&](const auto &move) { forEachSquaredPoint(rightAngleMode, count, move); });
    // RotCB is the one mode with something to report. The others empty the buffer, so the caller
    // can show whatever text it finds after QG_OK.
    if (rightAngleMode == RightAngleMode::RotCB) {
        if (hasRoom(r_message, message_capacity)) {
            // The capacity counts the terminating zero: a buffer of 8 keeps at most 7 characters.
            // The returned length is dropped because a shortened text is accepted.
            static_cast<void>(std::snprintf(r_message, static_cast<std::size_t>(message_capacity),
                                            messages::set_right_angle::kRotatedFormat, phi * kDegreesPerRadian));
        }
    } else {
        clearMessage(r_message, message_capacity);
    }
    return QG_OK;
}

std::int32_t qg_set_vec_by_ellipse_angle(double *points, std::int32_t count, double step, double *work,
                                         std::uint8_t *r_moved, char *r_message, std::int32_t message_capacity) {
    if (!validPoints(points, count, work)) {
        return QG_BAD_ARGUMENT;
    }
    if (count < factsOf(CommandId::SetVecByEllipseAngle).minimum) {
        return QG_TOO_FEW;
    }
    SelectedPoint *records = pointRecords(points, count, work);
    EllipseFrame frame{};
    const double stepRadians = radians(step);
    // The frame is filled in by this call and is read further down only once the points are
    // placed.
    switch (layPointsOnEllipse(frame, records, count, stepRadians)) {
    case EllipseResult::Placed: break;
    case EllipseResult::NoEllipse: return QG_NO_ELLIPSE;
    case EllipseResult::OutOfRange: return QG_OUT_OF_RANGE;
    }
    acceptMoves(points, count, records, r_moved, [&](const auto &move) { forEachLaidPoint(count, move); });
    if (hasRoom(r_message, message_capacity)) {
        // The two radii are printed squared, and the step is turned back from radians to degrees.
        static_cast<void>(std::snprintf(r_message, static_cast<std::size_t>(message_capacity),
                                        messages::set_vec_by_ellipse_angle::kPlacedFormat, frame.ru * frame.ru,
                                        frame.rv * frame.rv, stepRadians * kDegreesPerRadian));
    }
    return QG_OK;
}

std::int32_t qg_ellipse_even_step(std::int32_t count, double *r_step) {
    // This test also stands in for an argument check: a negative count is below the minimum and
    // answers QG_TOO_FEW.
    if (count < factsOf(CommandId::SetVecByEllipseAngle).minimum) {
        return QG_TOO_FEW;
    }
    // The whole angle is passed in degrees, the unit in which qg_set_vec_by_ellipse_angle takes
    // its step.
    return give(r_step, evenEllipseStep(count, 90.0));
}

std::int32_t qg_set_div_angle(double *points, std::int32_t count, double *work, std::uint8_t *r_moved, char *r_message,
                              std::int32_t message_capacity) {
    if (!validPoints(points, count, work)) {
        return QG_BAD_ARGUMENT;
    }
    if (count < factsOf(CommandId::SetDivAngle).minimum) {
        return QG_TOO_FEW;
    }
    SelectedPoint *records = pointRecords(points, count, work);
    AngleDivision division{};
    const DivisionResult result = divideAngle(division, records, count);
    if (result != DivisionResult::Placed) {
        // Any failure other than NoPlane is reported as out of range, so a new DivisionResult
        // would need its own case here.
        return result == DivisionResult::NoPlane ? QG_NO_PLANE : QG_OUT_OF_RANGE;
    }
    acceptMoves(points, count, records, r_moved, [&](const auto &move) { forEachDividedPoint(count, move); });
    if (hasRoom(r_message, message_capacity)) {
        static_cast<void>(std::snprintf(r_message, static_cast<std::size_t>(message_capacity),
                                        messages::set_div_angle::kPlacedFormat, division.step * kDegreesPerRadian,
                                        division.axis.x, division.axis.y, division.axis.z));
    }
    return QG_OK;
}

std::int32_t qg_mov_pnt_crv_interp_pos(double *points, std::int32_t count, double *work, std::uint8_t *r_moved) {
    if (!validPoints(points, count, work)) {
        return QG_BAD_ARGUMENT;
    }
    if (count < factsOf(CommandId::MovPntCrvInterpPos).minimum) {
        return QG_TOO_FEW;
    }
    SelectedPoint *records = pointRecords(points, count, work);
    if (placeOnSpan(records, count) != SpanResult::Placed) {
        return QG_OUT_OF_RANGE;
    }
    acceptMoves(points, count, records, r_moved, [&](const auto &move) { forEachSpanPoint(count, move); });
    return QG_OK;
}

std::int32_t qg_path_length(const double *points, std::int32_t count, double *work, double *r_value) {
    if (!validPoints(points, count, work) || r_value == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    if (count < factsOf(CommandId::GetLength).minimum) {
        return QG_TOO_FEW;
    }
    // No records are built beforehand: the path gets the bare work block and is fed the points one
    // at a time, in the caller's order, which decides what is measured.
    PathLength path(reinterpret_cast<SelectedPoint *>(work));
    for (int i = 0; i < count; ++i) {
        path.add(pointAt(points, i));
    }
    return finiteMeasurement(path.result(), r_value);
}

std::int32_t qg_perimeter(const double *points, std::int32_t count, double *work, double *r_value) {
    if (!validPoints(points, count, work) || r_value == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    // Counts of 0 and 1 both end here, since a null array with a count of 0 passes the check
    // above.
    if (count < kLeastMeasuredPolygonPoints) {
        return QG_ONE_POINT_POLYGON;
    }
    // The points are fetched through the lambda as loopLength asks for them, and `work` is handed
    // over without records in it.
    return finiteMeasurement(
        loopLength(reinterpret_cast<SelectedPoint *>(work), count, [&](int i) { return pointAt(points, i); }), r_value);
}

std::int32_t qg_edge_length_sum(const double *edges, std::int32_t count, double *work, double *r_value) {
    if (!validPoints(edges, count, work) || r_value == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    if (count < factsOf(CommandId::GetLength).minimumEdges) {
        return QG_NO_EDGE;
    }
    return finiteMeasurement(edgeLengthSum(edgeRecords(edges, count, work), count), r_value);
}

std::int32_t qg_angle_at_vertex(const double *points, std::int32_t count, double *r_value) {
    if (count < 0 || (count > 0 && points == nullptr) || r_value == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    // The three reads below rely on this minimum to be within the array. Points after the third
    // are ignored.
    if (count < factsOf(CommandId::GetAngle).minimum) {
        return QG_TOO_FEW;
    }
    // The vertex is the second point.
    return finiteMeasurement(angleAtVertex(pointAt(points, 0), pointAt(points, 1), pointAt(points, 2)), r_value);
}

// Takes no count: `edges` must hold 12 doubles and `vertex_ids` 4 identifiers, two for each edge
// in the order of its ends.
std::int32_t qg_edges_angle(const double *edges, const std::int64_t *vertex_ids, double *r_value) {
    if (edges == nullptr || vertex_ids == nullptr || r_value == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    // The identifiers are compared, never looked into: each vertex's id stands for it.
    const auto id = [&](int k) { return reinterpret_cast<ElementId>(static_cast<std::uintptr_t>(vertex_ids[k])); };
    // Edge 1 starts at e = edges + 6 and takes identifiers 2 and 3; edge 0 takes 0 and 1. The
    // edge's own identifier stays null.
    const auto edge = [&](int k) {
        const double *e = edges + static_cast<std::ptrdiff_t>(k) * kEdgeDoubles;
        return SelectedEdge{
            nullptr, id(2 * k), id(2 * k + 1), {e[0], e[1], e[2], nullptr}, {e[3], e[4], e[5], nullptr}};
    };
    double degrees = 0.0;
    // The angle goes into a local first, so *r_value is unchanged when the edges share no point or
    // the angle is not finite.
    if (!edgesAngle(degrees, edge(0), edge(1))) {
        return QG_NOT_SHARED;
    }
    return finiteMeasurement(degrees, r_value);
}

std::int32_t qg_format_value(double value, char *r_text, std::int32_t capacity) {
    if (r_text == nullptr || capacity <= 0) {
        return QG_BAD_ARGUMENT;
    }
    // An infinity or NaN is refused before anything is written, so the buffer keeps its earlier
    // content.
    if (!std::isfinite(value)) {
        return QG_OUT_OF_RANGE;
    }
    messages::formatValue(r_text, static_cast<std::size_t>(capacity), value);
    return QG_OK;
}

std::int32_t qg_place_points(double *points, std::int32_t count, const double *placement) {
    if (!validPlacement(points, count, placement)) {
        return QG_BAD_ARGUMENT;
    }
    return placeAll(points, count, placementOf(placement));
}

// Takes the same matrix as qg_place_points and inverts it here, so a caller can place points, run
// a command and bring them back with one placement. Rounding may leave small differences after the
// round trip.
std::int32_t qg_unplace_points(double *points, std::int32_t count, const double *placement) {
    if (!validPlacement(points, count, placement)) {
        return QG_BAD_ARGUMENT;
    }
    Placement back{};
    if (!invertPlacement(back, placementOf(placement))) {
        return QG_NO_INVERSE;
    }
    return placeAll(points, count, back);
}

std::int32_t qg_gather_points(const float *positions, std::int32_t vertex_count, const std::int32_t *order,
                              std::int32_t count, double *points) {
    if (count < 0 || vertex_count < 0 ||
        (count > 0 && (positions == nullptr || order == nullptr || points == nullptr))) {
        return QG_BAD_ARGUMENT;
    }
    // All indices are checked before the first point is written, so a bad one at the end does not
    // leave `points` half filled.
    for (int i = 0; i < count; ++i) {
        if (order[i] < 0 || order[i] >= vertex_count) {
            return QG_BAD_ARGUMENT;
        }
    }
    for (int i = 0; i < count; ++i) {
        // With an order of {7, 2}, point 0 comes from positions[21] to [23] and point 1 from
        // positions[6] to [8]. An index listed twice is simply copied twice. Widening float to
        // double is exact.
        const float *p = positions + static_cast<std::ptrdiff_t>(order[i]) * kPointDoubles;
        storePoint(points, i, {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])});
    }
    return QG_OK;
}

// r_order needs room for vertex_count entries, as every vertex may be selected. Any nonzero byte
// counts as selected.
std::int32_t qg_selected_indices(const std::uint8_t *select, std::int32_t vertex_count, std::int32_t *r_order,
                                 std::int32_t *r_count) {
    if (vertex_count < 0 || (vertex_count > 0 && (select == nullptr || r_order == nullptr)) || r_count == nullptr) {
        return QG_BAD_ARGUMENT;
    }
    std::int32_t found = 0;
    for (std::int32_t i = 0; i < vertex_count; ++i) {
        if (select[i] != 0) {
            // The indices come out ascending: the bytes {0, 1, 0, 1} give {1, 3} and a count of 2.
            // This is mesh order, not the order in which the user picked the points.
            r_order[found++] = i;
        }
    }
    *r_count = found;
    return QG_OK;
}

// The way back from qg_gather_points, using the same `order` and the marks a placing function
// wrote to r_moved. Here the marks are required.
std::int32_t qg_scatter_points(const double *points, const std::uint8_t *moved, const std::int32_t *order,
                               std::int32_t count, float *positions, std::int32_t vertex_count,
                               std::int32_t *r_written) {
    if (count < 0 || vertex_count < 0 ||
        (count > 0 && (points == nullptr || moved == nullptr || order == nullptr || positions == nullptr))) {
        return QG_BAD_ARGUMENT;
    }
    // This pass writes nothing, so a bad index or a position too large for a float leaves the
    // whole mesh unchanged.
    for (int i = 0; i < count; ++i) {
        // Unmoved points are skipped in both passes: their vertices keep their exact floats, and
        // neither their index nor their position is checked.
        if (moved[i] == 0) {
            continue;
        }
        if (order[i] < 0 || order[i] >= vertex_count) {
            return QG_BAD_ARGUMENT;
        }
        const Vector3d p = pointAt(points, i);
        // A finite double beyond the floats would round to infinity.
        if (!fitsFloat(p.x) || !fitsFloat(p.y) || !fitsFloat(p.z)) {
            return QG_OUT_OF_RANGE;
        }
    }
    std::int32_t written = 0;
    for (int i = 0; i < count; ++i) {
        if (moved[i] != 0) {
            const Vector3d p = pointAt(points, i);
            // The indices were checked above for every marked point. If two marked points name the
            // same vertex, the later one stays, and both are counted in `written`.
            float *target = positions + static_cast<std::ptrdiff_t>(order[i]) * kPointDoubles;
            target[0] = static_cast<float>(p.x);
            target[1] = static_cast<float>(p.y);
            target[2] = static_cast<float>(p.z);
            ++written;
        }
    }
    if (r_written != nullptr) {
        *r_written = written;
    }
    return QG_OK;
}

}  // extern "C"
