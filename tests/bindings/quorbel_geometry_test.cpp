// The C library against the geometry it wraps: each call gives what the geometry gives
// for the same points, bit for bit, and a refusal writes nothing.
#include "bindings/c/quorbel_geometry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "catalog/facts.h"
#include "catalog/panels.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/angle_division.h"
#include "geometry/ellipse.h"
#include "geometry/hermite_span.h"
#include "geometry/length.h"
#include "geometry/pair_length.h"
#include "geometry/right_angle.h"
#include "tests/tiny_scales.h"

namespace quorbel {
namespace {

using Points = std::vector<Vector3d>;

// Lays the points out as the library takes them, three doubles per point in the order x, y, z, so
// point i starts at element 3 * i. Two points give six doubles, and an empty list gives an empty
// vector.
std::vector<double> flat(const Points &points) {
    std::vector<double> out;
    for (const Vector3d &p : points) {
        out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
}

// Reads a point back out of the layout that flat makes. The index counts points, not doubles, and
// is not checked: it must be below points.size() / 3.
Vector3d pointAt(const std::vector<double> &points, std::size_t index) {
    return {points[3 * index], points[3 * index + 1], points[3 * index + 2]};
}

// A query's value, where it gives QG_OK (a failure is the test's).
template <class T, class Query>
T queried(Query &&query) {
    // Value-initialised, so a query that fails and writes nothing yields 0 or a null pointer
    // instead of an indeterminate value. The check is an EXPECT because the ASSERT macros return
    // without a value and so cannot stand in a function that returns T.
    T value{};
    EXPECT_EQ(query(&value), QG_OK);
    return value;
}

// T is spelled out because it appears only in the return type, where it cannot be deduced from the
// query. The pointer comes straight from the library and is not copied here.
const char *itemText(std::int32_t list, std::int32_t index) {
    return queried<const char *>([&](const char **r) { return qg_list_item(list, index, r); });
}

double listValue(std::int32_t list, std::int32_t index) {
    return queried<double>([&](double *r) { return qg_list_value(list, index, r); });
}

double initialValue(std::int32_t which) {
    return queried<double>([&](double *r) { return qg_initial_value(which, r); });
}

// Degrees as the panels turn a typed angle into radians.
double radians(double degrees) { return degrees * (std::numbers::pi / 180.0); }

// Turns points into the records that the geometry's own functions take. The fourth member is null
// in each, so the reference calls have nothing but the coordinates to work from.
std::vector<SelectedPoint> records(const Points &points) {
    std::vector<SelectedPoint> out;
    for (const Vector3d &p : points) {
        out.push_back({p.x, p.y, p.z, nullptr});
    }
    return out;
}

// A library call over points in place: its result code, with the new positions and the
// marks of the moved points.
using Call = std::function<std::int32_t(double *points, std::int32_t count, double *work, std::uint8_t *moved)>;
// The geometry's own placement over records: each moved index with its position.
using Reference = std::function<std::vector<std::pair<int, Vector3d>>(std::vector<SelectedPoint> &records)>;

// One operation stated twice: through the C library and through the geometry directly. Both must
// be given the same option, length and angle, or the comparison is between two different
// placements. The points are held by value, so a case can be run without changing kFan or kSkew.
struct PlacementCase {
    const char *name;
    Points points;
    Call call;
    Reference reference;
};

// The first three points make a right angle at (0, 0, 0), which gives round numbers to check the
// messages against. Seven points here and six in kSkew cover an odd and an even count, and both
// leave points to place after the four that define a span. Coordinates such as 0.1 and 0.3 have no
// exact double, so a differently ordered calculation can show in the last bit.
const Points kFan = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0.3, 0.2, 0.7}, {-0.2, 0.9, 0.1}, {2, 1.5, -0.4}, {0.1, 0.1, 3}};
const Points kSkew = {{1.25, -0.5, 0.125}, {0.1, 0.2, 0.3}, {-0.7, 1.9, 0.05}, {3, 1, 2}, {0.5, 0.5, 0.5}, {-1, 2, 4}};

// The callback only records what placePairs reports and does not write it into r. The pairs keep
// the order of the reports, and the index counts records from the start of r.
std::vector<std::pair<int, Vector3d>> collectPairs(PairingMode mode, std::vector<SelectedPoint> &r, double length) {
    std::vector<std::pair<int, Vector3d>> out;
    placePairs(mode, r.data(), static_cast<int>(r.size()), length,
               [&](int i, const Vector3d &p) { out.emplace_back(i, p); });
    return out;
}

// The angle is in radians and is passed on as it comes, so the caller has to convert the degrees
// and set the sign beforehand.
std::vector<std::pair<int, Vector3d>> collectCorners(RightAngleMode mode, std::vector<SelectedPoint> &r, double phi) {
    std::vector<std::pair<int, Vector3d>> out;
    squareCorners(mode, r.data(), static_cast<int>(r.size()), phi,
                  [&](int i, const Vector3d &p) { out.emplace_back(i, p); });
    return out;
}

std::vector<PlacementCase> placementCases() {
    std::vector<PlacementCase> cases;
    // The loop number goes to the library as it is and to the geometry as a PairingMode, so the
    // two numberings have to agree. Pairing 3 is the first one refused, as refusalCases shows.
    for (int pairing = 0; pairing < 3; ++pairing) {
        for (const Points *points : {&kFan, &kSkew}) {
            // The lambdas capture the loop number by value, because they are run after this
            // function has returned. A capture by reference would read a variable that no longer
            // exists.
            cases.push_back({"SetQuorbel", *points,
                             [pairing](double *p, std::int32_t n, double *w, std::uint8_t *m) {
                                 return qg_set_quorbel(p, n, pairing, 0.75, w, m);
                             },
                             [pairing](std::vector<SelectedPoint> &r) {
                                 return collectPairs(static_cast<PairingMode>(pairing), r, 0.75);
                             }});
        }
    }
    for (int mode = 0; mode < kRightAngleModeCount; ++mode) {
        for (const Points *points : {&kFan, &kSkew}) {
            // The call takes the panel's field in degrees, and turns to its negation.
            cases.push_back({"SetRightAngle", *points,
                             [mode](double *p, std::int32_t n, double *w, std::uint8_t *m) {
                                 // The last two arguments are the text buffer and its capacity.
                                 // Null and 0 ask for no text.
                                 return qg_set_right_angle(p, n, mode, 25.0, w, m, nullptr, 0);
                             },
                             [mode](std::vector<SelectedPoint> &r) {
                                 // 25 degrees become about -0.436 radians. The conversion
                                 // multiplies by the ready quotient pi / 180; multiplying by pi
                                 // first and dividing afterwards could round differently and break
                                 // a comparison of bits.
                                 return collectCorners(static_cast<RightAngleMode>(mode), r, -radians(25.0));
                             }});
        }
    }
    for (const Points *points : {&kFan, &kSkew}) {
        cases.push_back({"SetVecByEllipseAngle", *points,
                         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
                             return qg_set_vec_by_ellipse_angle(p, n, 20.0, w, m, nullptr, 0);
                         },
                         [](std::vector<SelectedPoint> &r) {
                             // The frame comes from the first three records, and layOnEllipse then
                             // reports each placed index with its position. As the lambda returns
                             // a vector, a missing ellipse can only be noted with EXPECT here, not
                             // stop the test.
                             EllipseFrame frame{};
                             EXPECT_TRUE(ellipseFrame(frame, positionOf(r[0]), positionOf(r[1]), positionOf(r[2])));
                             std::vector<std::pair<int, Vector3d>> out;
                             layOnEllipse(frame, static_cast<int>(r.size()), radians(20.0),
                                          [&](int k, const Vector3d &p) { out.emplace_back(k, p); });
                             return out;
                         }});
        cases.push_back({"SetDivAngle", *points,
                         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
                             return qg_set_div_angle(p, n, w, m, nullptr, 0);
                         },
                         [](std::vector<SelectedPoint> &r) {
                             // divideAngle differs from the other references: it takes no callback
                             // and moves the records themselves. The result is therefore read back
                             // out of r afterwards, from index 3 on, since the first three points
                             // define the angle and stay where they are.
                             AngleDivision division{};
                             EXPECT_EQ(divideAngle(division, r.data(), static_cast<int>(r.size())),
                                       DivisionResult::Placed);
                             std::vector<std::pair<int, Vector3d>> out;
                             for (int k = 3; k < static_cast<int>(r.size()); ++k) {
                                 out.emplace_back(k, positionOf(r[static_cast<std::size_t>(k)]));
                             }
                             return out;
                         }});
        cases.push_back({"MovPntCrvInterpPos", *points,
                         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
                             return qg_mov_pnt_crv_interp_pos(p, n, w, m);
                         },
                         [](std::vector<SelectedPoint> &r) {
                             // Four points define the span and the rest are laid along it.
                             // walkSpan counts the laid points from 0, so 4 + i turns its number
                             // into an index of the records: with the six points of kSkew it lays
                             // two, at indices 4 and 5.
                             HermiteSpan span{};
                             hermiteSpan(span, positionOf(r[0]), positionOf(r[1]), positionOf(r[2]), positionOf(r[3]));
                             std::vector<std::pair<int, Vector3d>> out;
                             walkSpan(span, static_cast<int>(r.size()) - 4,
                                      [&](int i, const Vector3d &p) { out.emplace_back(4 + i, p); });
                             return out;
                         }});
    }
    return cases;
}

