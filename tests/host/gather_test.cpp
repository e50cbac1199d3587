// The gathering adapter against a host table of its own: the capacity guard when a host
// delivers more than it counted, the scan each build gets, and the calls for each element.
#include "host/gather.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorbel {
namespace {

// The exponent bits are all ones and the fraction is not zero, so this is a NaN with a payload of
// its own. No coordinate of the mesh can match it, and an untouched double is known by its exact
// bits.
constexpr std::uint64_t kPatternBits = 0x7FF8DEADBEEF0001;
const double kPattern = std::bit_cast<double>(kPatternBits);
// Extra elements past the capacity in most blocks. An overrun of up to four elements then lands in
// memory the test owns and shows as a changed element, instead of being an undefined write.
constexpr std::size_t kGuard = 4;

// Makes an identifier from an index by adding one, so that index 0 does not become the null
// pointer, which stands for "none found" in the polygon test. Index 0 becomes 1 and index 7
// becomes 8. The result is only a number in pointer form and must not be dereferenced.
template <class Id>
Id idOf(int index) {
    return reinterpret_cast<Id>(static_cast<std::uintptr_t>(index + 1));
}
// Undoes idOf: the identifier 8 gives index 7. A null identifier would give -1, which the tables
// below cannot be indexed with.
template <class Id>
int indexOf(Id id) {
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(id)) - 1;
}

// Compares bits because a NaN is unequal even to itself; with == on the doubles, an untouched
// record would look written.
bool samePattern(double value) { return std::bit_cast<std::uint64_t>(value) == kPatternBits; }

// A host with a mesh of eight points, selected out of mesh order, four edges and four
// polygons. Its scans deliver every selected element whatever a count would say, and it
// logs every call an element costs.
class Mesh {
  public:
    Mesh() {
        for (int i = 0; i < 8; ++i) {
            // Each coordinate changes from point to point, so a wrong point or a swapped axis
            // shows. Point 6, for example, is (7, 60, -3).
            points_.push_back({1.0 + i, 10.0 * i, -0.5 * i});
        }
        // The state handed to every callback is this object's own address, which of() turns back
        // into the mesh.
        table_.state = reinterpret_cast<QbEditState>(this);
        table_.pointScan = pointScan;
        table_.polyScan = polyScan;
        table_.pointInfo = pointInfo;
        table_.edgeStartPoint = edgeStartPoint;
        table_.edgeEndPoint = edgeEndPoint;
        table_.pointPosition = pointPosition;
        table_.polygonType = polygonType;
        table_.scanSelectedPoints = scanSelectedPoints;
        table_.scanSelectedEdges = scanSelectedEdges;
        table_.scanSelectedPolygons = scanSelectedPolygons;
    }
    // A copied table would still carry the address of the first mesh, so calls made through the
    // copy would be logged there. Hence no copies.
    Mesh(const Mesh &) = delete;
    Mesh &operator=(const Mesh &) = delete;

