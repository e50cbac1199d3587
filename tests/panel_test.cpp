// What the three option panels share: how they are built, placed, opened and ended,
// the closing keys, and the missing or failing panel system.
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "interface/windows_api.h"

#if !defined(_WIN32)
#include "standin/windows_standin.h"
#endif

namespace quorbel {
namespace {

using standin::Op;

struct PanelCase {
    const char *command;
    int selected;  // a selection the command works on
};

void PrintTo(const PanelCase &row, std::ostream *out) { *out << row.command; }

const PanelCase kPanelCommands[] = {{"SetQuorbel", 4}, {"SetRightAngle", 3}, {"SetVecByEllipseAngle", 5}};

class OptionPanel : public testing::CommandTest, public ::testing::WithParamInterface<PanelCase> {
  protected:
    void SetUp() override {
        const standin::Position corner[] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < GetParam().selected; ++i) {
            selectPoints({i < 3 ? corner[i] : standin::Position{2.0 + i, 1, 0}});
        }
    }

    void expectNothingDone() {
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        EXPECT_TRUE(host_.moves().empty());
        EXPECT_TRUE(host_.messages().empty());
    }
};

TEST_P(OptionPanel, IsBuiltPlacedAndOpenedInOrder) {
    ASSERT_EQ(run(GetParam().command, ""), QB_RESULT_OK);
    const standin::PanelRecord &built = panel();
    EXPECT_EQ(built.title, GetParam().command);
    EXPECT_EQ(built.openFlags, QB_PANEL_OPEN_FLAGS);
    // Centred on the desktop for 320 by 250: on the stand-in's 1920 by 1080 desktop at
    // 800, 415; under Wine on whatever desktop it has.
    RECT desktop{0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    EXPECT_EQ(built.left, (desktop.right - 320) >> 1);
    EXPECT_EQ(built.top, (desktop.bottom - 250) >> 1);
#if !defined(_WIN32)
    EXPECT_EQ(built.left, 800);
    EXPECT_EQ(built.top, 415);
#endif
    EXPECT_EQ(built.width, 160);
    EXPECT_EQ(built.height, 100);
    EXPECT_TRUE(built.destroyed);

    // The panel settings after the controls, the left edge only as it opens.
    std::vector<int> tags;
    for (const standin::Call &call : host_.calls()) {
        if (call.op == Op::PanelSet) {
            tags.push_back(call.args[0]);
        }
    }
    EXPECT_EQ(tags, (std::vector<int>{QB_PANEL_USER_DATA, QB_PANEL_KEY_FUNC, QB_PANEL_OPEN_FUNC, QB_PANEL_WIDTH,
                                      QB_PANEL_HEIGHT, QB_PANEL_TOP, QB_PANEL_LEFT}));
    const std::vector<Op> ops = host_.ops();
    const auto at = [&](Op op) { return std::find(ops.begin(), ops.end(), op) - ops.begin(); };
    EXPECT_LT(at(Op::PanelCreate), at(Op::AddControl));
    EXPECT_LT(at(Op::PanelOpen), at(Op::PanelDestroy));
    EXPECT_LT(at(Op::PanelDestroy), at(Op::Done));
    EXPECT_EQ(host_.count(Op::PanelDestroy), 1);
    // The panel's user data is the services record, which leads to the working record.
    EXPECT_NE(built.userData, nullptr);
    EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
}

TEST_P(OptionPanel, CancelDiscardsTheEditSilently) {
    ASSERT_EQ(run(GetParam().command, "cancel"), QB_RESULT_OK);
    expectNothingDone();
    EXPECT_TRUE(panel().destroyed);
}

TEST_P(OptionPanel, MissingPanelServicesCountAsCancelled) {
    host_.withdraw(standin::Service::Panels);
    ASSERT_EQ(run(GetParam().command, ""), QB_RESULT_OK);
    expectNothingDone();
    EXPECT_EQ(host_.count(Op::PanelCreate), 0);
}

TEST_P(OptionPanel, FailedCreateCountsAsCancelled) {
    host_.setPanelCreateFails(true);
    ASSERT_EQ(run(GetParam().command, ""), QB_RESULT_OK);
    expectNothingDone();
    EXPECT_EQ(host_.count(Op::PanelCreate), 1);
    EXPECT_EQ(host_.count(Op::AddControl), 0);
}

TEST_P(OptionPanel, EnterReturnAndDCloseThePanelAsAccepted) {
    // Return arrives as the host's own code, 0x1022, and from other panel systems as 13.
    for (const char *key : {"key:Enter", "key:Return", "key:4130", "key:d"}) {
        SCOPED_TRACE(key);
        // The cancel after the closing key is never reached.
        ASSERT_EQ(run(GetParam().command, std::string(key) + ";cancel"), QB_RESULT_OK);
        EXPECT_TRUE(panel().closed);
        ASSERT_EQ(panel().keys.size(), 1u);
        EXPECT_EQ(panel().keys[0].second, 1);
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_KEEP});
    }
}

