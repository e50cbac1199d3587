// Each command's construction for its picture, from the gathered positions and the run's
// settings, through the same geometry functions the module computes with.
#include "cli/picture/construction.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <system_error>

#include "catalog/panels.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/angle_division.h"
#include "geometry/ellipse.h"
#include "geometry/hermite_span.h"
#include "geometry/length.h"
#include "geometry/pair_length.h"
#include "geometry/right_angle.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "geometry/vector.h"
#include "host/arguments.h"
#include "host/gather.h"
#include "interface/host_api.h"

namespace quorbel::cli {

namespace {

// Turns a recorded command run and its selection into the strokes, arcs, marks, dimensions, notes
// and key lines that explain it. constructionOf gathers the points, tests whether the run had a
// result and hands one Construction by reference to the builder for that command; a builder that
// cannot proceed returns early. Builders that show moved points rerun the geometry on copies, so
// the picture itself is read and not changed. modeOf and orderedPoints read the same run for its
// wording and for how far selection order matters, without building anything. constructionPoints
// flattens a finished construction into plain positions.
constexpr const char *kDegrees = "\xC2\xB0";
// Enough for a smooth curve at any zoom the picture allows; the drawing merges the rest.
constexpr int kCurveSegments = 96;
// A curve's samples beyond this many are not drawn one by one: the picture could not show them.
constexpr std::int64_t kMostCurveSamples = 200000;
// Arcs for each step are drawn up to this many; the key gives the step in any case.
constexpr int kMostStepArcs = 24;

meshio::Position positionOf3(const Vector3d &v) { return {v.x, v.y, v.z}; }

// The selected points as the module gathers them, in selection order, with the address of
// each point as its id; nothing when one cannot be read.
bool gatherPoints(const Picture &picture, std::vector<SelectedPoint> &r_points) {
    r_points.clear();
    for (const int index : picture.selection) {
        // The upper bound is exclusive: with 5 points, indices 0 to 4 pass and 5 fails. The sign
        // is tested before the cast, since a negative int turns into a huge unsigned value.
        if (index < 0 || static_cast<std::size_t>(index) >= picture.points.size()) {
            return false;
        }
        const meshio::Position &p = picture.points[static_cast<std::size_t>(index)];
        // The id points into picture.points, so the gathered records must not outlive that vector
        // or a resize of it. A point selected twice gives two records with the same id.
        r_points.push_back({p[0], p[1], p[2], &p});
    }
    // An empty selection succeeds with no points. Runs on edges or polygons can depend on that,
    // because their builders read picture.edges or picture.selectedPolygons instead.
    return true;
}

// The first setting with the label wins. The pointer refers into run.settings and is valid as long
// as the run is; null means no such label.
const PictureSetting *settingOf(const PictureRun &run, std::string_view label) {
    for (const PictureSetting &setting : run.settings) {
        if (setting.label == label) {
            return &setting;
        }
    }
    return nullptr;
}

// An absent label and a setting that holds no number look the same to the caller: both give an
// empty optional.
std::optional<double> numberOf(const PictureRun &run, std::string_view label) {
    const PictureSetting *setting = settingOf(run, label);
    return setting != nullptr ? setting->number : std::nullopt;
}

// The index of the choice's item among the panel's null-terminated `items`, or -1.
int itemIndex(const PictureRun &run, std::string_view label, const char *const *items) {
    // This walks the settings itself instead of calling settingOf, so a match on the label that
    // has no item, or an item not in the list, is passed over and a later setting with the same
    // label can still answer.
    for (const PictureSetting &setting : run.settings) {
        if (setting.label != label || !setting.item) {
            continue;
        }
        for (std::size_t i = 0; items[i] != nullptr; ++i) {
            if (items[i] == *setting.item) {
                return static_cast<int>(i);
            }
        }
    }
    // Callers must test for -1 before they index the item list or cast the result to a mode.
    return -1;
}

std::string degreesText(double degrees) { return formatNumber(degrees) + kDegrees; }

void addLine(Construction &c, Ink ink, const Vector3d &from, const Vector3d &to, bool dashed = false,
             int item = kWhole) {
    // The stroke is filled by position: after the path come the flag for an outline that returns
    // to its start, the dashed flag, a flag set just for the tangent handles, and the item the
    // line belongs to.
    c.strokes.push_back({ink, {positionOf3(from), positionOf3(to)}, false, dashed, false, item});
}

void setQuorbel(Construction &c, const PictureRun &run, const std::vector<SelectedPoint> &points) {
    namespace texts = panels::set_quorbel;
    const std::optional<double> length = numberOf(run, texts::kLengthLabel);
    const int pairing = itemIndex(run, texts::kPairingLabel, texts::kPairingItems);
    // Nothing is drawn without both settings. The test on pairing also protects the cast to
    // PairingMode and the lookup in kPairingItems further down.
    if (!length || pairing < 0) {
        return;
    }
    // The item's place in the panel list is taken as the enum value, so the order of kPairingItems
    // and of PairingMode must stay the same.
    const auto mode = static_cast<PairingMode>(pairing);
    const int count = static_cast<int>(points.size());
    const int pairs = pairCount(mode, count);
    for (int i = 0; i < pairs; ++i) {
        const PointPair pair = pairAt(mode, count, i);
        // Both ends come from the gathered points, so a pair does not see where an earlier pair
        // was placed.
        const Vector3d anchor = positionOf(points[static_cast<std::size_t>(pair.first)]);
        const Vector3d moved = positionOf(points[static_cast<std::size_t>(pair.second)]);
        const Vector3d placed = placeAtLength(anchor, moved, *length);
        // The stroke and the dimension of a pair carry the same item number i, which is what ties
        // them together.
        c.strokes.push_back({Ink::Construction, {positionOf3(anchor), positionOf3(placed)}, false, false, false, i});
        c.dimensions.push_back({positionOf3(anchor), positionOf3(placed), formatNumber(*length) + " m", 0, i});
    }
    // Clamped before the cast, since a negative count would become an enormous size. With no pairs
    // the items are 0 but the key line is still written.
    c.items = static_cast<std::size_t>(std::max(pairs, 0));
    c.itemsName = "pairs";
    c.key = {{Ink::Construction, "pairs (" + std::string(texts::kPairingItems[pairing]) + ") set " +
                                     formatNumber(*length) +
                                     " m apart: each second point moved along the line from the first"}};
}

// What a mode that squares each triple's corner does, in the legend's words.
std::string squaringText(RightAngleMode mode, double phi) {
    // The three cases that break share the wording after the switch, which names the turn in
    // degrees. Modes that align with the first corner are sent to alignedWithCorner by
    // setRightAngle and do not ask for this text.
    switch (mode) {
    case RightAngleMode::NearCB:
        return "each third point moved parallel to the first and second until the corner at the second is square";
    case RightAngleMode::KeepCB:
        return "each third point swung about the second, at its distance, until the corner at the second is square";
    case RightAngleMode::ExtCA:
        return "each third point slid along its line from the first until the corner at the second is square";
    case RightAngleMode::ExtBA:
        return "each second point slid along its line from the first to the foot of the perpendicular from the third";
    case RightAngleMode::RotCB:
    case RightAngleMode::CrosNB:
    case RightAngleMode::FlatN: break;
    }
    return "each third point swung about the second to " + degreesText(phi * kDegreesPerRadian) + " from the first";
}

// CrosNB and FlatN: the first corner, and its normal or its plane, which the later points
// (`points`, as moved) were aligned with.
void alignedWithCorner(Construction &c, RightAngleMode mode, const std::string &modeName,
                       const std::vector<SelectedPoint> &before, const std::vector<SelectedPoint> &points) {
    // The corner is read from the points as they were before the command, because the later points
    // were aligned with that corner. Three points must exist; setRightAngle has tested for them.
    const Vector3d a = positionOf(before[0]);
    const Vector3d b = positionOf(before[1]);
    const Vector3d cc = positionOf(before[2]);
    const CornerPlane plane = cornerPlane(a, b, cc);
    addLine(c, Ink::Construction, b, a);
    addLine(c, Ink::Construction, b, cc);
    if (mode == RightAngleMode::CrosNB) {
        // The normal is drawn long enough to pass every moved point: with arms of 1 and 2 and a
        // moved point 5 away from the 2nd, reach becomes 5. It runs that far both ways, so points
        // on either side of the corner lie on it.
        double reach = std::max(length(a - b), length(cc - b));
        forEachSquaredPoint(mode, static_cast<int>(points.size()), [&](int point) {
            reach = std::max(reach, length(positionOf(points[static_cast<std::size_t>(point)]) - b));
        });
        addLine(c, Ink::Construction, b - plane.normal * reach, b + plane.normal * reach, true);
        // The square mark sits between the arm to the 1st and the normal, which shows that the
        // dashed line is perpendicular to the corner.
        c.marks.push_back({positionOf3(b), positionOf3(a), positionOf3(b + plane.normal * reach)});
        c.key = {{Ink::Construction, "the corner 1st-2nd-3rd, whose normal at the 2nd is square to both arms"},
                 {Ink::Construction,
                  modeName + ": the points after the 3rd onto the normal of the corner 1st-2nd-3rd at the 2nd", true}};
        return;
    }
    // The closed, dashed triangle through the three corner points stands for the plane.
    c.strokes.push_back({Ink::Construction, {positionOf3(a), positionOf3(b), positionOf3(cc)}, true, true, false});
    c.key = {{Ink::Construction, "the corner 1st-2nd-3rd"},
             {Ink::Construction,
              modeName + ": the points after the 3rd flattened onto the plane of the corner 1st-2nd-3rd", true}};
}

// The triple modes: each corner as squared (`points`, as moved).
void squaredTriples(Construction &c, RightAngleMode mode, const std::string &modeName, double phi,
                    const std::vector<SelectedPoint> &points) {
    const int count = static_cast<int>(points.size());
    // Only whole triples are drawn: with 7 points k takes 0 and 3, and the seventh point is left
    // alone. This agrees with count / 3 = 2 corners given below.
    for (int k = 0; k + 2 < count; k += 3) {
        const auto at = [&](int i) {
            return positionOf(points[static_cast<std::size_t>(k) + static_cast<std::size_t>(i)]);
        };
        const int item = k / 3;
        addLine(c, Ink::Construction, at(1), at(0), false, item);
        addLine(c, Ink::Construction, at(1), at(2), false, item);
        // Measured on the moved points, in degrees, so the mark further down reports what the mode
        // achieved and not what it was meant to achieve.
        const double degrees = angleAtVertex(at(0), at(1), at(2));
        // RotCB turns the third point to a chosen angle, which need not be square, so it gets an
        // arc with the angle as text where the other modes get a square mark.
        if (mode == RightAngleMode::RotCB) {
            // Signed, as the command's message gives the turn.
            c.arcs.push_back({positionOf3(at(1)), positionOf3(at(0)), positionOf3(at(2)),
                              degreesText(phi * kDegreesPerRadian), 0, item});
        } else if (std::fabs(degrees - 90.0) < 1e-6) {
            // A corner the mode could not square (extCA with AC across AB) gets no mark.
            c.marks.push_back({positionOf3(at(1)), positionOf3(at(0)), positionOf3(at(2)), item});
        }
    }
    c.items = static_cast<std::size_t>(count / 3);
    c.itemsName = "corners";
    c.key = {{Ink::Construction, modeName + ": " + squaringText(mode, phi)}};
}

// The points are taken by value because the moved positions are written over them; the caller's
// copy stays as gathered.
void setRightAngle(Construction &c, const PictureRun &run, std::vector<SelectedPoint> points) {
    namespace texts = panels::set_right_angle;
    const int modeIndex = itemIndex(run, texts::kModeLabel, texts::kModeItems);
    const std::optional<double> rot = numberOf(run, texts::kAngleLabel);
    RightAngleMode mode{};
    // Three points are the least that form a corner, and alignedWithCorner reads indices 0 to 2
    // without a test of its own.
    if (!rightAngleModeAt(mode, modeIndex) || points.size() < 3) {
        return;
    }
    // The panel gives degrees and the geometry takes radians: 90 becomes about 1.5708 before
    // rotCBTurn. A run without the angle setting counts as 0 and does not stop the drawing, unlike
    // a missing mode.
    const double phi = rotCBTurn(rot.value_or(0.0) / kDegreesPerRadian);
    // A second copy is needed because the geometry reads from one set while the callback writes to
    // the other. alignedWithCorner also needs the positions from before the move.
    const std::vector<SelectedPoint> before = points;
    squareCorners(mode, before.data(), static_cast<int>(points.size()), phi, [&](int point, const Vector3d &position) {
        setPosition(points[static_cast<std::size_t>(point)], position);
    });
    const std::string modeName(texts::kModeItems[modeIndex]);
    // The two families need different pictures: one shared corner with all later points aligned to
    // it, or one corner for each triple.
    if (alignsWithCorner(mode)) {
        alignedWithCorner(c, mode, modeName, before, points);
    } else {
        squaredTriples(c, mode, modeName, phi, points);
    }
}

void setVecByEllipseAngle(Construction &c, const PictureRun &run, const std::vector<SelectedPoint> &points) {
    const std::optional<double> rot = numberOf(run, panels::set_vec_by_ellipse_angle::kAngleLabel);
    EllipseFrame frame{};
    // The first three points define the frame and the fourth is the first that can be laid on the
    // ellipse. The size test comes first, so the indices 0 to 2 are valid when the frame is
    // computed.
    if (!rot || points.size() < 4 ||
        !ellipseFrame(frame, positionOf(points[0]), positionOf(points[1]), positionOf(points[2]))) {
        return;
    }
    const double step = *rot / kDegreesPerRadian;
    Stroke quarter{Ink::Curve, {}, false, false, false};
    // Both ends are included, so 96 segments give 97 samples, from angle 0 at i = 0 through a
    // quarter of pi at i = 48 to half of pi at i = 96.
    for (int i = 0; i <= kCurveSegments; ++i) {
        quarter.path.push_back(positionOf3(ellipsePoint(frame, (std::numbers::pi / 2) * i / kCurveSegments)));
    }
    c.strokes.push_back(quarter);
    const Vector3d uEnd = frame.centre + frame.basis.first * frame.ru;
    const Vector3d vEnd = frame.centre + frame.basis.third * frame.rv;
    addLine(c, Ink::Construction, frame.centre, uEnd);
    addLine(c, Ink::Construction, frame.centre, vEnd);
    c.notes.push_back({positionOf3(uEnd), "U"});
    c.notes.push_back({positionOf3(vEnd), "V"});
    // Sized for all points so that the callback can store by point index; the loop below then
    // reads just the entries of laid points.
    std::vector<Vector3d> placed(points.size());
    layOnEllipse(frame, static_cast<int>(points.size()), step,
                 [&](int k, const Vector3d &position) { placed[static_cast<std::size_t>(k)] = position; });
    // From the U axis outward: point count - 1 is one step from it.
    Vector3d previous = uEnd;
    int arcs = 0;
    // The walk goes from the last point back to the fourth, which is why the item is counted from
    // the end: with 6 points, k = 5, 4, 3 become items 0, 1, 2. This order also makes each arc
    // start where the one before ended.
    forEachLaidPoint(static_cast<int>(points.size()), [&](int k) {
        const Vector3d &ray = placed[static_cast<std::size_t>(k)];
        const int item = static_cast<int>(points.size()) - 1 - k;
        addLine(c, Ink::Construction, frame.centre, ray, true, item);
        // The limit applies to the arcs alone; every ray is still drawn. The first arc carries the
        // text, since all steps are equal, and arcs % 2 alternates so that neighbouring arcs
        // differ.
        if (arcs < kMostStepArcs) {
            c.arcs.push_back({positionOf3(frame.centre), positionOf3(previous), positionOf3(ray),
                              arcs == 0 ? degreesText(*rot) : "", arcs % 2, item});
            ++arcs;
        }
        previous = ray;
    });
    // The first three points define the ellipse and have no ray. The subtraction cannot wrap,
    // since fewer than 4 points returned at the top.
    c.items = points.size() - 3;
    c.itemsName = "rays";
    c.messageNote = "U and V there: the squares of the axes' lengths, " + formatNumber(frame.ru) + " m and " +
                    formatNumber(frame.rv) + " m; Angle: the step in degrees";
    c.key = {{Ink::Curve, "the quarter ellipse about the 2nd"},
             {Ink::Construction, "its axes U (to the 1st, " + formatNumber(frame.ru) + " m) and V (to the 3rd, " +
                                     formatNumber(frame.rv) + " m)"},
             {Ink::Construction,
              "rays at steps of " + degreesText(*rot) +
                  " from U; each later point laid where its ray meets the ellipse, the last one step from U",
              true}};
}

void setDivAngle(Construction &c, std::vector<SelectedPoint> points) {
    // The first three points make the angle, so a fourth is needed before there is a ray to divide
    // it with.
    if (points.size() < 4) {
        return;
    }
    const Vector3d p0 = positionOf(points[0]);
    const Vector3d p1 = positionOf(points[1]);
    const Vector3d p2 = positionOf(points[2]);
    const auto count = static_cast<int>(points.size());
    // The rays reach as far as the farthest point, so every point is seen on its ray.
    double reach = std::max(length(p0 - p1), length(p2 - p1));
    forEachDividedPoint(
        count, [&](int k) { reach = std::max(reach, length(positionOf(points[static_cast<std::size_t>(k)]) - p1)); });
    Vector3d toStart = p0 - p1;
    normalize(toStart, toStart);
    // Each later point is first put on the arm toward the 1st, at the full reach. divideAngle
    // turns a point at its own distance from the 2nd, so all the rays come out equally long,
    // however near the real points lie.
    forEachDividedPoint(count, [&](int k) { setPosition(points[static_cast<std::size_t>(k)], p1 + toStart * reach); });
    AngleDivision division{};
    // This must follow the repositioning above, as it overwrites those same points with their
    // places on the rays. It runs before anything is added, so an angle that cannot be divided
    // leaves no half-drawn construction.
    if (divideAngle(division, points.data(), count) != DivisionResult::Placed) {
        return;
    }
    addLine(c, Ink::Construction, p1, p1 + toStart * reach);
    Vector3d toEnd = p2 - p1;
    normalize(toEnd, toEnd);
    addLine(c, Ink::Construction, p1, p1 + toEnd * reach);
    // Signed about the axis, as the command's message gives them.
    const double stepDegrees = division.step * kDegreesPerRadian;
    // The first arc starts on the arm toward the 1st; afterwards previous holds the ray just
    // drawn.
    Vector3d previous = p1 + toStart * reach;
    int rays = 0;
    forEachDividedPoint(count, [&](int k) {
        const Vector3d ray = positionOf(points[static_cast<std::size_t>(k)]);
        addLine(c, Ink::Construction, p1, ray, true, rays);
        // Rays beyond the limit are drawn without arcs. The ray's number serves as its item and as
        // the arc count, so it goes on rising past the limit.
        if (rays < kMostStepArcs) {
            c.arcs.push_back({positionOf3(p1), positionOf3(previous), positionOf3(ray),
                              rays == 0 ? degreesText(stepDegrees) : "", k % 2, rays});
        }
        previous = ray;
        ++rays;
    });
    c.items = static_cast<std::size_t>(rays);
    c.itemsName = "rays";
    // The last step, from the last ray to the arm toward 3.
    if (rays < kMostStepArcs) {
        // Taking count % 2 continues the alternation of k % 2, because the last ray had k = count
        // - 1. No item is given, since this arc ends at an arm and not at a ray.
        c.arcs.push_back({positionOf3(p1), positionOf3(previous), positionOf3(p1 + toEnd * reach), "", count % 2});
    }
    // There is one step more than there are rays: 5 points give 2 rays and 3 steps, so an angle of
    // 90 degrees is shown as steps of 30.
    c.key = {
        {Ink::Construction, "the angle 1st-2nd-3rd in " + std::to_string(rays + 1) + " equal steps of " +
                                degreesText(stepDegrees) + " about the axis " + formatNumber(division.axis.x) + '/' +
                                formatNumber(division.axis.y) + '/' + formatNumber(division.axis.z)},
        {Ink::Construction, "the rays: each later point turned onto its ray at its own distance from the 2nd", true}};
}

void movPntCrvInterpPos(Construction &c, const std::vector<SelectedPoint> &points) {
    // Four points shape the span, so the fifth is the first that is moved along it.
    if (points.size() < 5) {
        return;
    }
    const Vector3d p0 = positionOf(points[0]);
    const Vector3d p1 = positionOf(points[1]);
    const Vector3d p2 = positionOf(points[2]);
    const Vector3d p3 = positionOf(points[3]);
    HermiteSpan span{};
    // The span runs from p1 to p2; p0 and p3 lie outside it and matter through the tangents.
    hermiteSpan(span, p0, p1, p2, p3);
    Stroke curve{Ink::Curve, {}, false, false, false};
    for (int i = 0; i <= kCurveSegments; ++i) {
        // The parameter runs from 0 to 1 with both ends included. The cast matters: integer
        // division would give 0 for each i below 96.
        curve.path.push_back(positionOf3(hermitePoint(span, static_cast<double>(i) / kCurveSegments)));
    }
    c.strokes.push_back(curve);
    // The tangents come from these chords.
    addLine(c, Ink::Construction, p0, p1, true);
    addLine(c, Ink::Construction, p1, p2, true);
    addLine(c, Ink::Construction, p2, p3, true);
    // A third of each tangent: the reach of the span's pull at its end.
    const Vector3d startHandle = p1 + span.startTangent / 3.0;
    const Vector3d endHandle = p2 + span.endTangent / 3.0;
    // The last flag is set for the two tangent handles and nowhere else in these builders, which
    // sets them apart from the curve drawn in the same ink.
    c.strokes.push_back({Ink::Curve, {positionOf3(p1), positionOf3(startHandle)}, false, false, true});
    c.strokes.push_back({Ink::Curve, {positionOf3(p2), positionOf3(endHandle)}, false, false, true});
    c.notes.push_back({positionOf3(startHandle), "T(2nd)"});
    c.notes.push_back({positionOf3(endHandle), "T(3rd)"});
    // The moved points divide the span evenly in parameter, not in length: 7 points give 3 moved
    // ones, at 1/4, 1/2 and 3/4.
    const int moved = static_cast<int>(points.size()) - 4;
    c.key = {
        {Ink::Curve, "the Hermite span from the 2nd to the 3rd, its tangents T(2nd) and T(3rd) drawn at a third; " +
                         std::to_string(moved) + " points at parameter steps of 1/" + std::to_string(moved + 1)},
        {Ink::Construction, "the chords beside each end: a tangent weights each by the length of the other", true}};
}

// The samples GetLength walks, for drawing, from the control points and tangents that
// curveControlPoints wrote into `work`.
std::vector<meshio::Position> curveSamples(const std::vector<SelectedPoint> &work, int controlPoints,
                                           std::int32_t samplesPerSpan) {
    // Four neighbouring control points make one span, so 4 give 1 span and 10 give 7. The value
    // divides below, so at least 4 control points are required.
    const std::int64_t spans = controlPoints - 3;
    // The limit is shared among the spans: with 1000 spans each may have 200 samples, even if the
    // run asked for more. At least one sample is kept for a span when there are more spans than
    // the limit. This thins the drawing alone; the measured length is computed elsewhere with the
    // full number.
    const auto samples = static_cast<std::int32_t>(
        std::min<std::int64_t>(samplesPerSpan, std::max<std::int64_t>(1, kMostCurveSamples / spans)));
    // The path begins at the second control point, where the first span starts; the first control
    // point just shapes it.
    std::vector<meshio::Position> path{positionOf3(positionOf(work[1]))};
    walkCurveSamples(work.data(), controlPoints, samples,
                     [&](const Vector3d &sample) { path.push_back(positionOf3(sample)); });
    return path;
}

// The same range rule as in gatherPoints, for the ends of edges and the corners of polygons, which
// are not part of the gathered selection.
bool drawablePoint(const Picture &picture, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < picture.points.size();
}

void getLengthOfEdges(Construction &c, const Picture &picture) {
    std::vector<SelectedEdge> edges;
    for (const auto &[a, b] : picture.edges) {
        if (!drawablePoint(picture, a) || !drawablePoint(picture, b)) {
            return;
        }
        const meshio::Position &pa = picture.points[static_cast<std::size_t>(a)];
        const meshio::Position &pb = picture.points[static_cast<std::size_t>(b)];
        // The addresses into picture.points serve as ids, as they do for gathered points, so two
        // edges that share a point carry the same address for it.
        edges.push_back({nullptr, &pa, &pb, {pa[0], pa[1], pa[2], &pa}, {pb[0], pb[1], pb[2], &pb}});
        // The item is the index of the edge just appended, so this has to come after the
        // push_back.
        c.strokes.push_back({Ink::Measured, {pa, pb}, false, false, false, static_cast<int>(edges.size() - 1)});
    }
    if (edges.empty()) {
        return;
    }
    c.items = edges.size();
    c.itemsName = "edges";
    // Set where the strokes run along the selected edges or outline themselves. The path through
    // selected points does not set it, as its segments need not be edges.
    c.tracesSelection = true;
    c.measured = edgeLengthSum(edges.data(), static_cast<int>(edges.size()));
    c.key = {{Ink::Measured, "measured: the sum of " + std::to_string(edges.size()) + " selected edges, " +
                                 formatNumber(*c.measured) + " m"}};
}

// The first selected polygon GetLength measures, as the module finds it; null when none.
const meshio::Polygon *measuredPolygon(const Picture &picture) {
    // Walks in selection order and passes over bad indices and types that cannot be measured. The
    // first match is the only polygon measured, however many are selected.
    for (const int index : picture.selectedPolygons) {
        if (index >= 0 && static_cast<std::size_t>(index) < picture.polygons.size() &&
            measurableType(picture.polygons[static_cast<std::size_t>(index)].type)) {
            return &picture.polygons[static_cast<std::size_t>(index)];
        }
    }
    return nullptr;
}

void getLengthOfCurve(Construction &c, const PictureRun &run, const meshio::Polygon &curve,
                      const std::vector<SelectedPoint> &vertices) {
    const int count = static_cast<int>(vertices.size());
    // The two flags tell whether the first and the last vertex only shape the curve instead of
    // lying on it. They must be passed alike to each curve function below, or the block size, the
    // length and the drawing would disagree.
    const bool startIsControl = (curve.flags & QB_FLAG_CURVE_START_CONTROL) != 0;
    const bool endIsControl = (curve.flags & QB_FLAG_CURVE_END_CONTROL) != 0;
    const int block = curveBlockRecords(count, startIsControl, endIsControl);
    if (block == 0) {
        return;
    }
    const std::int32_t samples = samplesPerSpan(run.argument.c_str());
    // The block counts the vertices as well as the working records. The vertices already have a
    // vector of their own, so the rest is block - count.
    std::vector<SelectedPoint> work(static_cast<std::size_t>(block - count));
    double measured = 0.0;
    if (curveLength(measured, vertices.data(), count, startIsControl, endIsControl, samples, work.data()) !=
        CurveResult::Measured) {
        return;
    }
    std::vector<meshio::Position> path;
    // A straight curve is just its two vertices, so the work records are not needed to draw it.
    if (curveIsStraight(count, startIsControl, endIsControl)) {
        path = {positionOf3(positionOf(vertices[0])), positionOf3(positionOf(vertices[1]))};
    } else {
        // Drawn at the points' own scale, whatever scale the measurement took.
        curveControlPoints(work.data(), vertices.data(), count, startIsControl, endIsControl, 1.0);
        path = curveSamples(work, curveControlPointCount(count, startIsControl, endIsControl), samples);
    }
    // The path is moved into the stroke, so path is not to be read after this; the note below
    // reads stroke.path instead.
    Stroke stroke{Ink::Measured, std::move(path), false, false, false};
    c.measured = measured;
    // The text sits at the middle sample: index 48 of 97, or index 1, the far end, when the path
    // has two positions. It must be read before the stroke is moved away on the next line.
    c.notes.push_back({stroke.path[stroke.path.size() / 2], formatNumber(measured) + " m", Ink::Measured});
    c.strokes.push_back(std::move(stroke));
    c.key = {{Ink::Measured, "measured: the curve sampled at " + std::to_string(samples) + " points a span, " +
                                 formatNumber(measured) + " m"}};
}

void getLengthOfLoop(Construction &c, PolygonKind kind, const std::vector<SelectedPoint> &vertices) {
    const int count = static_cast<int>(vertices.size());
    if (count < kLeastMeasuredPolygonPoints) {
        return;
    }
    // One record more than there are vertices: a loop of 4 corners has 4 sides and needs 5
    // positions to get back to its start.
    std::vector<SelectedPoint> block(static_cast<std::size_t>(count) + 1);
    c.measured =
        loopLength(block.data(), count, [&](int i) { return positionOf(vertices[static_cast<std::size_t>(i)]); });
    // The closed flag draws the last side, so the first vertex is not repeated in the path.
    Stroke loop{Ink::Measured, {}, true, false, false};
    c.tracesSelection = true;
    for (const SelectedPoint &v : vertices) {
        loop.path.push_back({v.x, v.y, v.z});
    }
    c.notes.push_back({loop.path.front(), formatNumber(*c.measured) + " m", Ink::Measured});
    c.strokes.push_back(std::move(loop));
    // Curves have gone to getLengthOfCurve by now, so each kind other than a face is worded as a
    // skelegon, the same way modeOf words it.
    c.key = {{Ink::Measured, std::string("measured: the perimeter of the ") +
                                 (kind == PolygonKind::Face ? "face, " : "skelegon, there and back, ") +
                                 formatNumber(*c.measured) + " m"}};
}

void getLengthOfPolygon(Construction &c, const Picture &picture, const PictureRun &run) {
    const meshio::Polygon *found = measuredPolygon(picture);
    // The choice is already made here: when the first measurable polygon has too few points,
    // nothing is measured and no later polygon is tried.
    if (found == nullptr || found->points.size() < static_cast<std::size_t>(kLeastMeasuredPolygonPoints)) {
        return;
    }
    std::vector<SelectedPoint> vertices;
    for (const int index : found->points) {
        // One index out of range drops the whole polygon, since a length with a corner left out
        // would be wrong.
        if (!drawablePoint(picture, index)) {
            return;
        }
        const meshio::Position &p = picture.points[static_cast<std::size_t>(index)];
        // No id is needed, because the functions that follow use the positions alone.
        vertices.push_back({p[0], p[1], p[2], nullptr});
    }
    const PolygonKind kind = polygonKind(found->type);
    if (kind == PolygonKind::Curve) {
        getLengthOfCurve(c, run, *found, vertices);
    } else {
        getLengthOfLoop(c, kind, vertices);
    }
}

void getLength(Construction &c, const Picture &picture, const PictureRun &run,
               const std::vector<SelectedPoint> &points) {
    // Set before any return, so the unit is there even when nothing could be measured.
    c.unit = " m";
    if (run.selectionMode == QB_MODE_EDGES) {
        getLengthOfEdges(c, picture);
        return;
    }
    if (run.selectionMode == QB_MODE_POLYGONS) {
        getLengthOfPolygon(c, picture, run);
        return;
    }
    if (points.size() < 2) {
        return;
    }
    // n points make n - 1 segments, so the two points required above give one.
    const int segments = static_cast<int>(points.size()) - 1;
    c.measured = finitePolylineLength(points.data(), segments, polylineLength(points.data(), segments));
    Stroke path{Ink::Measured, {}, false, false, false};
    for (const SelectedPoint &p : points) {
        path.path.push_back({p.x, p.y, p.z});
    }
    // The label goes to the middle point, index 2 of 5, and is placed before the path is moved
    // into the construction.
    c.notes.push_back({path.path[path.path.size() / 2], formatNumber(*c.measured) + " m", Ink::Measured});
    c.strokes.push_back(std::move(path));
    c.key = {{Ink::Measured,
              "measured: the path through the selected points in order, " + formatNumber(*c.measured) + " m"}};
}

void getAngle(Construction &c, const Picture &picture, const PictureRun &run,
              const std::vector<SelectedPoint> &points) {
    c.unit = kDegrees;
    if (run.selectionMode == QB_MODE_EDGES) {
        // Exactly the first two edges are used; further ones do not affect the angle.
        if (picture.edges.size() < 2) {
            return;
        }
        std::array<SelectedEdge, 2> edges{};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto [a, b] = picture.edges[i];
            if (!drawablePoint(picture, a) || !drawablePoint(picture, b)) {
                return;
            }
            const meshio::Position &pa = picture.points[static_cast<std::size_t>(a)];
            const meshio::Position &pb = picture.points[static_cast<std::size_t>(b)];
            edges[i] = {nullptr, &pa, &pb, {pa[0], pa[1], pa[2], &pa}, {pb[0], pb[1], pb[2], &pb}};
        }
        double degrees = 0.0;
        EdgeCorner corner{};
        // Both calls must succeed: one gives the angle, the other the shared vertex and the far
        // end of each edge, in whichever direction the edges were stored. Otherwise the key says
        // why there is no angle and c.measured stays empty.
        if (!edgesAngle(degrees, edges[0], edges[1]) || !sharedCorner(corner, edges[0], edges[1])) {
            c.key = {{Ink::Measured, "the two edges share no point: no angle"}};
            return;
        }
        const Vector3d &vertex = corner.vertex;
        const Vector3d &a = corner.first;
        const Vector3d &b = corner.second;
        c.strokes.push_back({Ink::Measured, {positionOf3(vertex), positionOf3(a)}, false, false, false});
        c.strokes.push_back({Ink::Measured, {positionOf3(vertex), positionOf3(b)}, false, false, false});
        // The item is spelled out as kWhole because the ink comes after it; arcs that leave the
        // ink out take its default.
        c.arcs.push_back(
            {positionOf3(vertex), positionOf3(a), positionOf3(b), degreesText(degrees), 0, kWhole, Ink::Measured});
        c.tracesSelection = true;
        c.measured = degrees;
        c.key = {{Ink::Measured,
                  "measured: the angle between the two edges at the point they share, " + degreesText(degrees)}};
        return;
    }
    if (points.size() < 3) {
        return;
    }
    const Vector3d a = positionOf(points[0]);
    const Vector3d v = positionOf(points[1]);
    const Vector3d b = positionOf(points[2]);
    // The vertex is the 2nd selected point, so order matters: points at (1,0,0), (0,0,0) and
    // (0,1,0) give 90, while starting with the origin gives 45.
    const double degrees = angleAtVertex(a, v, b);
    c.strokes.push_back({Ink::Measured, {positionOf3(v), positionOf3(a)}, false, false, false});
    c.strokes.push_back({Ink::Measured, {positionOf3(v), positionOf3(b)}, false, false, false});
    c.arcs.push_back({positionOf3(v), positionOf3(a), positionOf3(b), degreesText(degrees), 0, kWhole, Ink::Measured});
    c.measured = degrees;
    c.key = {{Ink::Measured, "measured: the angle at the 2nd between the 1st and the 3rd, " + degreesText(degrees)}};
}

}  // namespace

