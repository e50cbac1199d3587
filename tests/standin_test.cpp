// The stand-in host's own behaviour that the module tests rely on.
#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "command_fixture.h"
#include "standin/host.h"
#include "standin/mesh.h"

namespace quorbel {
namespace {

using standin::Host;
using standin::Mesh;

// Selecting a point again neither repeats it nor moves it: the calls 2, 0, 2, 3 leave the list 2,
// 0, 3. The list and each point's flag record the same fact, so both are checked after selecting
// and again after deselectAll.
TEST(StandinMesh, SelectionKeepsTheOrderOfFirstSelection) {
    Mesh mesh;
    for (int i = 0; i < 4; ++i) {
        mesh.addPoint({static_cast<double>(i), 0, 0});
    }
    mesh.selectPoint(2);
    mesh.selectPoint(0);
    mesh.selectPoint(2);
    mesh.selectPoint(3);
    EXPECT_EQ(mesh.pointSelection(), (std::vector<int>{2, 0, 3}));
    EXPECT_TRUE(mesh.points()[2].selected);
    EXPECT_FALSE(mesh.points()[1].selected);
    mesh.deselectAll();
    EXPECT_TRUE(mesh.pointSelection().empty());
    EXPECT_FALSE(mesh.points()[2].selected);
}

TEST(StandinMesh, RejectsIndicesOutOfRange) {
    Mesh mesh;
    mesh.addPoint({0, 0, 0});
    // With one point the valid index is 0, so 1 is the first past the end. The next two lines put
    // a bad index after a good one, once too large and once negative, so every index of a call has
    // to be checked, not just the first.
    EXPECT_THROW(mesh.selectPoint(1), std::out_of_range);
    EXPECT_THROW(mesh.addEdge(0, 5), std::out_of_range);
    EXPECT_THROW(mesh.addPolygon(QB_POLYGON_FACE, {0, -1}), std::out_of_range);
}

TEST(StandinHost, ProductWordCarriesTheBuildInItsBitsOnly) {
    Host host;
    // 997 and 998 differ by one, and 4095 sets all of the twelve lowest bits, so a mask or shift
    // that loses a bit at either end gives back another build.
    for (unsigned build : {0u, 997u, 998u, 4095u}) {
        host.setBuild(build);
        EXPECT_EQ((host.productInfoWord() & QB_PRODUCT_BUILD_MASK) >> QB_PRODUCT_BUILD_SHIFT, build);
        // Other bits are set, so a module that does not mask reads a wrong build.
        EXPECT_NE(host.productInfoWord() >> 16, 0u);
    }
}

TEST(StandinHost, IdentifiersAreTaggedByKindAndNeverNull) {
    // Index 0 is the edge case: a plain cast of it to a pointer would be null.
    EXPECT_NE(standin::pointId(0), nullptr);
    EXPECT_NE(reinterpret_cast<void *>(standin::pointId(3)), reinterpret_cast<void *>(standin::edgeId(3)));
    EXPECT_NE(reinterpret_cast<void *>(standin::pointId(3)), reinterpret_cast<void *>(standin::polygonId(3)));
}

TEST(StandinHost, UnknownCommandIsAnError) {
    const standin::LoadedModule module(testing::builtModulePath());
    Host host;
    // The module is loaded outside the expectation, so a failed load cannot pass for the exception
    // wanted here.
    EXPECT_THROW(host.run(module, "NoSuchCommand"), std::invalid_argument);
}

// A discarded edit leaves the mesh as it was; a kept one applies the moves on done.
TEST(StandinHost, AppliesMovesOnlyWhenTheEditIsKept) {
    const standin::LoadedModule module(testing::builtModulePath());
    Host host;
    for (int i = 0; i < 5; ++i) {
        host.mesh().selectPoint(host.mesh().addPoint({static_cast<double>(i), 0, 0}));
    }
    // Point 4 leaves the line of the other four, so that a move of it shows. It must still be at
    // (4, 4, 4) after the first run and at x = 1.5, the middle of the others' 0 to 3, after the
    // second.
    host.mesh().setPosition(4, {4, 4, 4});
    host.setReportedCount(standin::ElementKind::Point, 4);  // below the minimum: discarded
    host.run(module, "MovPntCrvInterpPos");
    EXPECT_EQ(host.mesh().points()[4].position, (standin::Position{4, 4, 4}));

    host.setReportedCount(standin::ElementKind::Point, std::nullopt);
    host.run(module, "MovPntCrvInterpPos");
    // Exactly one code is expected after two runs on the same host, so nothing of the first run
    // may remain in the list.
    EXPECT_EQ(host.doneCodes(), std::vector<int>{QB_DONE_KEEP});
    EXPECT_EQ(host.mesh().points()[4].position, (standin::Position{1.5, 0, 0}));
    EXPECT_TRUE(host.faults().empty());
}

// Two hosts given the same mesh, one as its own and one as served arrays; each row runs
// a command on both, with and without the call record.
struct ServedMesh {
    std::vector<standin::Position> points;
    std::vector<int> polygonPoints;
    // Has one entry more than there are polygons: polygon i owns polygonPoints from
    // polygonStarts[i] up to but not including polygonStarts[i + 1]. In square() the starts 0, 4,
    // 7 give polygon 0 the points 0, 1, 2, 3 and polygon 1 the points 3, 2, 4.
    std::vector<std::uint32_t> polygonStarts;
    std::vector<std::uint32_t> polygonTypes;
    std::vector<std::uint32_t> polygonFlags;
    std::vector<int> pointSelection;
    std::vector<int> polygonSelection;
    // Pairs of point indices. An edge listed here is also a selected one, since copyInto selects
    // each edge as it adds it.
    std::vector<std::pair<int, int>> edges;

