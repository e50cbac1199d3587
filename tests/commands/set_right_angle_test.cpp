// SetRightAngle end to end through the loaded module, its panel played by a script.
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

#include "tests/command_fixture.h"

namespace quorbel {
namespace {

using standin::Op;
using standin::Position;

constexpr double kDegree = std::numbers::pi / 180;

class SetRightAngle : public testing::CommandTest {
  protected:
    int run(std::string_view script) { return CommandTest::run("SetRightAngle", script); }
};

TEST_F(SetRightAngle, PanelIsLaidOutAsDesigned) {
    selectPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    ASSERT_EQ(panel().controls.size(), 2u);
    const standin::ControlRecord &modes = *panel().controls[0];
    const standin::ControlRecord &angle = *panel().controls[1];
    EXPECT_EQ(modes.typeName, "ChoiceControl");
    EXPECT_EQ(modes.label, "");
    EXPECT_EQ(modes.items,
              (std::vector<std::string>{"nearCB", "keepCB", "extCA", "extBA", "crosNB", "flatN-", "rotCB"}));
    EXPECT_EQ(angle.typeName, "AngleControl");
    EXPECT_EQ(angle.label, "rot");
    EXPECT_EQ(angle.angleMinimum, 0);
    EXPECT_EQ(angle.angleMaximum, 360);
    // Neither has a position, a size, user data or an event of its own.
    for (const standin::ControlRecord *c : {&modes, &angle}) {
        EXPECT_FALSE(c->left || c->top || c->width);
        EXPECT_EQ(c->event, nullptr);
        EXPECT_EQ(c->userData, nullptr);
    }
    EXPECT_EQ(modes.integer, 0);
    EXPECT_EQ(angle.number, 0.0);
}

TEST_F(SetRightAngle, Keys) {
    selectPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    for (int mode = 0; mode < 7; ++mode) {
        const std::string key(1, static_cast<char>('1' + mode));
        SCOPED_TRACE(key);
        ASSERT_EQ(run("key:" + key + ";cancel"), QB_RESULT_OK);
        EXPECT_EQ(control("#1").integer, mode);
    }
    // Tab sends the focus to the angle only with "nearCB".
    ASSERT_EQ(run("key:7;key:Tab;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("rot").activations, 0);
    EXPECT_EQ(panel().keys[1].second, 1);
    ASSERT_EQ(run("key:1;key:Tab;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("rot").activations, 1);
}

// One triple per row, moved by the mode; the expected corner follows from the mode's
// construction, worked out by hand.
TEST_F(SetRightAngle, TripleModesSquareTheCorner) {
    const double r = std::sqrt(2.0);
    const struct {
        const char *mode;
        Position a, b, c;
        int moved;  // 1 for B, 2 for C
        Position to;
    } rows[] = {
        // C moves parallel to AB onto the perpendicular through B.
        {"nearCB", {0, 0, 0}, {2, 0, 0}, {3, 1, 0}, 2, {2, 1, 0}},
        // C swings about B, keeping |BC| = sqrt 2.
        {"keepCB", {0, 0, 0}, {2, 0, 0}, {3, 1, 0}, 2, {2, r, 0}},
        // C slides along AC until the angle at B is right: AC is the diagonal y = x.
        {"extCA", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, 2, {2, 2, 0}},
        // B slides along AB to the foot of the perpendicular from C.
        {"extBA", {0, 0, 0}, {2, 0, 0}, {3, 1, 0}, 1, {3, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mode);
        host_.mesh() = {};
        selectPoints({row.a, row.b, row.c, {9, 9, 9}});  // the fourth point is no triple's
        ASSERT_EQ(run(std::string("set:#1=") + row.mode), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), 1u);
        EXPECT_EQ(host_.moves()[0].point, row.moved);
        testing::expectNear(host_.moves()[0].position, row.to);
        EXPECT_TRUE(host_.messages().empty());
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
    }
}

TEST_F(SetRightAngle, EveryTripleIsSquaredInOrder) {
    selectPoints({{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {0, 0, 5}, {0, 0, 7}, {1, 0, 8}, {4, 4, 4}});
    ASSERT_EQ(run("key:1"), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 2u);
    EXPECT_EQ(host_.moves()[0].point, 2);
    EXPECT_EQ(host_.moves()[1].point, 5);
    testing::expectNear(host_.moves()[1].position, {1, 0, 7});
}

TEST_F(SetRightAngle, CornerModesAlignLaterPointsWithTheFirstCorner) {
    // The first corner lies in the plane z = 1 with B at (1, 1, 1).
    const Position corner[] = {{3, 1, 1}, {1, 1, 1}, {1, 4, 1}};
    const struct {
        const char *mode;
        Position p, to;
    } rows[] = {
        {"crosNB", {5, 6, 9}, {1, 1, 9}},  // onto the normal line through B
        {"flatN-", {5, 6, 9}, {5, 6, 1}},  // into the plane
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mode);
        host_.mesh() = {};
        selectPoints({corner[0], corner[1], corner[2], row.p, row.p});
        ASSERT_EQ(run(std::string("set:#1=") + row.mode), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), 2u);
        EXPECT_EQ(host_.moves()[0].point, 3);
        EXPECT_EQ(host_.moves()[1].point, 4);
        testing::expectNear(host_.moves()[0].position, row.to);
    }
}

TEST_F(SetRightAngle, CornerModesNeedAFourthPointButRememberTheChoice) {
    selectPoints({{3, 1, 1}, {1, 1, 1}, {1, 4, 1}});
    ASSERT_EQ(run("key:5;set:rot=12"), QB_RESULT_OK);
    expectOneMessage(Op::Info, "need 4 or more");
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("#1").integer, 4);
    EXPECT_NEAR(control("rot").number, -12 * kDegree, 1e-15);
}

// Counted four but delivered only the corner: the corner modes refuse it as they refuse a
// selection of three, once the scan is done; the triple modes square it.
TEST_F(SetRightAngle, CornerModesRefuseADeliveryOfOnlyTheCorner) {
    const struct {
        const char *script;
        const char *name;
        std::size_t moves;
    } rows[] = {{"key:5", "crosNB", 0}, {"key:6", "flatN-", 0}, {"key:1", "nearCB", 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        selectPoints({{3, 1, 1}, {1, 1, 1}, {1, 4, 1}});
        host_.setReportedCount(standin::ElementKind::Point, 4);
        ASSERT_EQ(run(row.script), QB_RESULT_OK);
        EXPECT_EQ(host_.moves().size(), row.moves);
        EXPECT_EQ(host_.count(Op::ScanSelectedPoints), 1);
        if (row.moves == 0) {
            expectOneMessage(Op::Info, "need 4 or more");
            EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
            EXPECT_EQ(host_.ops().back(), Op::Done);
        } else {
            EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
        }
    }
}

TEST_F(SetRightAngle, RotCBSwingsCToTheNegatedAngle) {
    // C on the near side of AB; an entry of 30 degrees puts it 30 degrees to the far side.
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 2, 0}});
    ASSERT_EQ(run("key:7;set:rot=30"), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 1u);
    testing::expectNear(host_.moves()[0].position, {2 * std::cos(30 * kDegree), -2 * std::sin(30 * kDegree), 0});
    expectOneMessage(Op::Info, "-30");
    // Shown before the edit is ended.
    const auto ops = host_.ops();
    EXPECT_EQ(ops[ops.size() - 2], Op::Info);
    EXPECT_EQ(ops.back(), Op::Done);

    // The field opens showing the negation, and accepting it unchanged flips phi back.
    host_.mesh().setPosition(2, {0, 2, 0});
    ASSERT_EQ(run(""), QB_RESULT_OK);
    EXPECT_NEAR(control("rot").number, -30 * kDegree, 1e-15);
    expectOneMessage(Op::Info, "30");
    testing::expectNear(host_.moves()[0].position, {2 * std::cos(30 * kDegree), 2 * std::sin(30 * kDegree), 0});
}

TEST_F(SetRightAngle, RotCBAtZeroLiesOnTheRayBAAndReadsMinusZero) {
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 3, 0}});
    ASSERT_EQ(run("key:7;set:rot=0"), QB_RESULT_OK);
    testing::expectNear(host_.moves()[0].position, {3, 0, 0});
    expectOneMessage(Op::Info, "-0");
}