// Each case runs twice from the same starting points: once in place through the library, once
// through the reference. The expected arrays start as the untouched points with no marks, and only
// what the reference reports is written over them, so a point that the library moves needlessly
// fails as surely as one it misses.
TEST(GeometryLibrary, EachPlacementMovesWhatTheGeometryMovesBitForBit) {
    for (const PlacementCase &c : placementCases()) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.points.size());
        std::vector<double> points = flat(c.points);
        std::vector<double> work(QG_WORK_DOUBLES_PER_POINT * c.points.size());
        // Filled with 7, which is neither of the marks 0 and 1, so that an entry the library
        // leaves unwritten differs from the expected marks. A fill of 0 would hide a missing mark
        // on an unmoved point.
        std::vector<std::uint8_t> moved(c.points.size(), 7);
        ASSERT_EQ(c.call(points.data(), n, work.data(), moved.data()), QG_OK);

        // Built from c.points and not from the points array, which the call has already changed in
        // place.
        std::vector<SelectedPoint> r = records(c.points);
        std::vector<double> expected = flat(c.points);
        std::vector<std::uint8_t> expectedMoved(c.points.size(), 0);
        for (const auto &[index, position] : c.reference(r)) {
            const auto i = static_cast<std::size_t>(index);
            expected[3 * i] = position.x;
            expected[3 * i + 1] = position.y;
            expected[3 * i + 2] = position.z;
            expectedMoved[i] = 1;
        }
        EXPECT_EQ(moved, expectedMoved);
        // Compares bytes, not values: 0.0 and -0.0 are equal under == but differ here, so the sign
        // of a zero has to match too.
        EXPECT_EQ(std::memcmp(points.data(), expected.data(), points.size() * sizeof(double)), 0);
    }
}

// Each refusal leaves the points and the marks exactly as they were.
struct RefusalCase {
    const char *name;
    Points points;
    Call call;
    std::int32_t result;
    // Needed beside the result because a text belongs to the pair of both: QG_TOO_FEW reads "need
    // 2 or more" for QG_SET_QUORBEL, "need 3 or more" for QG_SET_RIGHT_ANGLE, and shows nothing
    // for QG_MOV_PNT_CRV_INTERP_POS.
    std::int32_t command;
    const char *text;  // what the command shows; null: silent
};

// Finite, as the largest double is about 1.8e308, but the distance from -kHuge to kHuge is 2e308
// and overflows to infinity. Points made from it are thus valid input whose calculation leaves the
// range.
constexpr double kHuge = 1e308;