TEST_P(OptionPanel, UnnamedKeysAreNotHandled) {
    // Upper-case letters are other codes than the lower-case keys.
    // Nor are the host's other special keys beside its Return, 0x1022.
    ASSERT_EQ(
        run(GetParam().command, "key:D;key:A;key:S;key:x;key:0;key:8;key:27;key:65535;key:4096;key:4129;key:4131"),
        QB_RESULT_OK);
    for (const auto &[key, handled] : panel().keys) {
        EXPECT_EQ(handled, 0) << "key " << key;
    }
    EXPECT_FALSE(panel().closed);
}

#if !defined(_WIN32)
TEST_P(OptionPanel, PlacementFollowsTheDesktop) {
    windows_standin::setDesktopSize(299, 1081);
    ASSERT_EQ(run(GetParam().command, ""), QB_RESULT_OK);
    windows_standin::setDesktopSize(1920, 1080);
    EXPECT_EQ(panel().left, -11);  // (299 - 320) >> 1 rounds toward negative infinity
    EXPECT_EQ(panel().top, 415);
}
#endif

INSTANTIATE_TEST_SUITE_P(Commands, OptionPanel, ::testing::ValuesIn(kPanelCommands),
                         [](const ::testing::TestParamInfo<PanelCase> &row) { return std::string(row.param.command); });

TEST(PanelScript, ParsesEveryActionAndRejectsMalformedOnes) {
    const auto actions =
        standin::parsePanelScript("key:a; key:Tab;key:Enter;key:100;set:rot=30;press:#3;cancel;key:Return");
    ASSERT_EQ(actions.size(), 8u);
    EXPECT_EQ(actions[0].key, 'a');
    EXPECT_EQ(actions[1].key, QB_KEY_TAB);
    EXPECT_EQ(actions[2].key, QB_KEY_ENTER);
    EXPECT_EQ(actions[3].key, 100);
    EXPECT_EQ(actions[4].control, "rot");
    EXPECT_EQ(actions[4].value, "30");
    EXPECT_EQ(actions[5].kind, standin::PanelAction::Kind::Press);
    EXPECT_EQ(actions[5].control, "#3");
    EXPECT_EQ(actions[6].kind, standin::PanelAction::Kind::Cancel);
    EXPECT_EQ(actions[7].key, 0x1022);
    for (const char *bad : {"key:", "key:70000", "key:ab", "set:rot", "set:=3", "press:", "push:x", "accept"}) {
        EXPECT_THROW(standin::parsePanelScript(bad), std::invalid_argument) << bad;
    }
}

class PanelScriptFit : public testing::CommandTest {};

TEST_F(PanelScriptFit, AScriptThatDoesNotFitThePanelIsAnErrorAndCancels) {
    selectPoints({{0, 0, 0}, {1, 0, 0}});
    for (const char *script : {"press:NoSuchButton", "set:Length=abc", "set:sel=square", "set:#99=1", "set:1mm=3"}) {
        SCOPED_TRACE(script);
        EXPECT_THROW(run("SetQuorbel", script), std::invalid_argument);
        EXPECT_EQ(host_.doneCodes(), std::vector<int>{QB_DONE_DISCARD});
        EXPECT_TRUE(host_.moves().empty());
    }
}

}  // namespace
}  // namespace quorbel
