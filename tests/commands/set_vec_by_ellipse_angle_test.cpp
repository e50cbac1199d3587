// SetVecByEllipseAngle end to end through the loaded module, its panel played by a script.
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

class SetVecByEllipseAngle : public testing::CommandTest {
  protected:
    int run(std::string_view script) { return CommandTest::run("SetVecByEllipseAngle", script); }

    // P1 at the origin, P2 one along x, P0 two along y: U = (0, 1, 0) with Ru = 2,
    // V = (1, 0, 0) with Rv = 1.
    void selectEllipse(int further) {
        selectPoints({{0, 2, 0}, {0, 0, 0}, {1, 0, 0}});
        for (int i = 0; i < further; ++i) {
            selectPoints({{5.0 + i, 5, 5}});
        }
    }

    // The ellipse point at polar angle phi from U toward V.
    static Position onEllipse(double phi) {
        const double t = std::tan(phi);
        const double d = std::sqrt(4 * t * t + 1);
        return {2 * t / d, 2 / d, 0};
    }
};

TEST_F(SetVecByEllipseAngle, PanelIsLaidOutAsDesigned) {
    selectEllipse(1);
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    ASSERT_EQ(panel().controls.size(), 9u);
    const standin::ControlRecord &angle = *panel().controls[0];
    EXPECT_EQ(angle.typeName, "AngleControl");
    EXPECT_EQ(angle.label, "rot");
    EXPECT_EQ(angle.angleMaximum, 360);
    EXPECT_FALSE(angle.left.has_value());
    EXPECT_EQ(angle.number, 0.7853981633974483);  // the remembered 45 degrees, at first
    const char *labels[] = {"15", "22", "30", "45", "60", "67", "75", "var"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(labels[i]);
        const standin::ControlRecord &button = *panel().controls[static_cast<std::size_t>(i) + 1];
        EXPECT_EQ(button.label, labels[i]);
        EXPECT_EQ(button.typeName, "ButtonControl");
        EXPECT_EQ(button.buttonWidth, 24);
        EXPECT_EQ(button.left, 10 + 20 * i);
        EXPECT_EQ(button.top, 24);
        EXPECT_NE(button.event, nullptr);
        EXPECT_NE(button.userData, nullptr);
    }
}

TEST_F(SetVecByEllipseAngle, OnePointAtFortyFiveDegrees) {
    selectEllipse(1);
    ASSERT_EQ(run(""), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 1u);
    EXPECT_EQ(host_.moves()[0].point, 3);
    testing::expectNear(host_.moves()[0].position, {2 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0});
    expectOneMessage(Op::Info, "U:4, V:1, Angle 45");
    // Shown after the edit is ended.
    EXPECT_EQ(host_.ops().back(), Op::Info);
}

TEST_F(SetVecByEllipseAngle, VarDividesTheQuarterEvenlyFromTheLastPointBack) {
    selectEllipse(2);  // c = 5: var is 30 degrees
    ASSERT_EQ(run("press:var"), QB_RESULT_OK);
    ASSERT_EQ(host_.moves().size(), 2u);
    EXPECT_EQ(host_.moves()[0].point, 4);  // the last selected, at one step
    testing::expectNear(host_.moves()[0].position, onEllipse(30 * kDegree));
    EXPECT_NEAR(host_.moves()[0].position[0], 0.756, 5e-4);
    EXPECT_NEAR(host_.moves()[0].position[1], 1.309, 5e-4);
    EXPECT_EQ(host_.moves()[1].point, 3);
    testing::expectNear(host_.moves()[1].position, onEllipse(60 * kDegree));
    expectOneMessage(Op::Info, "U:4, V:1, Angle 30");
}

