// Gathering the selection through the loaded module: which scan each host build
// gets, the order the points arrive in, and hosts whose counts disagree with their scans.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "command_fixture.h"

namespace quorbel {
namespace {

using standin::ElementKind;
using standin::Op;
using standin::Position;
using standin::Service;

class Gathering : public testing::CommandTest {
  protected:
    // Points of a right angle at the origin with further points on the x-y plane,
    // interleaved in the mesh with unselected points, selected in mesh order.
    void selectWithUnselectedBetween(int selectedCount) {
        const Position base[] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < selectedCount; ++i) {
            host_.mesh().addPoint({-5.0 - i, 7, 3});
            const Position p = i < 3 ? base[i] : Position{1.0 + i, 0, 0};
            host_.mesh().selectPoint(host_.mesh().addPoint(p));
        }
    }
};

TEST_F(Gathering, HostBuildChoosesTheScan) {
    const struct {
        unsigned build;
        bool selectionScan;
    } rows[] = {{997, false}, {998, true}, {999, true}, {0, false}, {4095, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << "build " << row.build);
        host_.mesh() = {};
        selectWithUnselectedBetween(5);
        host_.setBuild(row.build);
        ASSERT_EQ(run("SetDivAngle"), QB_RESULT_OK);
        EXPECT_EQ(host_.count(Op::ScanSelectedPoints), row.selectionScan ? 1 : 0);
        EXPECT_EQ(host_.count(Op::PointScan), row.selectionScan ? 0 : 1);
        // The legacy scan's records carry the positions; the newer one asks for them.
        EXPECT_EQ(host_.count(Op::PointPosition), row.selectionScan ? 5 : 0);
        EXPECT_EQ(host_.moves().size(), 2u);
    }
}

TEST_F(Gathering, WithoutProductInfoTheLegacyScanIsUsed) {
    selectWithUnselectedBetween(5);
    host_.withdraw(Service::ProductInfo);
    ASSERT_EQ(run("SetDivAngle"), QB_RESULT_OK);
    EXPECT_EQ(host_.count(Op::PointScan), 1);
    EXPECT_EQ(host_.moves().size(), 2u);
}

TEST_F(Gathering, BothScansGiveTheSameResultForTheSameOrder) {
    std::vector<std::vector<standin::Move>> results;
    for (const char *command : {"SetDivAngle", "MovPntCrvInterpPos"}) {
        for (unsigned build : {997u, 998u}) {
            SCOPED_TRACE(::testing::Message() << command << " build " << build);
            host_.mesh() = {};
            selectWithUnselectedBetween(7);
            host_.setBuild(build);
            ASSERT_EQ(run(command), QB_RESULT_OK);
            results.push_back(host_.moves());
        }
    }
    for (std::size_t pair = 0; pair < results.size(); pair += 2) {
        const auto &legacy = results[pair];
        const auto &newer = results[pair + 1];
        ASSERT_EQ(legacy.size(), newer.size());
        for (std::size_t i = 0; i < legacy.size(); ++i) {
            EXPECT_EQ(legacy[i].point, newer[i].point);
            EXPECT_EQ(legacy[i].position, newer[i].position);  // bit for bit
        }
    }
}

// The newer scan follows the selection order; the legacy scan can only follow the mesh.
TEST_F(Gathering, SelectionOrderOnlyReachesTheNewerScan) {
    const Position positions[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {9, 9, 9}};
    for (const Position &p : positions) {
        host_.mesh().addPoint(p);
    }
    // Selected back to front: 4, 3, 2, 1, 0.
    for (int i = 4; i >= 0; --i) {
        host_.mesh().selectPoint(i);
    }

    host_.setBuild(998);
    ASSERT_EQ(run("MovPntCrvInterpPos"), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 1u);
    EXPECT_EQ(host_.moves()[0].point, 0);  // the fifth selected

    host_.mesh().setPosition(0, {0, 0, 0});
    host_.setBuild(997);
    ASSERT_EQ(run("MovPntCrvInterpPos"), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 1u);
    EXPECT_EQ(host_.moves()[0].point, 4);  // the fifth in mesh order
}

TEST_F(Gathering, IdentifierListFetchesOnlyTheControlPointsPositions) {
    for (unsigned build : {997u, 998u}) {
        SCOPED_TRACE(::testing::Message() << "build " << build);
        host_.mesh() = {};
        selectWithUnselectedBetween(8);
        host_.setBuild(build);
        ASSERT_EQ(run("MovPntCrvInterpPos"), QB_RESULT_OK);
        EXPECT_EQ(host_.count(Op::PointPosition), build >= 998 ? 4 : 0);
        EXPECT_EQ(host_.count(Op::PointInfo), build >= 998 ? 0 : 4);
        EXPECT_EQ(host_.moves().size(), 4u);
    }
}

// A host that counts more than its scan delivers: the commands work on what arrived.
TEST_F(Gathering, CountAboveDeliveryWorksOnTheGatheredPoints) {
    for (unsigned build : {997u, 998u}) {
        SCOPED_TRACE(::testing::Message() << "build " << build);
        host_.setBuild(build);

        host_.mesh() = {};
        selectWithUnselectedBetween(5);
        host_.setReportedCount(ElementKind::Point, 8);
        ASSERT_EQ(run("SetDivAngle"), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), 2u);
        // Five gathered: three equal parts of the right angle, the first at 30 degrees.
        const Position first = host_.moves()[0].position;
        EXPECT_NEAR(std::atan2(first[1], first[0]), std::acos(-1.0) / 6, 1e-12);
        ASSERT_EQ(host_.messages().size(), 1u);
        EXPECT_EQ(host_.messages()[0].first, "Rot -30, Axis 0/0/-1");

        host_.mesh() = {};
        for (int i = 0; i < 6; ++i) {
            host_.mesh().selectPoint(host_.mesh().addPoint({static_cast<double>(i), 0, 0}));
        }
        host_.setReportedCount(ElementKind::Point, 9);
        ASSERT_EQ(run("MovPntCrvInterpPos"), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), 2u);
        // Six gathered: the two moved points split the straight span 1..2 in thirds.
        testing::expectNear(host_.moves()[0].position, {1 + 1.0 / 3, 0, 0});
        testing::expectNear(host_.moves()[1].position, {1 + 2.0 / 3, 0, 0});
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
    }
}