std::vector<RefusalCase> refusalCases() {
    // Five points, enough for each command that uses them, so the refusal comes from the shape and
    // not from the count. The first three lie on the x axis and span neither an ellipse nor a
    // plane.
    const Points collinear = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    const Points overflowing = {{-kHuge, 0, 0}, {0, 0, 0}, {0, kHuge, 0}, {kHuge, kHuge, 0}, {1, 1, 1}};
    return {
        {"SetQuorbel one point",
         {{1, 2, 3}},
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) { return qg_set_quorbel(p, n, 0, 1.0, w, m); },
         QG_TOO_FEW,
         QG_SET_QUORBEL,
         "need 2 or more"},
        {"SetQuorbel no such pairing", kFan,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) { return qg_set_quorbel(p, n, 3, 1.0, w, m); },
         QG_BAD_OPTION, QG_SET_QUORBEL, nullptr},
        {"SetQuorbel infinite length", kFan,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
             // The points are ordinary here and the length alone is at fault, so the range check
             // has to cover the numeric argument as well as the coordinates.
             return qg_set_quorbel(p, n, 0, std::numeric_limits<double>::infinity(), w, m);
         },
         QG_OUT_OF_RANGE, QG_SET_QUORBEL, "out of range"},
        {"SetRightAngle two points",
         {{0, 0, 0}, {1, 0, 0}},
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
             return qg_set_right_angle(p, n, 0, 0, w, m, nullptr, 0);
         },
         QG_TOO_FEW,
         QG_SET_RIGHT_ANGLE,
         "need 3 or more"},
        {"SetRightAngle flatN- on three",
         {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
             // Three points satisfy the command as a whole but not this mode, which needs a
             // fourth. It has a result code of its own, so that the text can say 4 where plain
             // QG_TOO_FEW says 3.
             return qg_set_right_angle(p, n, static_cast<int>(RightAngleMode::FlatN), 0, w, m, nullptr, 0);
         },
         QG_TOO_FEW_FOR_CORNER,
         QG_SET_RIGHT_ANGLE,
         "need 4 or more"},
        {"SetRightAngle no such mode", kFan,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
             // The modes run from 0 to 6, so 7 is the first number past the end.
             return qg_set_right_angle(p, n, 7, 0, w, m, nullptr, 0);
         },
         QG_BAD_OPTION, QG_SET_RIGHT_ANGLE, nullptr},
        {"SetRightAngle overflowing", overflowing,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
             return qg_set_right_angle(p, n, static_cast<int>(RightAngleMode::ExtCA), 0, w, m, nullptr, 0);
         },
         QG_OUT_OF_RANGE, QG_SET_RIGHT_ANGLE, "out of range"},
        {"SetVecByEllipseAngle collinear", collinear,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) {
             return qg_set_vec_by_ellipse_angle(p, n, 0.3, w, m, nullptr, 0);
         },
         QG_NO_ELLIPSE, QG_SET_VEC_BY_ELLIPSE_ANGLE, "no ellipse"},
        {"SetDivAngle collinear", collinear,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) { return qg_set_div_angle(p, n, w, m, nullptr, 0); },
         QG_NO_PLANE, QG_SET_DIV_ANGLE, "no plane"},
        {"SetDivAngle three",
         {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}},
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) { return qg_set_div_angle(p, n, w, m, nullptr, 0); },
         QG_TOO_FEW,
         QG_SET_DIV_ANGLE,
         "need 4 or more"},
        {"MovPntCrvInterpPos four",
         {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}},
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) { return qg_mov_pnt_crv_interp_pos(p, n, w, m); },
         QG_TOO_FEW,
         QG_MOV_PNT_CRV_INTERP_POS,
         nullptr},
        {"MovPntCrvInterpPos overflowing",
         {{-kHuge, 0, 0}, {0, 0, 0}, {kHuge, kHuge, 0}, {-kHuge, kHuge, 0}, {0, 0, 0}},
         [](double *p, std::int32_t n, double *w, std::uint8_t *m) { return qg_mov_pnt_crv_interp_pos(p, n, w, m); },
         QG_OUT_OF_RANGE,
         QG_MOV_PNT_CRV_INTERP_POS,
         nullptr},
    };
}

// Runs each refusal and then asks for the text of its command and result. The checks are EXPECTs,
// so one failing case still lets the text and the remaining cases be examined.
TEST(GeometryLibrary, ARefusalWritesNothingAndNamesTheCommandsText) {
    for (const RefusalCase &c : refusalCases()) {
        SCOPED_TRACE(c.name);
        std::vector<double> points = flat(c.points);
        const std::vector<double> before = points;
        std::vector<double> work(QG_WORK_DOUBLES_PER_POINT * c.points.size() + 1);
        // The marks must still be 7 afterwards. That rules out a call that clears them to 0 before
        // it finds out that it has to refuse.
        std::vector<std::uint8_t> moved(c.points.size(), 7);
        EXPECT_EQ(c.call(points.data(), static_cast<std::int32_t>(c.points.size()), work.data(), moved.data()),
                  c.result);
        EXPECT_EQ(std::memcmp(points.data(), before.data(), points.size() * sizeof(double)), 0);
        EXPECT_EQ(moved, std::vector<std::uint8_t>(c.points.size(), 7));
        const char *text = nullptr;
        const std::int32_t told = qg_refusal_text(c.command, c.result, &text);
        EXPECT_EQ(told, c.text == nullptr ? QG_SILENT : QG_OK);
        // A std::string cannot be built from a null pointer, so null becomes "(silent)" on both
        // sides. A mismatch then prints as two readable texts.
        EXPECT_EQ(text == nullptr ? std::string("(silent)") : std::string(text),
                  c.text == nullptr ? std::string("(silent)") : std::string(c.text));
    }
}

