// The stand-in host's own behaviour that the module tests rely on.
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include "command_fixture.h"
#include "standin/host.h"
#include "standin/mesh.h"

namespace quorbel {
namespace {

using standin::Host;
using standin::Mesh;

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
    EXPECT_THROW(mesh.selectPoint(1), std::out_of_range);
    EXPECT_THROW(mesh.addEdge(0, 5), std::out_of_range);
    EXPECT_THROW(mesh.addPolygon(QB_POLYGON_FACE, {0, -1}), std::out_of_range);
}

TEST(StandinHost, ProductWordCarriesTheBuildInItsBitsOnly) {
    Host host;
    for (unsigned build : {0u, 997u, 998u, 4095u}) {
        host.setBuild(build);
        EXPECT_EQ((host.productInfoWord() & QB_PRODUCT_BUILD_MASK) >> QB_PRODUCT_BUILD_SHIFT, build);
        // Other bits are set, so a module that does not mask reads a wrong build.
        EXPECT_NE(host.productInfoWord() >> 16, 0u);
    }
}

TEST(StandinHost, IdentifiersAreTaggedByKindAndNeverNull) {
    EXPECT_NE(standin::pointId(0), nullptr);
    EXPECT_NE(reinterpret_cast<void *>(standin::pointId(3)), reinterpret_cast<void *>(standin::edgeId(3)));
    EXPECT_NE(reinterpret_cast<void *>(standin::pointId(3)), reinterpret_cast<void *>(standin::polygonId(3)));
}

TEST(StandinHost, UnknownCommandIsAnError) {
    const standin::LoadedModule module(testing::builtModulePath());
    Host host;
    EXPECT_THROW(host.run(module, "NoSuchCommand"), std::invalid_argument);
}

// A discarded edit leaves the mesh as it was; a kept one applies the moves on done.
TEST(StandinHost, AppliesMovesOnlyWhenTheEditIsKept) {
    const standin::LoadedModule module(testing::builtModulePath());
    Host host;
    for (int i = 0; i < 5; ++i) {
        host.mesh().selectPoint(host.mesh().addPoint({static_cast<double>(i), 0, 0}));
    }
    host.mesh().setPosition(4, {4, 4, 4});
    host.setReportedCount(standin::ElementKind::Point, 4);  // below the minimum: discarded
    host.run(module, "MovPntCrvInterpPos");
    EXPECT_EQ(host.mesh().points()[4].position, (standin::Position{4, 4, 4}));

    host.setReportedCount(standin::ElementKind::Point, std::nullopt);
    host.run(module, "MovPntCrvInterpPos");
    EXPECT_EQ(host.doneCodes(), std::vector<int>{QB_DONE_KEEP});
    EXPECT_EQ(host.mesh().points()[4].position, (standin::Position{1.5, 0, 0}));
    EXPECT_TRUE(host.faults().empty());
}

}  // namespace
}  // namespace quorbel