// A host that counts fewer than its scan delivers: the extra points are ignored.
TEST_F(Gathering, DeliveryAboveCountIsIgnored) {
    for (unsigned build : {997u, 998u}) {
        SCOPED_TRACE(::testing::Message() << "build " << build);
        host_.setBuild(build);
        host_.mesh() = {};
        selectWithUnselectedBetween(7);
        host_.setReportedCount(ElementKind::Point, 5);
        ASSERT_EQ(run("SetDivAngle"), QB_RESULT_OK);
        EXPECT_EQ(host_.moves().size(), 2u);
        ASSERT_EQ(run("MovPntCrvInterpPos"), QB_RESULT_OK);
        EXPECT_EQ(host_.moves().size(), 1u);
    }
}

// A host that counts enough but delivers fewer than the minimum: each placing command
// refuses as a selection that small is refused, once the scan is done. The panel commands
// have opened their panel by then (SetQuorbel's shows the first pair's length of what
// arrived), and the refusal follows its closing.
TEST_F(Gathering, DeliveryBelowTheMinimumIsRefused) {
    enum class Panel { None, BeforeScan, AfterScan };
    const struct {
        const char *command;
        int minimum;
        const char *tooFew;  // null: refused silently
        Panel panel;
    } rows[] = {
        {"SetQuorbel", 2, "need 2 or more", Panel::AfterScan},
        {"SetRightAngle", 3, "need 3 or more", Panel::BeforeScan},
        {"SetVecByEllipseAngle", 4, "need 4 or more", Panel::BeforeScan},
        {"SetDivAngle", 4, "need 4 or more", Panel::None},
        {"MovPntCrvInterpPos", 5, nullptr, Panel::None},
    };
    for (const auto &row : rows) {
        for (unsigned build : {997u, 998u}) {
            SCOPED_TRACE(::testing::Message() << row.command << " build " << build);
            host_.mesh() = {};
            host_.setBuild(build);
            selectWithUnselectedBetween(row.minimum - 1);
            host_.setReportedCount(ElementKind::Point, row.minimum);
            ASSERT_EQ(run(row.command), QB_RESULT_OK);
            if (row.tooFew != nullptr) {
                ASSERT_EQ(host_.messages().size(), 1u);
                EXPECT_EQ(host_.messages()[0].service, Op::Info);
                EXPECT_EQ(host_.messages()[0].first, row.tooFew);
            } else {
                EXPECT_TRUE(host_.messages().empty());
            }
            EXPECT_TRUE(host_.moves().empty());
            EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
            EXPECT_EQ(host_.panels().size(), row.panel == Panel::None ? 0u : 1u);
            // Refused after the one scan, the message shown before the edit ends.
            const std::vector<Op> ops = host_.ops();
            const auto scan = std::find(ops.begin(), ops.end(), build >= 998 ? Op::ScanSelectedPoints : Op::PointScan);
            ASSERT_NE(scan, ops.end());
            EXPECT_EQ(host_.count(Op::ScanSelectedPoints) + host_.count(Op::PointScan), 1);
            EXPECT_EQ(ops.back(), Op::Done);
            if (row.tooFew != nullptr) {
                EXPECT_EQ(ops[ops.size() - 2], Op::Info);
            }
            const auto open = std::find(ops.begin(), ops.end(), Op::PanelOpen);
            if (row.panel == Panel::BeforeScan) {
                EXPECT_LT(open, scan);
            } else if (row.panel == Panel::AfterScan) {
                EXPECT_LT(scan, open);
                EXPECT_LT(open, ops.end() - 1);
            }
        }
    }
}

}  // namespace
}  // namespace quorbel