TEST(GeometryLibrary, MessagesAreTheCommandsOwn) {
    std::vector<double> points = flat(kFan);
    std::vector<double> work(QG_WORK_DOUBLES_PER_POINT * kFan.size());
    const auto n = static_cast<std::int32_t>(kFan.size());
    char text[96];
    // The marks pointer is null here, so a caller that does not need the marks may leave them out.
    // The text tells the turn actually made, which is the negation of the field: 30 gives "-30".
    ASSERT_EQ(qg_set_right_angle(points.data(), n, static_cast<int>(RightAngleMode::RotCB), 30.0, work.data(), nullptr,
                                 text, sizeof text),
              QG_OK);
    EXPECT_STREQ(text, "-30");
    // Each call moves the points in place, so they are laid out afresh before the next one.
    // Otherwise its text would describe the points as the previous call left them.
    points = flat(kFan);
    ASSERT_EQ(qg_set_div_angle(points.data(), n, work.data(), nullptr, text, sizeof text), QG_OK);
    // The angle at the second point is 90 degrees. Seven points leave four to place, which cut it
    // into five parts of 90 / 5 = 18 degrees. Minus 18 about the axis -z is the same turn as plus
    // 18 about +z, from the first arm along x towards the second along y.
    EXPECT_STREQ(text, "Rot -18, Axis 0/0/-1");
    points = flat(kFan);
    ASSERT_EQ(qg_set_vec_by_ellipse_angle(points.data(), n, 45.0, work.data(), nullptr, text, sizeof text), QG_OK);
    EXPECT_STREQ(text, "U:1, V:1, Angle 45");
    // Cut at the capacity, still terminated.
    points = flat(kFan);
    // A capacity of 5 leaves four characters and the terminator. A cut text is no failure: the
    // result is still QG_OK.
    ASSERT_EQ(qg_set_div_angle(points.data(), n, work.data(), nullptr, text, 5), QG_OK);
    EXPECT_STREQ(text, "Rot ");
}

TEST(GeometryLibrary, MeasurementsAreTheGeometrysBitForBit) {
    const std::vector<SelectedPoint> r = records(kSkew);
    const std::vector<double> points = flat(kSkew);
    const auto n = static_cast<std::int32_t>(kSkew.size());
    std::vector<double> work(QG_WORK_DOUBLES_PER_POINT * (kSkew.size() + 1));
    // No length or angle is negative, so -1 left in place shows that nothing was written.
    double value = -1.0;

    ASSERT_EQ(qg_path_length(points.data(), n, work.data(), &value), QG_OK);
    // polylineLength takes the number of segments, not of points: the path through six points has
    // five.
    EXPECT_EQ(value, polylineLength(r.data(), n - 1));

    std::vector<SelectedPoint> loop = r;
    // Repeating the first point at the end closes the loop. The seven records then have six
    // segments, so the count passed is n, one more than for the open path.
    loop.push_back(r[0]);
    ASSERT_EQ(qg_perimeter(points.data(), n, work.data(), &value), QG_OK);
    EXPECT_EQ(value, polylineLength(loop.data(), n));

    // Edges from consecutive points.
    std::vector<double> edges;
    std::vector<SelectedEdge> edgeRecords;
    for (std::size_t i = 0; i + 1 < kSkew.size(); ++i) {
        // An edge takes six doubles, its start and then its end. Inner points appear twice, once
        // as an end and once as the next start, so the six points give five edges and the counts
        // below are n - 1.
        edges.insert(edges.end(), {r[i].x, r[i].y, r[i].z, r[i + 1].x, r[i + 1].y, r[i + 1].z});
        edgeRecords.push_back({nullptr, nullptr, nullptr, r[i], r[i + 1]});
    }
    std::vector<double> edgeWork(QG_WORK_DOUBLES_PER_EDGE * edgeRecords.size());
    ASSERT_EQ(qg_edge_length_sum(edges.data(), n - 1, edgeWork.data(), &value), QG_OK);
    EXPECT_EQ(value, edgeLengthSum(edgeRecords.data(), n - 1));

    // All six points are passed, but only the first three count, and the angle is the one at the
    // second of them.
    ASSERT_EQ(qg_angle_at_vertex(points.data(), n, &value), QG_OK);
    EXPECT_EQ(value, angleAtVertex(kSkew[0], kSkew[1], kSkew[2]));

    // Edges 0-1 and 2-1 share point 1.
    const std::int64_t ids[] = {0, 1, 2, 1};
    const double pair[] = {r[0].x, r[0].y, r[0].z, r[1].x, r[1].y, r[1].z,
                           r[2].x, r[2].y, r[2].z, r[1].x, r[1].y, r[1].z};
    ASSERT_EQ(qg_edges_angle(pair, ids, &value), QG_OK);
    EXPECT_EQ(value, angleAtVertex(kSkew[0], kSkew[1], kSkew[2]));
    // Only the ids change: the coordinates still coincide at the second ends. The refusal shows
    // that sharing is decided by id and not by position.
    const std::int64_t apart[] = {0, 1, 2, 3};
    value = -1.0;
    EXPECT_EQ(qg_edges_angle(pair, apart, &value), QG_NOT_SHARED);
    EXPECT_EQ(value, -1.0);
    EXPECT_STREQ(
        queried<const char *>([](const char **text) { return qg_refusal_text(QG_GET_ANGLE, QG_NOT_SHARED, text); }),
        "Edges are not Shared Points");

    // The value is still the -1 set before the refused angle, and the three refusals here must
    // leave it so. A single point has a result of its own for a perimeter, apart from the one for
    // a path.
    EXPECT_EQ(qg_path_length(points.data(), 1, work.data(), &value), QG_TOO_FEW);
    EXPECT_EQ(qg_perimeter(points.data(), 1, work.data(), &value), QG_ONE_POINT_POLYGON);
    EXPECT_EQ(qg_edge_length_sum(edges.data(), 0, edgeWork.data(), &value), QG_NO_EDGE);
    EXPECT_EQ(value, -1.0);
    EXPECT_STREQ(
        queried<const char *>([](const char **text) { return qg_refusal_text(QG_GET_LENGTH, QG_TOO_FEW, text); }),
        "need 2 pnts or more");
    EXPECT_STREQ(
        queried<const char *>([](const char **text) { return qg_refusal_text(QG_GET_LENGTH, QG_NO_EDGE, text); }),
        "need 1 edge or more");

    // A path beyond the doubles is no measurement.
    const double far[] = {-kHuge, 0, 0, kHuge, 0, 0, -kHuge, 0, 0};
    EXPECT_EQ(qg_path_length(far, 3, work.data(), &value), QG_OUT_OF_RANGE);
    EXPECT_EQ(value, -1.0);
}