std::string formatNumber(double value) {
    std::array<char, 32> buffer{};
    // Six significant digits without trailing zeros, independent of the locale: 2.0 becomes "2",
    // 0.1 + 0.2 becomes "0.3" and 1234567 becomes "1.23457e+06". No double needs more than the 32
    // characters in this form; the question mark covers a failed conversion all the same.
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return error == std::errc{} ? std::string(buffer.data(), end) : std::string("?");
}

Construction constructionOf(const Picture &picture) {
    Construction c;
    if (!picture.run) {
        return c;
    }
    const PictureRun &run = *picture.run;
    std::vector<SelectedPoint> points;
    // This runs for each selection mode, so a bad index in the selection gives an empty
    // construction even when the command would read edges or polygons.
    if (!gatherPoints(picture, points)) {
        return c;
    }
    if (!run.command) {
        return c;
    }
    // A measuring command that did not measure, or a point-placing command that refused
    // or was cancelled, constructed nothing.
    if (factsOf(*run.command).measuring ? !run.clipboard : !run.kept) {
        return c;
    }
    // setRightAngle and setDivAngle copy the points, the others read them, so what was gathered is
    // not altered here.
    switch (*run.command) {
    case CommandId::SetQuorbel: setQuorbel(c, run, points); break;
    case CommandId::SetRightAngle: setRightAngle(c, run, points); break;
    case CommandId::SetVecByEllipseAngle: setVecByEllipseAngle(c, run, points); break;
    case CommandId::SetDivAngle: setDivAngle(c, points); break;
    case CommandId::GetLength: getLength(c, picture, run, points); break;
    case CommandId::GetAngle: getAngle(c, picture, run, points); break;
    case CommandId::MovPntCrvInterpPos: movPntCrvInterpPos(c, points); break;
    }
    return c;
}