TEST_F(SetRightAngle, DegenerateTriplesStayFinite) {
    const struct {
        const char *mode;
        Position a, b, c, to;
    } rows[] = {
        // AC perpendicular to AB: extCA has no finite answer, C stays where it is.
        {"extCA", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"extCA", {1, 1, 1}, {1, 1, 1}, {2, 3, 4}, {2, 3, 4}},  // A on B
        {"nearCB", {1, 1, 1}, {1, 1, 1}, {2, 3, 4}, {2, 3, 4}},
        {"keepCB", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {1, 0, 0}},  // C on the line AB goes onto B
        {"rotCB", {1, 1, 1}, {1, 1, 1}, {2, 3, 4}, {1, 1, 1}},   // A on B: C onto B
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.mode);
        host_.mesh() = {};
        selectPoints({row.a, row.b, row.c});
        ASSERT_EQ(run(std::string("set:#1=") + row.mode), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), 1u);
        testing::expectNear(host_.moves()[0].position, row.to);
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
    }
}

TEST_F(SetRightAngle, TooFewPointsOpenNoPanel) {
    selectPoints({{0, 0, 0}, {1, 0, 0}});
    ASSERT_EQ(run(""), QB_RESULT_OK);
    expectOneMessage(Op::Info, "need 3 or more");
    EXPECT_TRUE(host_.panels().empty());
}

TEST_F(SetRightAngle, SettingsResetWhenTheModuleIsLoadedAgain) {
    selectPoints({{1, 0, 0}, {0, 0, 0}, {0, 2, 0}});
    ASSERT_EQ(run("key:3;set:rot=45"), QB_RESULT_OK);
    reloadModule();
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("#1").integer, 0);
    EXPECT_EQ(control("rot").number, 0.0);
}

}  // namespace
}  // namespace quorbel