// What a call gives back: its result, the points after it, the marks, a measured value
// and its text.
struct Outcome {
    std::int32_t result;
    std::vector<double> points;
    std::vector<std::uint8_t> moved;
    double value;
    std::string message;
};

// A call of the library over points in place, given room for a value and a text.
using TinyCall = std::function<std::int32_t(double *points, std::int32_t count, double *work, std::uint8_t *moved,
                                            double *value, char *message, std::int32_t capacity)>;

// How a call's outcome at a scale follows from the same call at scale 1.
enum class AtScale {
    Scales,       // moved points are scale 1's times the scale
    FixedLength,  // moved points are as far from the first point, the same way, as at scale 1
    Length,       // measures a length: scale 1's times the scale
    Angle,        // measures an angle: scale 1's
};

// All commands are brought to one signature so that a single loop can run them, and each lambda
// ignores the arguments its command has no use for. name is a bare pointer, so the text behind it
// has to outlive the case.
struct TinyCase {
    const char *name;
    Points points;  // at scale 1
    TinyCall call;
    AtScale atScale;
    bool sameMessage;  // the text is scale 1's (a turn and an axis, not a size)
};

// Scales a copy of the points and collects what the call leaves behind. It does not judge the
// result; the caller has to check it before using the rest. What a command does not write keeps
// its start value: -1 for the measurement, an empty text, 0 for the marks.
Outcome runAt(const TinyCase &c, double scale) {
    Outcome out{QG_OK, flat(c.points), std::vector<std::uint8_t>(c.points.size(), 0), -1.0, {}};
    for (double &coordinate : out.points) {
        coordinate *= scale;
    }
    // One size serves the calls over points and the one that turns the points into edges, so it is
    // reckoned per edge, with one entry more than there are points.
    std::vector<double> work(QG_WORK_DOUBLES_PER_EDGE * (c.points.size() + 1));
    char message[96] = "";
    out.result = c.call(out.points.data(), static_cast<std::int32_t>(c.points.size()), work.data(), out.moved.data(),
                        &out.value, message, sizeof message);
    out.message = message;
    return out;
}

std::vector<TinyCase> tinyCases() {
    // Whole numbers off the origin, no three collinear; the path's segments have whole lengths.
    const Points corner = {{5, 2, 2}, {1, 2, 2}, {4, 6, 2}, {2, 3, 5}, {7, 1, 1}, {3, 3, 7}};
    // The segments measure 5, 12, 5, 5 and 12, so the open path is 39 long. The closing segment of
    // the perimeter is the exception: its square is 493, and its length is not whole.
    const Points path = {{1, 2, 2}, {4, 6, 2}, {4, 6, 14}, {4, 2, 11}, {7, 6, 11}, {7, 6, 23}};
    std::vector<TinyCase> cases = {
        {"SetQuorbel, circle, Length 1.5", path,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m, double *, char *, std::int32_t) {
             // The length 1.5 stays the same while the points shrink, so the moved points do not
             // scale with them. That is why this case has the rule FixedLength.
             return qg_set_quorbel(p, n, 2, 1.5, w, m);
         },
         AtScale::FixedLength, false},
        {"SetQuorbel's first pair length", path,
         [](double *p, std::int32_t n, double *w, std::uint8_t *, double *v, char *, std::int32_t) {
             return qg_first_pair_length(p, n, w, v);
         },
         AtScale::Length, false},
        {"SetVecByEllipseAngle", corner,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m, double *, char *t, std::int32_t capacity) {
             // The text names the sizes U and V, which shrink with the points, so it is not
             // compared with the one at scale 1.
             return qg_set_vec_by_ellipse_angle(p, n, 0.3, w, m, t, capacity);
         },
         AtScale::Scales, false},
        {"SetDivAngle", corner,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m, double *, char *t, std::int32_t capacity) {
             // The text holds a turn and an axis and no size, so it must read the same at each
             // scale.
             return qg_set_div_angle(p, n, w, m, t, capacity);
         },
         AtScale::Scales, true},
        {"MovPntCrvInterpPos", corner,
         [](double *p, std::int32_t n, double *w, std::uint8_t *m, double *, char *, std::int32_t) {
             return qg_mov_pnt_crv_interp_pos(p, n, w, m);
         },
         AtScale::Scales, false},
        {"GetLength, path", path,
         [](double *p, std::int32_t n, double *w, std::uint8_t *, double *v, char *, std::int32_t) {
             return qg_path_length(p, n, w, v);
         },
         AtScale::Length, false},
        {"GetLength, perimeter", path,
         [](double *p, std::int32_t n, double *w, std::uint8_t *, double *v, char *, std::int32_t) {
             return qg_perimeter(p, n, w, v);
         },
         AtScale::Length, false},
        // The path's consecutive points as edges.
        {"GetLength, edges", path,
         [](double *p, std::int32_t n, double *w, std::uint8_t *, double *v, char *, std::int32_t) {
             std::vector<double> edges;
             for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
                 // Copies two neighbouring points, six doubles, while the start advances by only
                 // three, so consecutive edges share a point.
                 edges.insert(edges.end(), p + 3 * i, p + 3 * i + 6);
             }
             return qg_edge_length_sum(edges.data(), n - 1, w, v);
         },
         AtScale::Length, false},
        {"GetAngle, three points", corner,
         [](double *p, std::int32_t n, double *, std::uint8_t *, double *v, char *, std::int32_t) {
             return qg_angle_at_vertex(p, n, v);
         },
         AtScale::Angle, false},
        // Edges 0-1 and 1-2, sharing point 1.
        {"GetAngle, two edges", corner,
         [](double *p, std::int32_t, double *, std::uint8_t *, double *v, char *, std::int32_t) {
             const std::int64_t ids[] = {0, 1, 1, 2};
             const double edges[] = {p[0], p[1], p[2], p[3], p[4], p[5], p[3], p[4], p[5], p[6], p[7], p[8]};
             return qg_edges_angle(edges, ids, v);
         },
         AtScale::Angle, false},
    };
    // The case keeps the pointer that itemText returns, so the mode's name has to stay valid in
    // the library while the cases are in use. A mode that writes no text still passes the
    // comparison, since runAt starts each text empty.
    for (int mode = 0; mode < kRightAngleModeCount; ++mode) {
        // rotCB's text is its turn, the same at every scale.
        cases.push_back(
            {itemText(QG_LIST_SET_RIGHT_ANGLE_MODES, mode), corner,
             [mode](double *p, std::int32_t n, double *w, std::uint8_t *m, double *, char *t, std::int32_t capacity) {
                 return qg_set_right_angle(p, n, mode, 0.4, w, m, t, capacity);
             },
             AtScale::Scales, true});
    }
    return cases;
}