TEST_F(SetVecByEllipseAngle, PresetsByButtonAndKey) {
    selectEllipse(1);
    const double presets[] = {15, 22.5, 30, 45, 60, 67.5, 75};
    const char *labels[] = {"15", "22", "30", "45", "60", "67", "75"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(labels[i]);
        ASSERT_EQ(run(std::string("press:") + labels[i] + ";cancel"), QB_RESULT_OK);
        EXPECT_NEAR(control("rot").number, presets[i] * kDegree, 1e-15);
        ASSERT_EQ(run("key:" + std::string(1, static_cast<char>('1' + i)) + ";cancel"), QB_RESULT_OK);
        EXPECT_NEAR(control("rot").number, presets[i] * kDegree, 1e-15);
        EXPECT_EQ(panel().keys[0].second, 1);
    }
}

// The Tab test reads the angle through an integer record. The stand-in panel system
// answers that as a C conversion of the value the field holds (radians) would: so Tab
// gives the focus for angles under one radian, about 57 degrees, and not above.
TEST_F(SetVecByEllipseAngle, TabActivatesTheFieldWhenItsValueReadsZeroAsAnInteger) {
    selectEllipse(1);
    ASSERT_EQ(run("key:4;key:Tab;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("rot").activations, 1);
    ASSERT_EQ(run("key:5;key:Tab;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("rot").activations, 0);
    EXPECT_EQ(panel().keys[1].second, 1);
}

TEST_F(SetVecByEllipseAngle, AngleEdgeCases) {
    const struct {
        const char *name;
        double degrees;
        Position to;
    } rows[] = {
        {"zero: onto the across axis", 0, {0, 2, 0}},
        // tan gives the reflection through P1 of where the 135-degree ray meets it.
        {"135 degrees", 135, {-2 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        selectEllipse(1);
        ASSERT_EQ(run("set:rot=" + std::to_string(row.degrees)), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), 1u);
        testing::expectNear(host_.moves()[0].position, row.to);
    }
}

TEST_F(SetVecByEllipseAngle, AcrossAxisIsTheSquarePartOfTheFirstPoint) {
    selectPoints({{1, 2, 0}, {0, 0, 0}, {1, 0, 0}, {7, 7, 7}});
    ASSERT_EQ(run("key:4"), QB_RESULT_OK);
    ASSERT_EQ(host_.messages().size(), 1u);
    EXPECT_EQ(host_.messages()[0].first, "U:5, V:1, Angle 45");
}

TEST_F(SetVecByEllipseAngle, RefusesWhereThereIsNoEllipse) {
    const struct {
        const char *name;
        Position p0, p1, p2;
    } rows[] = {
        {"collinear", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        {"first point on the centre", {1, 1, 1}, {1, 1, 1}, {2, 1, 1}},
        {"third point on the centre", {1, 2, 1}, {1, 1, 1}, {1, 1, 1}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        selectPoints({row.p0, row.p1, row.p2, {3, 3, 3}});
        ASSERT_EQ(run(""), QB_RESULT_OK);
        EXPECT_TRUE(host_.moves().empty());
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        expectOneMessage(Op::Info, "no ellipse");
    }
}

TEST_F(SetVecByEllipseAngle, RemembersTheAcceptedAngleOnly) {
    selectEllipse(1);
    ASSERT_EQ(run("key:1"), QB_RESULT_OK);
    ASSERT_EQ(run("key:7;cancel"), QB_RESULT_OK);
    EXPECT_TRUE(host_.moves().empty());
    EXPECT_TRUE(host_.messages().empty());
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_NEAR(control("rot").number, 15 * kDegree, 1e-15);

    reloadModule();
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("rot").number, 0.7853981633974483);
}

TEST_F(SetVecByEllipseAngle, TooFewPointsOpenNoPanel) {
    selectPoints({{0, 2, 0}, {0, 0, 0}, {1, 0, 0}});
    ASSERT_EQ(run(""), QB_RESULT_OK);
    expectOneMessage(Op::Info, "need 4 or more");
    EXPECT_TRUE(host_.panels().empty());
}

}  // namespace
}  // namespace quorbel