    // Starts, types and flags have the same vector type, so only their place in the braces tells
    // them apart; the compiler would not notice a swap.
    standin::MeshView view() const {
        return {points,       polygonPoints,  polygonStarts,    polygonTypes,
                polygonFlags, pointSelection, polygonSelection, edges};
    }
    // Points go in first, because the mesh refuses a polygon, an edge or a selection that names a
    // point it does not have. Selections are made in array order, since the mesh keeps the order
    // of first selection.
    void copyInto(Mesh &mesh) const {
        for (const standin::Position &p : points) {
            mesh.addPoint(p);
        }
        for (std::size_t i = 0; i < polygonTypes.size(); ++i) {
            mesh.addPolygon(polygonTypes[i],
                            std::vector<int>(polygonPoints.begin() + polygonStarts[i],
                                             polygonPoints.begin() + polygonStarts[i + 1]),
                            polygonFlags[i]);
        }
        for (const int point : pointSelection) {
            mesh.selectPoint(point);
        }
        for (const int polygon : polygonSelection) {
            mesh.selectPolygon(polygon);
        }
        for (const auto &[a, b] : edges) {
            mesh.selectEdge(mesh.addEdge(a, b));
        }
    }
};

// Selects nothing, so that each row can add its own selection. Point 4 lies above the square and
// belongs to the curve alone.
ServedMesh square() {
    ServedMesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}};
    mesh.polygonPoints = {0, 1, 2, 3, 3, 2, 4};
    mesh.polygonStarts = {0, 4, 7};
    mesh.polygonTypes = {QB_POLYGON_FACE, QB_POLYGON_CURVE};
    mesh.polygonFlags = {0, QB_FLAG_CURVE_START_CONTROL};
    return mesh;
}