// Every command that takes a length or a direction, at each tiny scale, gives what it
// gives at scale 1, scaled as its row says. Below about 1e-154 the squared lengths that
// its directions and lengths come from vanish, were they not found scaled.
TEST(GeometryLibrary, TinyPointsGiveWhatTheirShapeGivesScaled) {
    for (const TinyCase &c : tinyCases()) {
        // The run at scale 1 is the yardstick for the tiny ones, so it must succeed first.
        // Multiplying by 1.0 leaves the coordinates unchanged.
        const Outcome whole = runAt(c, 1.0);
        ASSERT_EQ(whole.result, QG_OK) << c.name;
        for (const test::TinyScale &scale : test::kTinyScales) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << scale.name);
            const double s = scale.factor;
            const Outcome tiny = runAt(c, s);
            ASSERT_EQ(tiny.result, QG_OK);
            // Which points move must not depend on the size of the shape. The marks also choose
            // the rule and the tolerance for each point below.
            EXPECT_EQ(tiny.moved, whole.moved);
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                Vector3d expected = pointAt(whole.points, i) * s;
                if (c.atScale == AtScale::FixedLength && whole.moved[i] != 0) {
                    // Takes the offset from the first point at scale 1 and sets it off from the
                    // tiny first point. Multiplying by the scale, as for the other cases, would
                    // shrink the fixed length as well.
                    expected = pointAt(tiny.points, 0) + (pointAt(whole.points, i) - pointAt(whole.points, 0));
                }
                // Unmoved points are handed back as they were; at the subnormal scale a
                // moved one rounds to denorm_min's grid at each of the few steps that
                // place it.
                const double tolerance = whole.moved[i] != 0 ? test::tinyTolerance(length(expected), 4) : 0.0;
                const Vector3d actual = pointAt(tiny.points, i);
                EXPECT_NEAR(actual.x, expected.x, tolerance) << "point " << i;
                EXPECT_NEAR(actual.y, expected.y, tolerance) << "point " << i;
                EXPECT_NEAR(actual.z, expected.z, tolerance) << "point " << i;
            }
            if (c.atScale == AtScale::Angle) {
                // Angles do not shrink with the points, so the tolerance is a fixed one and the
                // scale does not enter into it.
                EXPECT_NEAR(tiny.value, whole.value, 1e-12);
            } else if (c.atScale == AtScale::Length) {
                // At the subnormal scale each length rounds to denorm_min's grid, and so
                // does each partial sum.
                EXPECT_NEAR(tiny.value, whole.value * s, test::tinyTolerance(whole.value * s, 3));
            }
            if (c.sameMessage) {
                EXPECT_EQ(tiny.message, whole.message);
            }
        }
    }
}

TEST(GeometryLibrary, ValuesAreFormattedAsTheClipboardGetsThem) {
    char text[40];
    ASSERT_EQ(qg_format_value(1.0 / 3.0, text, sizeof text), QG_OK);
    EXPECT_STREQ(text, "0.3333333333333333");
    ASSERT_EQ(qg_format_value(std::numeric_limits<double>::max(), text, sizeof text), QG_OK);
    // Sixteen digits, with the rest cut off: the largest double is about 1.7976931348623157e308,
    // and rounding to sixteen digits would end in 316. That is a number above the largest double,
    // which could not be read back as a finite value.
    EXPECT_STREQ(text, "1.797693134862315e+308");
    EXPECT_EQ(qg_format_value(std::nan(""), text, sizeof text), QG_OUT_OF_RANGE);
}

TEST(GeometryLibrary, TextsAreTheCatalogsOwn) {
    // The library's command number is used directly as an index into kCommands, so the constants
    // in the header and the catalog's table must keep the same order.
    for (std::int32_t command = 0; command < QG_COMMAND_COUNT; ++command) {
        EXPECT_STREQ(queried<const char *>([&](const char **r) { return qg_command_name(command, r); }),
                     kCommands[static_cast<std::size_t>(command)].name);
        EXPECT_EQ(queried<std::int32_t>([&](std::int32_t *r) { return qg_command_minimum(command, r); }),
                  kCommands[static_cast<std::size_t>(command)].minimum);
    }
    EXPECT_EQ(queried<std::int32_t>([](std::int32_t *r) { return qg_list_count(QG_LIST_SET_RIGHT_ANGLE_MODES, r); }),
              7);
    EXPECT_STREQ(itemText(QG_LIST_SET_RIGHT_ANGLE_MODES, 5), "flatN-");
    EXPECT_STREQ(itemText(QG_LIST_SET_QUORBEL_PAIRING, 0), "1 : 2");
    EXPECT_STREQ(itemText(QG_LIST_SET_QUORBEL_PRESETS, 0), ".5mm");
    EXPECT_EQ(listValue(QG_LIST_SET_QUORBEL_PRESETS, 5), 0.02);
    EXPECT_STREQ(itemText(QG_LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS, 7), "var");
    EXPECT_STREQ(queried<const char *>([](const char **r) { return qg_text(QG_TEXT_SET_RIGHT_ANGLE_ANGLE_LABEL, r); }),
                 "rot");
    EXPECT_EQ(initialValue(QG_INITIAL_SET_QUORBEL_LENGTH), 0.01);
    // Compares the version the library reports with the one in the header this test was compiled
    // with, which tells a library and a header that do not belong together.
    EXPECT_EQ(qg_abi_version(), QG_ABI_VERSION);
}