// Unlike constructionOf, this does not ask whether the run succeeded, so a refused or cancelled
// run still has its mode named. An empty string means there is nothing to name.
std::string modeOf(const Picture &picture) {
    if (!picture.run || !picture.run->command) {
        return "";
    }
    const PictureRun &run = *picture.run;
    const auto quoted = [](const char *item) { return '"' + std::string(item) + '"'; };
    switch (*run.command) {
    case CommandId::SetQuorbel: {
        namespace texts = panels::set_quorbel;
        const int pairing = itemIndex(run, texts::kPairingLabel, texts::kPairingItems);
        return pairing < 0 ? "" : quoted(texts::kPairingItems[pairing]);
    }
    case CommandId::SetRightAngle: {
        namespace texts = panels::set_right_angle;
        const int mode = itemIndex(run, texts::kModeLabel, texts::kModeItems);
        return mode < 0 ? "" : quoted(texts::kModeItems[mode]);
    }
    case CommandId::SetVecByEllipseAngle: {
        const std::optional<double> rot = numberOf(run, panels::set_vec_by_ellipse_angle::kAngleLabel);
        return rot ? "steps of " + degreesText(*rot) : "";
    }
    // The measuring commands have no panel choice to quote; they are described below by what was
    // selected.
    case CommandId::GetLength:
    case CommandId::GetAngle: break;
    case CommandId::SetDivAngle:
    case CommandId::MovPntCrvInterpPos: return "";
    }
    const bool angle = *run.command == CommandId::GetAngle;
    switch (run.selectionMode) {
    case QB_MODE_POINTS: return angle ? "three points" : "the path through points";
    case QB_MODE_EDGES: return angle ? "two edges" : "edges";
    case QB_MODE_POLYGONS: break;
    default: return "";
    }
    const meshio::Polygon *measured = measuredPolygon(picture);
    // With no measurable polygon there is no kind to name, so the general word is used.
    if (measured == nullptr) {
        return "polygons";
    }
    switch (polygonKind(measured->type)) {
    case PolygonKind::Face: return "a face's perimeter";
    case PolygonKind::Curve: return "a curve";
    case PolygonKind::Skelegon:
    case PolygonKind::Other: break;
    }
    return "a skelegon";
}