TEST(StandinHost, ServesArraysAsItServesItsOwnMesh) {
    const standin::LoadedModule module(testing::builtModulePath());
    struct Row {
        const char *name;
        const char *command;
        int mode;
        void (*select)(ServedMesh &);
    };
    const Row rows[] = {
        {"points moved", "SetQuorbel", QB_MODE_POINTS,
         [](ServedMesh &m) {
             m.pointSelection = {4, 1, 0, 2};
         }},
        {"a path", "GetLength", QB_MODE_POINTS,
         [](ServedMesh &m) {
             m.pointSelection = {0, 2, 4};
         }},
        {"edges", "GetLength", QB_MODE_EDGES,
         [](ServedMesh &m) {
             m.edges = {{1, 0}, {2, 3}, {3, 4}};
         }},
        {"a polygon's perimeter", "GetLength", QB_MODE_POLYGONS, [](ServedMesh &m) { m.polygonSelection = {0}; }},
        {"a curve", "GetLength", QB_MODE_POLYGONS, [](ServedMesh &m) { m.polygonSelection = {1}; }},
    };
    for (const Row &row : rows) {
        for (const bool record : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (record ? ", every call recorded" : ", calls not recorded"));
            ServedMesh mesh = square();
            row.select(mesh);
            Host own;
            mesh.copyInto(own.mesh());
            Host served;
            // The mesh is declared before both hosts and so outlives them, which keeps the arrays
            // in place for as long as they are served.
            served.serve(mesh.view());
            served.setRecordCalls(record);
            for (Host *host : {&own, &served}) {
                host->setSelectionMode(row.mode);
                host->run(module, row.command);
                EXPECT_TRUE(host->faults().empty());
            }
            // The loop below indexes both lists by the size of one, so unequal sizes have to end
            // the test here.
            ASSERT_EQ(served.messages().size(), own.messages().size());
            for (std::size_t i = 0; i < own.messages().size(); ++i) {
                EXPECT_EQ(served.messages()[i].first, own.messages()[i].first);
                EXPECT_EQ(served.messages()[i].second, own.messages()[i].second);
            }
            EXPECT_EQ(served.doneCodes(), own.doneCodes());
            const std::vector<standin::Move> ownMoves = own.moves();
            const std::vector<standin::Move> servedMoves = served.takeMoves();
            ASSERT_EQ(servedMoves.size(), ownMoves.size());
            for (std::size_t i = 0; i < ownMoves.size(); ++i) {
                EXPECT_EQ(servedMoves[i].point, ownMoves[i].point);
                EXPECT_EQ(servedMoves[i].position, ownMoves[i].position);
            }
            // Messages, done codes and moves were compared above in both settings, so turning the
            // record off may empty the calls but change no result.
            EXPECT_EQ(served.calls().empty(), !record);
            if (record) {
                EXPECT_EQ(served.ops(), own.ops());
            }
            // The served arrays are the caller's: a kept move does not change them.
            EXPECT_EQ(mesh.points, square().points);
        }
    }
}

TEST(StandinHost, RefusesToServeAnIndexOutOfRangeOrSelectedTwice) {
    // Each row spoils one thing in a valid square(), where 5 is the first bad point, 2 the first
    // bad polygon and 7 the only right end for the starts. In the last row the starts become 0, 8,
    // 7: the end is still right, so the entries between must be checked too.
    const std::vector<std::pair<const char *, void (*)(ServedMesh &)>> rows = {
        {"a polygon point past the points", [](ServedMesh &m) { m.polygonPoints[6] = 5; }},
        {"a selected point past the points",
         [](ServedMesh &m) {
             m.pointSelection = {0, 5};
         }},
        {"a selected polygon past the polygons", [](ServedMesh &m) { m.polygonSelection = {2}; }},
        {"an edge to no point",
         [](ServedMesh &m) {
             m.edges = {{0, -1}};
         }},
        {"a point selected twice",
         [](ServedMesh &m) {
             m.pointSelection = {1, 2, 1};
         }},
        {"starts that do not end at the points' end", [](ServedMesh &m) { m.polygonStarts[2] = 6; }},
        {"starts that run backwards", [](ServedMesh &m) { m.polygonStarts[1] = 8; }},
    };
    for (const auto &[name, spoil] : rows) {
        SCOPED_TRACE(name);
        ServedMesh mesh = square();
        spoil(mesh);
        Host host;
        EXPECT_ANY_THROW(host.serve(mesh.view()));
    }
}

}  // namespace
}  // namespace quorbel