// A binding holds angles in 32-bit floats, as degrees: each preset survives that, and
// places the points exactly where the module's own preset in radians does, so two 45
// degree steps reach the ellipse's end, not past it.
TEST(GeometryLibrary, PresetStepsInDegreesPlaceAsTheModulesRadians) {
    const auto presets =
        queried<std::int32_t>([](std::int32_t *r) { return qg_list_count(QG_LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS, r); });
    const auto &radiansList = panels::set_vec_by_ellipse_angle::kPresetAngles;
    // The library's list is one longer than the angles because its last entry, "var", is a text
    // without an angle. The loop below therefore runs over radiansList.
    ASSERT_EQ(presets, static_cast<std::int32_t>(radiansList.size()) + 1);
    // The centre, the end of U at 2.5 along x and the end of V at 1.25 along y, then two more
    // points to be placed.
    const Points quarter = {{0, 0, 0}, {2.5, 0, 0}, {0, 1.25, 0}, {1, 1, 0}, {1, 2, 0}};
    const auto n = static_cast<std::int32_t>(quarter.size());
    std::vector<double> work(QG_WORK_DOUBLES_PER_POINT * quarter.size());
    for (std::size_t i = 0; i < radiansList.size(); ++i) {
        const double degrees = listValue(QG_LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS, static_cast<std::int32_t>(i));
        SCOPED_TRACE(degrees);
        // Holds only for degrees that fit the 24 significant bits of a float, as 22.5 or 45 do. A
        // preset such as 0.1 would come back changed and fail here.
        EXPECT_EQ(static_cast<double>(static_cast<float>(degrees)), degrees);
        std::vector<double> points = flat(quarter);
        ASSERT_EQ(qg_set_vec_by_ellipse_angle(points.data(), n, degrees, work.data(), nullptr, nullptr, 0), QG_OK);
        EllipseFrame frame{};
        ASSERT_TRUE(ellipseFrame(frame, quarter[0], quarter[1], quarter[2]));
        layOnEllipse(frame, n, radiansList[i], [&](int k, const Vector3d &p) {
            const Vector3d placed = pointAt(points, static_cast<std::size_t>(k));
            // Compares with ==, so no rounding difference is allowed, though 0.0 and -0.0 count as
            // equal, unlike in the byte comparison of the placements.
            EXPECT_TRUE(placed.x == p.x && placed.y == p.y && placed.z == p.z) << "point " << k;
        });
    }
    std::vector<double> points = flat(quarter);
    ASSERT_EQ(qg_set_vec_by_ellipse_angle(points.data(), n, initialValue(QG_INITIAL_SET_VEC_BY_ELLIPSE_ANGLE_STEP),
                                          work.data(), nullptr, nullptr, 0),
              QG_OK);
    // The fourth point two steps on, at 90 degrees: the quarter's end at V, not past it.
    EXPECT_NEAR(pointAt(points, 3).x, 0.0, 1e-15);
    EXPECT_NEAR(pointAt(points, 3).y, 1.25, 1e-15);
    // The second point is at 0 degrees and the last at 90, so eight points have six steps between
    // them: 90 / 6 = 15.
    EXPECT_EQ(queried<double>([](double *r) { return qg_ellipse_even_step(8, r); }), 15.0);
    EXPECT_EQ(initialValue(QG_INITIAL_SET_RIGHT_ANGLE_ANGLE), 0.0);
}

