// SetQuorbel end to end through the loaded module, its panel played by a script.
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "standin/system.h"
#include "tests/command_fixture.h"

namespace quorbel {
namespace {

using standin::Op;
using standin::Position;

// Checks the command that pairs the selected points and moves one point of each pair along their
// line until it lies at the panel's length from the other. Each test selects points, runs a script
// that plays the user, and then inspects the panel record, the moves, the messages or the
// clipboard. A script accepts the panel unless it ends in "cancel". The module keeps the accepted
// length and choice between runs, so the order of runs within a test matters until reloadModule
// drops them.
class SetQuorbel : public testing::CommandTest {
  protected:
    int run(std::string_view script) { return CommandTest::run("SetQuorbel", script); }

    // Points on the x axis at the given distances from the origin, plus an offset in y
    // for every point so no two pairs are alike.
    void selectLine(std::initializer_list<double> xs) {
        // The offset starts again at 0 on each call: {0, 1, 2} selects (0, 0, 0), (1, 0.5, 0) and
        // (2, 1, 0).
        double y = 0;
        for (double x : xs) {
            selectPoints({{x, y, 0}});
            y += 0.5;
        }
    }

    // Where `moved` lands at `length` from `anchor` on their line.
    static Position along(const Position &anchor, const Position &moved, double length) {
        const double d[3] = {moved[0] - anchor[0], moved[1] - anchor[1], moved[2] - anchor[2]};
        // Zero when both points coincide, which would make the result not a number, so callers
        // must not pass such a pair. A negative length lands on the far side of the anchor.
        const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return {anchor[0] + length * d[0] / norm, anchor[1] + length * d[1] / norm, anchor[2] + length * d[2] / norm};
    }

    Position at(int point) const { return host_.mesh().points()[static_cast<std::size_t>(point)].position; }
};

TEST_F(SetQuorbel, PanelIsLaidOutAsDesigned) {
    selectLine({0, 1, 2});
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    const standin::PanelRecord &built = panel();
    // Fatal, because the loop below indexes the controls by row.
    ASSERT_EQ(built.controls.size(), 10u);
    const struct {
        const char *label;
        const char *type;
        int left, top, width;
    } rows[] = {
        {"Length", "FloatControl", 10, 0, 140}, {"#2", "ChoiceControl", 4, 20, -1},
        {"sel", "ChoiceControl", 111, 20, -1},  {".5mm", "ButtonControl", 10, 40, -1},
        {"1mm", "ButtonControl", 50, 40, -1},   {"2mm", "ButtonControl", 90, 40, -1},
        {"5mm", "ButtonControl", 130, 40, -1},  {"10mm", "ButtonControl", 170, 40, -1},
        {"20mm", "ButtonControl", 210, 40, -1}, {"ToClipBoard", "ButtonControl", 160, 0, -1},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        const standin::ControlRecord &c = *built.controls[i];
        // The same record must be found by creation order and by name. The second control has an
        // empty label, so it is looked up by its place as "#2".
        EXPECT_EQ(&c, &control(rows[i].label));
        EXPECT_EQ(c.typeName, rows[i].type);
        EXPECT_EQ(c.left, rows[i].left);
        EXPECT_EQ(c.top, rows[i].top);
        // A width of -1 in the table means that the command must leave the width unset.
        if (rows[i].width >= 0) {
            EXPECT_EQ(c.width, rows[i].width);
        } else {
            EXPECT_FALSE(c.width.has_value());
        }
    }
    EXPECT_EQ(control("#2").label, "");
    EXPECT_EQ(control("#2").items, (std::vector<std::string>{"1stSet", "Recent"}));
    EXPECT_EQ(control("sel").items, (std::vector<std::string>{"1 : 2", "1:n/2", "circle"}));
    EXPECT_EQ(control("1mm").buttonWidth, 40);
    EXPECT_EQ(control("ToClipBoard").buttonWidth, 90);
    // The field and the pairing choice have no events; the others have.
    EXPECT_EQ(control("Length").event, nullptr);
    EXPECT_EQ(control("sel").event, nullptr);
    EXPECT_NE(control("#2").event, nullptr);
    EXPECT_NE(control("20mm").event, nullptr);
    EXPECT_NE(control("ToClipBoard").event, nullptr);
}

TEST_F(SetQuorbel, OpensWithTheRememberedValuesAndTheCountsPairing) {
    selectLine({0, 1, 2});
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("#2").integer, 1);        // "Recent", at first
    EXPECT_EQ(control("Length").number, 0.01);  // the initial remembered length
    EXPECT_EQ(control("sel").integer, 1);       // odd count: "1:n/2"