    const QbMeshEdit &table() const { return table_; }
    const std::vector<std::string> &calls() const { return calls_; }
    // Counts the log entries that begin with the given text. rfind from position 0 can match only
    // at the start, so "pointPosition" counts "pointPosition:6" and "pointPosition:1" alike,
    // whatever index follows the colon.
    int count(const std::string &call) const {
        int n = 0;
        for (const std::string &c : calls_) {
            n += c.rfind(call, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    const Vector3d &point(int index) const { return points_[static_cast<std::size_t>(index)]; }
    // pointPosition then writes nothing, as a host that does not know the point.
    void forgetPositions() { forgetful_ = true; }

    // The selected points in selection order, and the same points in mesh order.
    static constexpr int kSelection[] = {6, 1, 4, 2, 7};
    // Must stay kSelection sorted upwards: pointScan walks the indices in rising order, so a
    // legacy gather that keeps the selected ones ends up with this order.
    static constexpr int kMeshOrder[] = {1, 2, 4, 6, 7};
    // Edges by their points; all selected, in this order.
    static constexpr int kEdges[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    // Polygon types, and which are selected (in mesh order, which is also the selection order).
    static constexpr std::uint32_t kPolygonTypes[] = {QB_POLYGON_PATCH, QB_POLYGON_FACE, QB_POLYGON_CURVE,
                                                      QB_POLYGON_FACE};
    // The true entries must be the indices in kPolygonSelection, here 0, 2 and 3. polyScan reports
    // selection from this array and scanSelectedPolygons from the other, and the polygon test
    // expects both builds to find the same polygon.
    static constexpr bool kPolygonSelected[] = {true, false, true, true};
    static constexpr int kEdgeSelection[] = {0, 1, 2, 3};
    static constexpr int kPolygonSelection[] = {0, 2, 3};

  private:
    static Mesh &of(QbEditState state) { return *reinterpret_cast<Mesh *>(state); }

    bool selected(int index) const {
        for (const int s : kSelection) {
            if (s == index) {
                return true;
            }
        }
        return false;
    }

    // Fills the mesh's single record and returns a reference to it. The next call overwrites it,
    // so a caller must take what it needs before asking for another point.
    const QbPointInfo &record(int index) {
        const Vector3d &p = point(index);
        info_ = QbPointInfo{};
        info_.id = idOf<QbPointId>(index);
        info_.flags = selected(index) ? QB_FLAG_SELECTED : 0;
        info_.position[0] = p.x;
        info_.position[1] = p.y;
        info_.position[2] = p.z;
        return info_;
    }

    // Visits all eight points, selected or not, so picking by the selected flag is left to the
    // visitor. The scan is logged once, with no entry for each record. It returns 0 whether it ran
    // to the end or the visitor stopped it.
    static int pointScan(QbEditState state, QbPointScanFunc visit, void *data, int /*layers*/) {
        Mesh &mesh = of(state);
        mesh.calls_.emplace_back("pointScan");
        for (int i = 0; i < static_cast<int>(mesh.points_.size()); ++i) {
            if (visit(data, &mesh.record(i)) != 0) {
                break;
            }
        }
        return 0;
    }
    static int polyScan(QbEditState state, QbPolygonScanFunc visit, void *data, int /*layers*/) {
        Mesh &mesh = of(state);
        mesh.calls_.emplace_back("polyScan");
        for (int i = 0; i < 4; ++i) {
            // Logged before the visit, so the last entry names the polygon at which the visitor
            // stopped. The record itself lives only for the length of one visit.
            mesh.calls_.push_back("polygonRecord:" + std::to_string(i));
            QbPolygonInfo info{};
            info.id = idOf<QbPolygonId>(i);
            info.flags = kPolygonSelected[i] ? QB_FLAG_SELECTED : 0;
            info.type = kPolygonTypes[i];
            if (visit(data, &info) != 0) {
                break;
            }
        }
        return 0;
    }
    // Returns the same shared record that pointScan uses, so the pointer's contents last only
    // until the next record is made.
    static const QbPointInfo *pointInfo(QbEditState state, QbPointId id) {
        Mesh &mesh = of(state);
        mesh.calls_.push_back("pointInfo:" + std::to_string(indexOf(id)));
        return &mesh.record(indexOf(id));
    }
    // Both edge callbacks log first and then look the edge up in kEdges: edge 2 starts at point 4
    // and ends at point 5.
    static QbPointId edgeStartPoint(QbEditState state, QbEdgeId id) {
        of(state).calls_.push_back("edgeStartPoint:" + std::to_string(indexOf(id)));
        return idOf<QbPointId>(kEdges[indexOf(id)][0]);
    }
    static QbPointId edgeEndPoint(QbEditState state, QbEdgeId id) {
        of(state).calls_.push_back("edgeEndPoint:" + std::to_string(indexOf(id)));
        return idOf<QbPointId>(kEdges[indexOf(id)][1]);
    }
    static void pointPosition(QbEditState state, QbPointId id, double position[3]) {
        Mesh &mesh = of(state);
        // Logged before the forgetful return, so the log holds the call even when the position is
        // left as the caller had it.
        mesh.calls_.push_back("pointPosition:" + std::to_string(indexOf(id)));
        if (mesh.forgetful_) {
            return;
        }
        const Vector3d &p = mesh.point(indexOf(id));
        position[0] = p.x;
        position[1] = p.y;
        position[2] = p.z;
    }
    static std::uint32_t polygonType(QbEditState state, QbPolygonId id) {
        of(state).calls_.push_back("polygonType:" + std::to_string(indexOf(id)));
        return kPolygonTypes[indexOf(id)];
    }
    // Hands the visitor each identifier in turn until it asks to stop.
    template <class Id, std::size_t N>
    static int scan(QbEditState state, const char *name, int (*visit)(void *, Id), void *data,
                    const int (&indices)[N]) {
        // One entry for the whole scan and none for each identifier. Any further entry therefore
        // comes from a call the gathering code made itself, which is how the tests tell a bare
        // identifier scan from one that reads each element.
        of(state).calls_.emplace_back(name);
        for (const int i : indices) {
            if (visit(data, idOf<Id>(i)) != 0) {
                break;
            }
        }
        return 0;
    }
    // The three selected scans ignore the layer and selected-only arguments and deliver just their
    // fixed list, so the tests do not check which values were passed for them.
    static int scanSelectedPoints(QbEditState state, QbPointIdScanFunc visit, void *data, int /*layers*/,
                                  int /*selectedOnly*/) {
        return scan(state, "scanSelectedPoints", visit, data, kSelection);
    }
    static int scanSelectedEdges(QbEditState state, QbEdgeIdScanFunc visit, void *data, int /*layers*/,
                                 int /*selectedOnly*/) {
        return scan(state, "scanSelectedEdges", visit, data, kEdgeSelection);
    }
    static int scanSelectedPolygons(QbEditState state, QbPolygonIdScanFunc visit, void *data, int /*layers*/,
                                    int /*selectedOnly*/) {
        return scan(state, "scanSelectedPolygons", visit, data, kPolygonSelection);
    }

    std::vector<Vector3d> points_;
    bool forgetful_ = false;
    QbPointInfo info_{};
    QbMeshEdit table_{};
    std::vector<std::string> calls_;
};

// Compares exactly, without a tolerance, because the coordinates are copied and never computed. A
// record still holding the pattern fails too, as a NaN equals nothing.
void expectPosition(const SelectedPoint &record, const Vector3d &expected) {
    EXPECT_EQ(record.x, expected.x);
    EXPECT_EQ(record.y, expected.y);
    EXPECT_EQ(record.z, expected.z);
}

struct BuildCase {
    unsigned build;
    const int *order;  // the selected points as this build's scan delivers them
    const char *scan;
};

// The two builds on either side of the change of scan: 997 walks every point record in mesh order,
// 998 gets the selected identifiers in selection order. Each order holds five entries, so an index
// below `kept` stays inside it.
const BuildCase kBuilds[] = {
    {997, Mesh::kMeshOrder, "pointScan"},
    {998, Mesh::kSelection, "scanSelectedPoints"},
};

// Capacities below, at and above the five points the host delivers.
constexpr int kCapacities[] = {0, 1, 3, 5, 8};

// Runs check(mesh, build, capacity, kept) for every build and capacity, each on a fresh
// mesh; `kept` is how many of the five delivered points fit.
template <class Check>
void forEveryBuildAndCapacity(Check &&check) {
    for (const BuildCase &build : kBuilds) {
        for (const int capacity : kCapacities) {
            SCOPED_TRACE(::testing::Message() << "build " << build.build << ", capacity " << capacity);
            // A new mesh for each pair starts with an empty log, which the call counts rely on. A
            // failed ASSERT inside check returns from that check alone, so the remaining pairs
            // still run. The 5 is the length of kSelection and must follow it: capacity 3 keeps 3,
            // capacity 8 keeps 5.
            Mesh mesh;
            check(mesh, build, capacity, std::min(capacity, 5));
        }
    }
}

// Room for `capacity` records and guards after them, all patterned.
std::vector<SelectedPoint> patternedRecords(int capacity) {
    return std::vector<SelectedPoint>(static_cast<std::size_t>(capacity) + kGuard,
                                      SelectedPoint{kPattern, kPattern, kPattern, nullptr});
}

// Covers both the unused room and the guards. With capacity 8 and five points kept, the block has
// 12 records and 5 to 11 are checked. Only x is examined, so a write that left x alone would not
// be noticed.
void expectPatternFrom(const std::vector<SelectedPoint> &block, int first) {
    for (auto k = static_cast<std::size_t>(first); k < block.size(); ++k) {
        EXPECT_TRUE(samePattern(block[k].x)) << "record " << k << " was written";
    }
}

TEST(GatherSelectedPoints, FillsNoMoreThanTheCapacityAndReadsNothingForWhatItIgnores) {
    forEveryBuildAndCapacity([](const Mesh &mesh, const BuildCase &build, int capacity, int kept) {
        std::vector<SelectedPoint> block = patternedRecords(capacity);
        // Fatal on a wrong count, since the loop below reads `kept` records. At capacity 3, build
        // 998 must give points 6, 1 and 4, and build 997 points 1, 2 and 4.
        ASSERT_EQ(gatherSelectedPoints(mesh.table(), build.build, block.data(), capacity), kept);
        for (int k = 0; k < kept; ++k) {
            expectPosition(block[static_cast<std::size_t>(k)], mesh.point(build.order[k]));
            EXPECT_EQ(block[static_cast<std::size_t>(k)].id, idOf<QbPointId>(build.order[k]));
        }
        expectPatternFrom(block, kept);
        EXPECT_EQ(mesh.count(build.scan), 1);
        // The newer scan asks for each kept point's position; the legacy record has it.
        EXPECT_EQ(mesh.count("pointPosition"), build.build >= 998 ? kept : 0);
        // Neither build may look a point up by its identifier while gathering.
        EXPECT_EQ(mesh.count("pointInfo"), 0);
    });
}

TEST(GatherSelectedIds, FillsNoMoreThanTheCapacityWithNoCallForEachPoint) {
    // As an index this lies far beyond the eight points, so it cannot be mistaken for an
    // identifier the mesh delivers.
    const auto sentinel = reinterpret_cast<QbPointId>(std::uintptr_t{0xDEAD});
    forEveryBuildAndCapacity([&](const Mesh &mesh, const BuildCase &build, int capacity, int kept) {
        std::vector<QbPointId> block(static_cast<std::size_t>(capacity) + kGuard, sentinel);
        ASSERT_EQ(gatherSelectedIds(mesh.table(), build.build, block.data(), capacity), kept);
        for (int k = 0; k < kept; ++k) {
            EXPECT_EQ(block[static_cast<std::size_t>(k)], idOf<QbPointId>(build.order[k]));
        }
        for (auto k = static_cast<std::size_t>(kept); k < block.size(); ++k) {
            EXPECT_EQ(block[k], sentinel) << "identifier " << k << " was written";
        }
        // The whole log is compared, not a count, so one extra call of whatever kind fails the
        // test.
        EXPECT_EQ(mesh.calls(), std::vector<std::string>{build.scan});
    });
}

TEST(GatherSelectedPositions, AddsNoMoreThanTheCapacityToThePath) {
    forEveryBuildAndCapacity([](const Mesh &mesh, const BuildCase &build, int capacity, int kept) {
        std::vector<SelectedPoint> block = patternedRecords(capacity);
        PathLength path(block.data());
        ASSERT_EQ(gatherSelectedPositions(mesh.table(), build.build, path, capacity), kept);
        // Summed over neighbours in the order gathered, because the result is compared exactly and
        // floating-point sums depend on order. At capacity 3 build 998 walks 6, 1, 4, which is two
        // segments; with no point or one there is no segment and the length is 0.
        double expectedLength = 0.0;
        for (int k = 0; k + 1 < kept; ++k) {
            expectedLength += length(mesh.point(build.order[k + 1]) - mesh.point(build.order[k]));
        }
        EXPECT_EQ(path.result(), expectedLength);
        expectPatternFrom(block, kept);
        EXPECT_EQ(mesh.count("pointPosition"), build.build >= 998 ? kept : 0);
    });
}

TEST(GatherSelectedEdges, FillsNoMoreThanTheCapacityReadingEachKeptEdgeInOrder) {
    for (const int capacity : {0, 1, 3, 4, 6}) {
        SCOPED_TRACE(::testing::Message() << "capacity " << capacity);
        Mesh mesh;
        std::vector<SelectedEdge> block(static_cast<std::size_t>(capacity) + kGuard);
        for (SelectedEdge &edge : block) {
            // Only the first end is patterned, which is enough because the check past the filled
            // edges reads first.x.
            edge.first = {kPattern, kPattern, kPattern, nullptr};
        }
        const int filled = gatherSelectedEdges(mesh.table(), block.data(), capacity);
        const int expected = std::min(capacity, 4);
        ASSERT_EQ(filled, expected);
        // Builds the full expected log. Edge 0 adds edgeStartPoint:0, pointPosition:0,
        // edgeEndPoint:0 and pointPosition:1, so capacity 3 gives the scan and twelve calls, with
        // nothing for the fourth edge.
        std::vector<std::string> calls = {"scanSelectedEdges"};
        for (int k = 0; k < expected; ++k) {
            const SelectedEdge &edge = block[static_cast<std::size_t>(k)];
            const int first = Mesh::kEdges[k][0];
            const int second = Mesh::kEdges[k][1];
            EXPECT_EQ(edge.id, idOf<QbEdgeId>(k));
            EXPECT_EQ(edge.firstId, idOf<QbPointId>(first));
            EXPECT_EQ(edge.secondId, idOf<QbPointId>(second));
            expectPosition(edge.first, mesh.point(first));
            expectPosition(edge.second, mesh.point(second));
            // Each end's position is asked for before the other end.
            const std::string edgeName = std::to_string(k);
            calls.insert(calls.end(), {"edgeStartPoint:" + edgeName, "pointPosition:" + std::to_string(first),
                                       "edgeEndPoint:" + edgeName, "pointPosition:" + std::to_string(second)});
        }
        for (std::size_t k = static_cast<std::size_t>(expected); k < block.size(); ++k) {
            EXPECT_TRUE(samePattern(block[k].first.x)) << "edge " << k << " was written";
        }
        EXPECT_EQ(mesh.calls(), calls);
    }
}

// The ends alone, against the whole records: the same calls in the same order, the same
// positions, and nothing written past the capacity.
TEST(GatherSelectedEdgeEnds, ReadsAsTheWholeRecordsDoAndFillsNoMoreThanTheCapacity) {
    for (const int capacity : {0, 1, 3, 4, 6}) {
        SCOPED_TRACE(::testing::Message() << "capacity " << capacity);
        Mesh whole;
        std::vector<SelectedEdge> records(static_cast<std::size_t>(capacity));
        // The whole-record gather is the reference here, so this test leans on the one above. At
        // capacity 0 the vector is empty and its data() may be null, so nothing may be written
        // through it.
        const int expected = gatherSelectedEdges(whole.table(), records.data(), capacity);
        Mesh mesh;
        std::vector<EdgeEnds> block(static_cast<std::size_t>(capacity) + kGuard,
                                    EdgeEnds{{kPattern, kPattern, kPattern}, {kPattern, kPattern, kPattern}});
        ASSERT_EQ(gatherSelectedEdgeEnds(mesh.table(), block.data(), capacity), expected);
        EXPECT_EQ(mesh.calls(), whole.calls());
        for (int k = 0; k < expected; ++k) {
            const EdgeEnds &ends = block[static_cast<std::size_t>(k)];
            const SelectedEdge &edge = records[static_cast<std::size_t>(k)];
            expectPosition(edge.first, {ends.first[0], ends.first[1], ends.first[2]});
            expectPosition(edge.second, {ends.second[0], ends.second[1], ends.second[2]});
        }
        for (std::size_t k = static_cast<std::size_t>(expected); k < block.size(); ++k) {
            // Looks at the first and the last of the six coordinates, so a write at either end of
            // the record is seen.
            EXPECT_TRUE(samePattern(block[k].first[0]) && samePattern(block[k].second[2]))
                << "edge " << k << " was written";
        }
    }
}

// A host that writes no position leaves each end at the origin, not at what the memory held.
TEST(GatherSelectedEdgeEnds, AnEndTheHostDoesNotWriteIsTheOrigin) {
    Mesh mesh;
    mesh.forgetPositions();
    const EdgeEnds patterned{{kPattern, kPattern, kPattern}, {kPattern, kPattern, kPattern}};
    // Exactly as many records as the mesh has edges, with no guards, so every one must be filled
    // and none may keep the pattern.
    std::vector<EdgeEnds> block(4, patterned);
    ASSERT_EQ(gatherSelectedEdgeEnds(mesh.table(), block.data(), 4), 4);
    for (const EdgeEnds &ends : block) {
        for (const double coordinate :
             {ends.first[0], ends.first[1], ends.first[2], ends.second[0], ends.second[1], ends.second[2]}) {
            // Compared as bits, so only positive zero passes; a negative zero would equal 0.0 as a
            // double.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(coordinate), 0u);
        }
    }
}

TEST(GatherSelectedEdgeIds, FillsNoMoreThanTheCapacityWithNoCallForEachEdge) {
    const auto sentinel = reinterpret_cast<QbEdgeId>(std::uintptr_t{0xDEAD});
    for (const int capacity : {0, 1, 3, 4, 6}) {
        SCOPED_TRACE(::testing::Message() << "capacity " << capacity);
        Mesh mesh;
        std::vector<QbEdgeId> block(static_cast<std::size_t>(capacity) + kGuard, sentinel);
        const int filled = gatherSelectedEdgeIds(mesh.table(), block.data(), capacity);
        const int expected = std::min(capacity, 4);
        ASSERT_EQ(filled, expected);
        for (int k = 0; k < expected; ++k) {
            EXPECT_EQ(block[static_cast<std::size_t>(k)], idOf<QbEdgeId>(k));
        }
        for (std::size_t k = static_cast<std::size_t>(expected); k < block.size(); ++k) {
            EXPECT_EQ(block[k], sentinel) << "identifier " << k << " was written";
        }
        // No edgeStartPoint or edgeEndPoint entry may appear: the identifiers come from the scan
        // alone.
        EXPECT_EQ(mesh.calls(), std::vector<std::string>{"scanSelectedEdges"});
    }
}

bool isCurve(std::uint32_t type) { return type == QB_POLYGON_CURVE; }
bool isFace(std::uint32_t type) { return type == QB_POLYGON_FACE; }
// No polygon of the mesh has this type, so it drives the search to the end without a match.
bool isBone(std::uint32_t type) { return type == QB_POLYGON_BONE; }

// The unselected face (polygon 1) is never found, and the scan stops at what is.
TEST(FindSelectedPolygon, FindsTheFirstSelectedOneAcceptedAndStopsThere) {
    // The logs differ by build. At 998 only selected polygons arrive, and each one's type takes a
    // call. At 997 the unselected polygon 1 is delivered as well, but the record already holds the
    // type, so there is no polygonType call. A search for a curve ends at polygon 2 in both,
    // leaving polygon 3 unvisited.
    const struct {
        unsigned build;
        bool (*accepts)(std::uint32_t);
        int found;  // -1: none
        std::vector<std::string> calls;
    } rows[] = {
        {998, isCurve, 2, {"scanSelectedPolygons", "polygonType:0", "polygonType:2"}},
        {998, isFace, 3, {"scanSelectedPolygons", "polygonType:0", "polygonType:2", "polygonType:3"}},
        {998, isBone, -1, {"scanSelectedPolygons", "polygonType:0", "polygonType:2", "polygonType:3"}},
        {997, isCurve, 2, {"polyScan", "polygonRecord:0", "polygonRecord:1", "polygonRecord:2"}},
        {997, isFace, 3, {"polyScan", "polygonRecord:0", "polygonRecord:1", "polygonRecord:2", "polygonRecord:3"}},
        {997, isBone, -1, {"polyScan", "polygonRecord:0", "polygonRecord:1", "polygonRecord:2", "polygonRecord:3"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << "build " << row.build << ", found " << row.found);
        Mesh mesh;
        const FoundPolygon found = findSelectedPolygon(mesh.table(), row.build, row.accepts);
        if (row.found < 0) {
            // With nothing found only the null identifier is checked; the type is left open.
            EXPECT_EQ(found.id, nullptr);
        } else {
            EXPECT_EQ(found.id, idOf<QbPolygonId>(row.found));
            EXPECT_EQ(found.type, Mesh::kPolygonTypes[row.found]);
        }
        EXPECT_EQ(mesh.calls(), row.calls);
    }
}

TEST(ReadPointPosition, AsksThePointOrReadsItsRecordByTheBuild) {
    Mesh mesh;
    // The newer build is read first because the log below is compared in order. Point 5 is not in
    // the selection, so the read cannot depend on its being selected.
    const Vector3d newer = readPointPosition(mesh.table(), 998, idOf<QbPointId>(5));
    const Vector3d legacy = readPointPosition(mesh.table(), 997, idOf<QbPointId>(5));
    for (const Vector3d &p : {newer, legacy}) {
        EXPECT_EQ(p.x, mesh.point(5).x);
        EXPECT_EQ(p.y, mesh.point(5).y);
        EXPECT_EQ(p.z, mesh.point(5).z);
    }
    EXPECT_EQ(mesh.calls(), (std::vector<std::string>{"pointPosition:5", "pointInfo:5"}));
}

}  // namespace
}  // namespace quorbel