// Tells how many leading points of the selection have a meaning by their place in it. 0 means the
// order of points plays no part, and kEveryPoint is also the answer when there is no run or no
// known command.
std::size_t orderedPoints(const Picture &picture) {
    if (!picture.run || !picture.run->command) {
        return kEveryPoint;
    }
    const PictureRun &run = *picture.run;
    switch (*run.command) {
    case CommandId::SetQuorbel: {
        namespace texts = panels::set_quorbel;
        // Every later point is pulled from the first alike.
        const int pairing = itemIndex(run, texts::kPairingLabel, texts::kPairingItems);
        // In the circle pairing just the first point is special, as the anchor. An unknown pairing
        // is -1, matches no mode and falls back to every point.
        return pairing == static_cast<int>(PairingMode::Circle) ? 1 : kEveryPoint;
    }
    case CommandId::SetRightAngle: {
        namespace texts = panels::set_right_angle;
        // The first corner alone is read in order; each later point moves on its own.
        const int mode = itemIndex(run, texts::kModeLabel, texts::kModeItems);
        RightAngleMode found{};
        // The triple modes need every point in order, because its place decides which corner it
        // belongs to and which part it plays there.
        return rightAngleModeAt(found, mode) && alignsWithCorner(found) ? 3 : kEveryPoint;
    }
    case CommandId::GetAngle: return run.selectionMode == QB_MODE_POINTS ? 3 : 0;  // later points are not read
    // A length through points changes with their order, while edges and polygons bring their own
    // points.
    case CommandId::GetLength: return run.selectionMode == QB_MODE_POINTS ? kEveryPoint : 0;
    case CommandId::SetVecByEllipseAngle:
    case CommandId::SetDivAngle:
    case CommandId::MovPntCrvInterpPos: break;
    }
    return kEveryPoint;
}

// Positions are appended group by group and repeats are kept, so a point shared by two strokes
// appears twice.
std::vector<meshio::Position> constructionPoints(const Construction &construction) {
    std::vector<meshio::Position> out;
    for (const Stroke &stroke : construction.strokes) {
        out.insert(out.end(), stroke.path.begin(), stroke.path.end());
    }
    for (const AngleArc &arc : construction.arcs) {
        // The vertex is enough: the builders draw a stroke to both arm ends of each arc, so those
        // are already in the list. The same holds for the marks below.
        out.push_back(arc.vertex);
    }
    for (const RightAngleMark &mark : construction.marks) {
        out.push_back(mark.corner);
    }
    for (const Dimension &dimension : construction.dimensions) {
        out.push_back(dimension.from);
        out.push_back(dimension.to);
    }
    for (const Note &note : construction.notes) {
        out.push_back(note.at);
    }
    return out;
}

}  // namespace quorbel::cli