    host_.mesh() = {};
    selectLine({0, 1, 2, 3});
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("sel").integer, 0);  // even count: "1 : 2"
}

// The field shows the distance between the points of the first pair, and which points those are
// depends on the pairing that the count selects.
TEST_F(SetQuorbel, FirstSetShowsTheFirstPairsLength) {
    // Odd count: the first pair of "1:n/2" is P[0] with P[n-2].
    selectPoints({{0, 0, 0}, {9, 9, 9}, {3, 4, 0}, {7, 7, 7}, {8, 8, 8}});
    ASSERT_EQ(run("set:#2=1stSet;cancel"), QB_RESULT_OK);
    // The pair is (0, 0, 0) and (7, 7, 7), so the length is sqrt(3 * 49); the other points would
    // give different lengths.
    EXPECT_DOUBLE_EQ(control("Length").number, std::sqrt(49.0 * 3));

    // Even count: P[0] with P[1]; the "a" key switches and the field follows.
    host_.mesh() = {};
    selectPoints({{0, 0, 0}, {3, 4, 0}});
    // The cancelled run above did not store its choice, so the panel opens on "Recent" again and
    // one "a" is enough to reach "1stSet".
    ASSERT_EQ(run("key:a;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("#2").integer, 0);
    EXPECT_DOUBLE_EQ(control("Length").number, 5);
    // The second "a" goes back to "Recent", which brings back the remembered length rather than
    // the measured one.
    ASSERT_EQ(run("key:a;key:a;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("Length").number, 0.01);
}

TEST_F(SetQuorbel, KeysAndPresetButtons) {
    selectLine({0, 1});
    // Labels are in millimetres while the field holds metres, so "5mm" gives 0.005. Keys 1 to 6
    // follow the preset buttons from left to right.
    const struct {
        const char *script;
        double length;
    } rows[] = {
        {"key:1", 0.0005},      {"key:2", 0.001},
        {"key:3", 0.002},       {"key:4", 0.005},
        {"key:5", 0.01},        {"key:6", 0.02},
        {"press:.5mm", 0.0005}, {"press:5mm", 0.005},
        {"press:20mm", 0.02},   {"set:Length=0.125", 0.125},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.script);
        ASSERT_EQ(run(std::string(row.script) + ";cancel"), QB_RESULT_OK);
        EXPECT_EQ(control("Length").number, row.length);
        // A script without a key leaves no entry to index, so the check then compares 1 with
        // itself.
        EXPECT_EQ(panel().keys.empty() ? 1 : panel().keys[0].second, 1);
    }

    ASSERT_EQ(run("key:Tab;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("Length").activations, 1);

    // "s" steps the pairing choice round and leaves the length alone.
    ASSERT_EQ(run("key:4;key:s;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("sel").integer, 1);
    // Cancelling drops the stepped choice, so each run starts from 0, the pairing for an even
    // count. Two steps reach 2 and three wrap round to 0.
    ASSERT_EQ(run("key:s;key:s;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("sel").integer, 2);
    ASSERT_EQ(run("key:4;key:s;key:s;key:s;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("sel").integer, 0);
    EXPECT_EQ(control("Length").number, 0.005);
}

TEST_F(SetQuorbel, PairingRules) {
    const struct {
        const char *name;
        int count;
        const char *pairing;
        // "1 : 2" takes neighbours and leaves out an odd last point. "1:n/2" makes n/2 pairs,
        // rounded down, of i with n - 2 - i: five points give 0 with 3 and 1 with 2, four give 0
        // with 2 and 1 with itself. "circle" measures every other point from the first.
        std::vector<std::pair<int, int>> pairs;  // (anchor, moved), in move order
    } rows[] = {
        {"two, 1 : 2", 2, "1 : 2", {{0, 1}}},
        {"two, 1:n/2: a point with itself", 2, "1:n/2", {{0, 0}}},
        {"three, 1:n/2", 3, "1:n/2", {{0, 1}}},
        {"four, 1:n/2", 4, "1:n/2", {{0, 2}, {1, 1}}},
        {"five, 1:n/2", 5, "1:n/2", {{0, 3}, {1, 2}}},
        {"five, 1 : 2", 5, "1 : 2", {{0, 1}, {2, 3}}},
        {"four, circle", 4, "circle", {{0, 1}, {0, 2}, {0, 3}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        host_.mesh() = {};
        for (int i = 0; i < row.count; ++i) {
            // The points lie on a curve, no three in line, so a wrong anchor would show as a wrong
            // position.
            selectPoints({{1.0 * i * i, 2.0 - i, 0.5 * i}});
        }
        // A copy, since the run moves the points that the expected positions are worked out from.
        const auto before = host_.mesh().points();
        ASSERT_EQ(run(std::string("key:3;set:sel=") + row.pairing), QB_RESULT_OK);
        ASSERT_EQ(host_.moves().size(), row.pairs.size());
        for (std::size_t i = 0; i < row.pairs.size(); ++i) {
            const auto [anchor, moved] = row.pairs[i];
            EXPECT_EQ(host_.moves()[i].point, moved);
            // A point paired with itself has no direction to move in. It still gets a move, to the
            // place where it already is.
            const Position expected = anchor == moved ? before[static_cast<std::size_t>(moved)].position
                                                      : along(before[static_cast<std::size_t>(anchor)].position,
                                                              before[static_cast<std::size_t>(moved)].position, 0.002);
            testing::expectNear(host_.moves()[i].position, expected, 1e-15);
        }
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
        EXPECT_TRUE(host_.messages().empty());
    }
}

TEST_F(SetQuorbel, ZeroAndNegativeLengths) {
    selectPoints({{1, 1, 1}, {4, 5, 1}});
    ASSERT_EQ(run("set:Length=0"), QB_RESULT_OK);
    testing::expectNear(at(1), {1, 1, 1});
    // The run with length 0 put the point onto its anchor, which leaves no line between them, so
    // it is set back first.
    host_.mesh().setPosition(1, {4, 5, 1});
    ASSERT_EQ(run("set:Length=-10"), QB_RESULT_OK);
    // The direction is (3, 4, 0) / 5, and -10 times that is (-6, -8, 0).
    testing::expectNear(at(1), {1 - 6, 1 - 8, 1});  // beyond the anchor
}

TEST_F(SetQuorbel, AcceptingRemembersTheLengthAndChoiceCancellingDoesNot) {
    selectLine({0, 1, 2, 3});
    // "a" then switches to 1stSet, and the field shows the first pair's length.
    ASSERT_EQ(run("set:Length=0.25;key:a"), QB_RESULT_OK);
    // The typed 0.25 is gone by now: "a" replaced it with the first pair's length, sqrt(1.25), and
    // that is what is accepted.
    const double accepted = control("Length").number;
    EXPECT_EQ(control("#2").integer, 0);

    ASSERT_EQ(run("set:Length=7;key:a;cancel"), QB_RESULT_OK);
    // Opened with what was accepted: the 1stSet choice, and so the first pair's length.
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("#2").integer, 0);
    // The length is measured anew from points that have been moved, so it may differ in the last
    // digits. The remembered one below must match exactly.
    EXPECT_DOUBLE_EQ(control("Length").number, accepted);

    // "Recent" shows the remembered length, 1stSet's value as it was accepted.
    ASSERT_EQ(run("set:#2=Recent;cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("Length").number, accepted);

    reloadModule();
    ASSERT_EQ(run("cancel"), QB_RESULT_OK);
    EXPECT_EQ(control("#2").integer, 1);
    EXPECT_EQ(control("Length").number, 0.01);
}

TEST_F(SetQuorbel, ToClipBoardReportsTheFieldsLength) {
    selectLine({0, 1});
    // Known text beforehand shows that the command replaces it.
    standin::setClipboardText("before");
    ASSERT_EQ(run("set:Length=0.3333333333333333;press:ToClipBoard;cancel"), QB_RESULT_OK);
    expectOneMessage(Op::Info, "0.3333333333333333", "Copied");
    EXPECT_EQ(standin::clipboardText(), std::optional<std::string>("0.3333333333333333"));
    EXPECT_EQ(standin::clipboardOwner(), standin::hostWindow());

    {
        // While the clipboard is held the copy must fail, yet the message still reports the
        // number. The block releases it before the text is read back.
        const standin::ClipboardHold hold;
        ASSERT_EQ(run("key:6;press:ToClipBoard;cancel"), QB_RESULT_OK);
    }
    expectOneMessage(Op::Info, "0.02", "ClipBoardErr");
    EXPECT_EQ(standin::clipboardText(), std::optional<std::string>("0.3333333333333333"));
    // Where the count of global blocks is available, neither the copy that worked nor the one that
    // failed may leave one behind.
    if (const auto live = standin::liveGlobalBlocks()) {
        EXPECT_EQ(*live, 0);
    }

    // A length typed as not a number is no value to copy.
    ASSERT_EQ(run("set:Length=nan;press:ToClipBoard;cancel"), QB_RESULT_OK);
    expectOneMessage(Op::Info, "out of range");
    EXPECT_EQ(standin::clipboardText(), std::optional<std::string>("0.3333333333333333"));

    // Without the display service the command shows nothing and leaves the clipboard alone, but
    // still returns QB_RESULT_OK.
    host_.withdraw(standin::Service::HostDisplay);
    ASSERT_EQ(run("key:1;press:ToClipBoard;cancel"), QB_RESULT_OK);
    EXPECT_TRUE(host_.messages().empty());
    EXPECT_EQ(standin::clipboardText(), std::optional<std::string>("0.3333333333333333"));
}

TEST_F(SetQuorbel, ReportsNumbersAsShortestSixteenDigitText) {
    selectLine({0, 1});
    // The texts match the %.16g format: an exponent appears below 1e-4 and from 1e16 on, and
    // trailing zeros are dropped.
    const struct {
        const char *typed;
        const char *text;
    } rows[] = {{"90", "90"},         {"0.5", "0.5"},    {"0", "0"},
                {"0.00001", "1e-05"}, {"1e16", "1e+16"}, {"123456789.125", "123456789.125"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed);
        ASSERT_EQ(run(std::string("set:Length=") + row.typed + ";press:ToClipBoard;cancel"), QB_RESULT_OK);
        expectOneMessage(Op::Info, row.text, "Copied");
        EXPECT_EQ(standin::clipboardText(), std::optional<std::string>(row.text));
    }
}

TEST_F(SetQuorbel, ALengthThatIsNoNumberMovesNothing) {
    selectLine({0, 1, 2, 3});
    for (const char *typed : {"nan", "inf", "1e308"}) {
        SCOPED_TRACE(typed);
        ASSERT_EQ(run(std::string("set:sel=circle;set:Length=") + typed), QB_RESULT_OK);
        // Only nan and inf are refused, so this row skips the checks for a refusal below.
        if (std::string(typed) == "1e308") {
            // Large but finite lengths are placed as asked.
            EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
            // The accepted run has moved the points far away, so the selection is built afresh.
            host_.mesh() = {};
            selectLine({0, 1, 2, 3});
            continue;
        }
        EXPECT_TRUE(host_.moves().empty());
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        expectOneMessage(Op::Info, "out of range");
    }
}

TEST_F(SetQuorbel, FewerGatheredThanCountedShowsAFirstPairLengthOfZero) {
    selectLine({5});
    // The host reports two points but the scan delivers one, so the first pair lacks its second
    // point. The panel still opens, and accepting it must not move the lone point.
    host_.setReportedCount(standin::ElementKind::Point, 2);
    ASSERT_EQ(run("key:a"), QB_RESULT_OK);
    EXPECT_EQ(control("Length").number, 0);
    EXPECT_TRUE(host_.moves().empty());
}

}  // namespace
}  // namespace quorbel