// An object turned a quarter about z, stretched 2, 0.5 and 3 and moved: its points go to
// the world and back, and nothing is written where there is no way.
TEST(GeometryLibrary, PointsGoToTheWorldAndBackAndNothingIsWrittenWithoutAWay) {
    // Three rows of four: the first three numbers of a row weigh x, y and z, and the fourth is the
    // shift. For (1, 2, 3) the rows give -0.5 * 2 + 10 = 9, 2 * 1 - 4 = -2 and 3 * 3 + 0.25 =
    // 9.25, all exact in binary, so the result can be compared for equality.
    const double placement[12] = {0, -0.5, 0, 10, 2, 0, 0, -4, 0, 0, 3, 0.25};
    const std::vector<double> local = {1, 2, 3, -4, 0.5, 0};
    std::vector<double> points = local;
    ASSERT_EQ(qg_place_points(points.data(), 2, placement), QG_OK);
    EXPECT_EQ(points, (std::vector<double>{9, -2, 9.25, 9.75, -12, 0.25}));
    ASSERT_EQ(qg_unplace_points(points.data(), 2, placement), QG_OK);
    for (std::size_t i = 0; i < local.size(); ++i) {
        EXPECT_NEAR(points[i], local[i], 1e-15 * 16) << i;
    }

    // The last row is all zeros, so each point lands at z = 0. Its height is lost and there is no
    // way back.
    const double flattened[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const double huge[12] = {1e300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const struct {
        const char *name;
        std::int32_t (*call)(double *, std::int32_t, const double *);
        const double *placement;
        std::int32_t result;
    } refusals[] = {
        {"no inverse", qg_unplace_points, flattened, QG_NO_INVERSE},
        {"beyond the doubles", qg_place_points, huge, QG_OUT_OF_RANGE},
        {"no placement", qg_place_points, nullptr, QG_BAD_ARGUMENT},
        {"no placement back", qg_unplace_points, nullptr, QG_BAD_ARGUMENT},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        // With the huge placement the first point still fits, at x = 1e300, while the second gives
        // 1e310 and overflows. The first must stay unwritten too, so the call has to know that all
        // points fit before it stores one.
        points = {1, 2, 3, 1e10, 0, 0};
        const std::vector<double> before = points;
        EXPECT_EQ(r.call(points.data(), 2, r.placement), r.result);
        EXPECT_EQ(points, before);
    }
}

// Each query says no by its result alone, and writes nothing then; every result has a text.
TEST(GeometryLibrary, AQueryThatCannotAnswerSaysSoAndWritesNothing) {
    constexpr double kUntouched = -7.0;
    const double points[] = {0, 0, 0};
    double work[QG_WORK_DOUBLES_PER_POINT] = {};
    const struct {
        const char *name;
        // A std::function and not a plain function pointer, because the query for the first pair
        // captures the points and the work buffer.
        std::function<std::int32_t(double *)> query;
        std::int32_t result;
    } cases[] = {
        {"a list item without a value",
         [](double *r) { return qg_list_value(QG_LIST_SET_VEC_BY_ELLIPSE_ANGLE_STEPS, 7, r); }, QG_NO_VALUE},
        {"a list item past the end", [](double *r) { return qg_list_value(QG_LIST_SET_QUORBEL_PRESETS, 6, r); },
         QG_BAD_ARGUMENT},
        {"a list that is none", [](double *r) { return qg_list_value(QG_LIST_COUNT, 0, r); }, QG_BAD_ARGUMENT},
        {"an initial value that is none", [](double *r) { return qg_initial_value(QG_INITIAL_COUNT, r); },
         QG_BAD_ARGUMENT},
        {"no place for the value", [](double *) { return qg_initial_value(QG_INITIAL_SET_QUORBEL_LENGTH, nullptr); },
         QG_BAD_ARGUMENT},
        // Below SetVecByEllipseAngle's four points it places nothing: no step, not infinity.
        {"the even step of two points", [](double *r) { return qg_ellipse_even_step(2, r); }, QG_TOO_FEW},
        {"the even step of three points", [](double *r) { return qg_ellipse_even_step(3, r); }, QG_TOO_FEW},
        {"the first pair of one point", [&](double *r) { return qg_first_pair_length(points, 1, work, r); },
         QG_TOO_FEW},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        double value = kUntouched;
        EXPECT_EQ(c.query(&value), c.result);
        EXPECT_EQ(value, kUntouched);
    }
    // The five text queries below share this pointer, and the single comparison after them covers
    // them all: had one written to it, the text would have changed.
    const char *text = "untouched";
    EXPECT_EQ(qg_command_name(QG_COMMAND_COUNT, &text), QG_BAD_ARGUMENT);
    EXPECT_EQ(qg_list_item(QG_LIST_SET_RIGHT_ANGLE_MODES, 7, &text), QG_BAD_ARGUMENT);
    EXPECT_EQ(qg_text(QG_TEXT_COUNT, &text), QG_BAD_ARGUMENT);
    // SetRightAngle never finds an ellipse missing; GetAngle refuses too few silently.
    EXPECT_EQ(qg_refusal_text(QG_SET_RIGHT_ANGLE, QG_NO_ELLIPSE, &text), QG_BAD_ARGUMENT);
    // QG_SILENT is an answer, that the command shows nothing for this result, while
    // QG_BAD_ARGUMENT says that the command and the result do not belong together. Neither writes
    // the text.
    EXPECT_EQ(qg_refusal_text(QG_GET_ANGLE, QG_TOO_FEW, &text), QG_SILENT);
    EXPECT_STREQ(text, "untouched");
    std::int32_t count = -7;
    EXPECT_EQ(qg_list_count(QG_LIST_COUNT, &count), QG_BAD_ARGUMENT);
    EXPECT_EQ(qg_command_minimum(-1, &count), QG_BAD_ARGUMENT);
    EXPECT_EQ(qg_preselected_pairing(-1, &count), QG_BAD_ARGUMENT);
    EXPECT_EQ(qg_selected_indices(nullptr, 0, nullptr, nullptr), QG_BAD_ARGUMENT);
    EXPECT_EQ(count, -7);
    std::set<std::string> texts;
    // Two results with the same text would fall together in the set and leave it smaller than
    // QG_RESULT_COUNT. The text must not be null for a known result, since a std::string is built
    // from it.
    for (std::int32_t result = 0; result < QG_RESULT_COUNT; ++result) {
        texts.insert(qg_result_text(result));
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(QG_RESULT_COUNT)) << "a text for every result, each its own";
    EXPECT_STREQ(qg_result_text(QG_RESULT_COUNT), "unknown result");
}

TEST(GeometryLibrary, PositionsGoBetweenFloatsAndPointsAndNothingBeyondTheFloatsIsWritten) {
    const float positions[] = {0, 0, 0, 1.5F, 2.5F, 3.5F, -1, -2, -3};
    // Entry i names the position that point i comes from and, when scattering, goes back to.
    // Gathering with {2, 0} gives (-1, -2, -3) and then (0, 0, 0).
    const std::int32_t order[] = {2, 0};
    double points[6] = {};
    ASSERT_EQ(qg_gather_points(positions, 3, order, 2, points), QG_OK);
    EXPECT_EQ(points[0], -1.0);
    EXPECT_EQ(points[5], 0.0);
    // Three positions have the indices 0 to 2, so 3 is the first one outside.
    const std::int32_t outside[] = {3};
    EXPECT_EQ(qg_gather_points(positions, 3, outside, 1, points), QG_BAD_ARGUMENT);

    const std::uint8_t select[] = {1, 0, 1};
    std::int32_t selected[3] = {};
    std::int32_t selectedCount = 0;
    ASSERT_EQ(qg_selected_indices(select, 3, selected, &selectedCount), QG_OK);
    ASSERT_EQ(selectedCount, 2);
    // Marks 1, 0, 1 select the indices 0 and 2, listed in rising order.
    EXPECT_EQ(selected[1], 2);

    float target[9] = {};
    // 1e300 is an ordinary double but far beyond the largest float, about 3.4e38, so the second
    // point cannot be stored.
    const double moved[] = {0.1, 0.2, 0.3, 1e300, 0, 0};
    const std::uint8_t marks[] = {1, 1};
    std::int32_t written = -1;
    // Both points are marked. The first would fit and belongs at position 2, which starts at
    // target[6], yet it is not written either, because the second fails. The count of written
    // points also stays as it was.
    EXPECT_EQ(qg_scatter_points(moved, marks, order, 2, target, 3, &written), QG_OUT_OF_RANGE);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(target[6], 0.0F);
    // With the second point unmarked its 1e300 no longer matters: only marked points have to fit.
    // The first is written, and position 0, where the second would go, keeps its value.
    const std::uint8_t first[] = {1, 0};
    ASSERT_EQ(qg_scatter_points(moved, first, order, 2, target, 3, &written), QG_OK);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(target[6], 0.1F);
    EXPECT_EQ(target[0], 0.0F);
}

}  // namespace
}  // namespace quorbel
