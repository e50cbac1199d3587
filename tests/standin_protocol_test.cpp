// The stand-in host's polygon and edge services and its protocol checks, driven by
// the probe module.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "standin/host.h"
#include "standin/module.h"

namespace quorbel {
namespace {

using standin::Host;
using standin::LoadedModule;

// Each test gets its own probe module and host. A test fills the mesh, names the probe's behaviour
// with setArgument, runs one of the probe's commands and then reads what the host recorded:
// messages, calls, panels and faults.
class StandinProtocol : public ::testing::Test {
  protected:
    // Takes the first text of each recorded message in the order shown, whatever service showed
    // it, so comparing the whole vector checks the number and order of the messages as well as
    // their wording.
    std::vector<std::string> infoTexts() const {
        std::vector<std::string> texts;
        for (const standin::Message &message : host_.messages()) {
            texts.push_back(message.first);
        }
        return texts;
    }

    // Declared before the host because members are destroyed in reverse order: the host goes
    // first, while the module is still loaded.
    LoadedModule probe_{QUORBEL_PROBE_MODULE_PATH};
    Host host_;
};

// The expected flags are sums of bits: the curve is not selected and reads 8, its start-control
// flag alone, while the selected face and bone read 1.
TEST_F(StandinProtocol, PolygonScansDeliverTypesFlagsAndPoints) {
    standin::Mesh &mesh = host_.mesh();
    const int a = mesh.addPoint({1, 2, 3});
    const int b = mesh.addPoint({4, 5, 6});
    const int c = mesh.addPoint({7, 8, 9});
    mesh.addPolygon(QB_POLYGON_FACE, {a, b, c});
    mesh.addPolygon(QB_POLYGON_CURVE, {c, b, a}, QB_FLAG_CURVE_START_CONTROL);
    mesh.addPolygon(QB_POLYGON_BONE, {b, c});
    // Polygon 2 is selected before polygon 0 so that selection order differs from mesh order;
    // otherwise the two scans could not be told apart by their sequence.
    mesh.selectPolygon(2);
    mesh.selectPolygon(0);

    host_.setArgument("legacy-polygons");
    ASSERT_EQ(host_.run(probe_, "ProbeScan"), QB_RESULT_OK);
    // Every polygon, in mesh order, the selected bit in the flags.
    EXPECT_EQ(infoTexts(),
              (std::vector<std::string>{"FACE flags 1 points 3 first 1,2,3", "CURV flags 8 points 3 first 7,8,9",
                                        "BONE flags 1 points 2 first 4,5,6"}));

    // The second run is compared with two texts only, so the messages of the first run must no
    // longer be in the host's list.
    host_.setArgument("polygons");
    ASSERT_EQ(host_.run(probe_, "ProbeScan"), QB_RESULT_OK);
    // The selected ones, in selection order.
    EXPECT_EQ(infoTexts(),
              (std::vector<std::string>{"BONE flags 1 points 2 first 4,5,6", "FACE flags 1 points 3 first 1,2,3"}));
    EXPECT_TRUE(host_.faults().empty());
}

// The second edge is stored from c to a and selected first. Its text must therefore start at
// 0,2,0, which shows that neither the edges nor their ends are put back into the order the points
// were added.
TEST_F(StandinProtocol, EdgeScanDeliversBothEndsInTheirOrder) {
    standin::Mesh &mesh = host_.mesh();
    const int a = mesh.addPoint({0, 0, 0});
    const int b = mesh.addPoint({1, 0, 0});
    const int c = mesh.addPoint({0, 2, 0});
    mesh.addEdge(a, b);
    mesh.addEdge(c, a);
    mesh.selectEdge(1);
    mesh.selectEdge(0);
    host_.setArgument("edges");
    ASSERT_EQ(host_.run(probe_, "ProbeScan"), QB_RESULT_OK);
    EXPECT_EQ(infoTexts(), (std::vector<std::string>{"edge 0,2,0 to 0,0,0", "edge 0,0,0 to 1,0,0"}));
    EXPECT_EQ(host_.count(standin::Op::EditBeginEx), 1);
    EXPECT_TRUE(host_.faults().empty());

    // With the extended begin failing there is no edit to scan in, and the command answers with
    // the missing-service code.
    host_.setEditBeginExFails(true);
    EXPECT_EQ(host_.run(probe_, "ProbeScan"), QB_RESULT_MISSING_SERVICE);
}

TEST_F(StandinProtocol, AScanEndsWhenTheCallbackSaysSo) {
    for (int i = 0; i < 4; ++i) {
        host_.mesh().selectPoint(host_.mesh().addPoint({0, 0, 0}));
    }
    host_.setArgument("first-point");
    ASSERT_EQ(host_.run(probe_, "ProbeScan"), QB_RESULT_OK);
    // Exactly one scan must be on record before the loop, or the check inside it could be skipped
    // and the test pass without testing anything.
    ASSERT_EQ(host_.count(standin::Op::ScanSelectedPoints), 1);
    for (const standin::Call &call : host_.calls()) {
        if (call.op == standin::Op::ScanSelectedPoints) {
            EXPECT_EQ(call.answer, 1);  // delivered
        }
    }
}

// Each row provokes one breach by its argument. The fault text is matched as a substring, and
// further faults beside the expected one do not fail the row.
TEST_F(StandinProtocol, ReportsEveryBreachAsAFault) {
    using standin::FaultKind;
    const struct {
        const char *argument;
        const char *fault;
        FaultKind kind;
    } rows[] = {
        {"use-code", "with use code 1", FaultKind::Service},
        {"result", "the activation returned 7", FaultKind::Result},
        {"leave-open", "edit still open", FaultKind::Edit},
        {"nan-move", "non-finite position", FaultKind::Move},
        {"unknown-id", "pntMove called with an identifier the host did not hand out", FaultKind::Move},
        {"second-edit", "while another edit is open", FaultKind::Edit},
        {"done-code", "done called with code 1", FaultKind::Edit},
        {"after-done", "pntMove called after the edit was ended", FaultKind::Edit},
        {"done-twice", "done called after the edit was ended", FaultKind::Edit},
        // The edit table kept from the "keep-tables" run before it is a trap now.
        {"use-kept", "pointCount called through a table of an activation that had returned", FaultKind::Late},
        {"use-kept", "pntMove called through a table of an activation that had returned", FaultKind::Late},
        // Every slot the host keeps for itself is a trap that names the slot.
        {"slot-mesh-edit", "mesh edit slot 128 (deletes a point) called", FaultKind::Edit},
        {"slot-beyond", "mesh edit slot 456 called", FaultKind::Edit},
        {"slot-context", "command context slot 48 (undo-group begin) called", FaultKind::Edit},
        {"slot-messages", "messages slot 24 called", FaultKind::Message},
        {"slot-state", "state query slot 0 called", FaultKind::Service},
        {"slot-panel", "panel services slot 24 (handle) called", FaultKind::Panel},
        {"slot-control", "control slot 0 (draw) called", FaultKind::Panel},
        {"write-services", "the module wrote over panel services slot 8", FaultKind::Panel},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.argument);
        // A fresh mesh with a single point at (1,1,1) gives every row the same start, so the
        // position check at the end of the loop can read index 0.
        host_.mesh() = {};
        host_.mesh().selectPoint(host_.mesh().addPoint({1, 1, 1}));
        // A kept table can only be misused after the activation that supplied it has returned, so
        // these rows need an earlier run. That run must leave no faults, since keeping the tables
        // is not itself a breach.
        if (std::string_view(row.argument) == "use-kept") {
            host_.setArgument("keep-tables");
            host_.run(probe_, "ProbeFault");
            ASSERT_TRUE(host_.faults().empty());
        }
        host_.setArgument(row.argument);
        // The result is not checked here, because one of the breaches is a wrong result; the
        // verdict comes from the recorded faults.
        host_.run(probe_, "ProbeFault");
        std::string faults;
        bool kindSeen = false;
        // Walks by index because faults() and faultKinds() are parallel lists: text and kind must
        // match in the same entry, not in two different ones. The joined text is only printed on
        // failure.
        for (std::size_t i = 0; i < host_.faults().size(); ++i) {
            faults += host_.faults()[i] + "\n";
            kindSeen = kindSeen ||
                       (host_.faults()[i].find(row.fault) != std::string::npos && host_.faultKinds()[i] == row.kind);
        }
        EXPECT_TRUE(kindSeen) << faults;
        // A breach changes nothing: no move of a broken edit reaches the mesh.
        EXPECT_EQ(host_.mesh().points()[0].position, (standin::Position{1, 1, 1}));
    }
}

// The probe fills its panel records in a layout chosen by the argument. Only the misplaced field
// is lost: "angle-doubles" still gives choice 2 and width 140, but its angle maximum reads 0
// instead of 360.
TEST_F(StandinProtocol, ARecordThatMissesTheHostsLayoutIsReadAsTheHostWould) {
    const struct {
        const char *layout;
        int choice;  // what the host's control holds
        int width;
        int angleMaximum;
        const char *reported;  // what the module read back
        const char *fault;     // empty for none
    } rows[] = {
        {"host-layout", 2, 140, 360, "choice 2", ""},
        // The host reads the integer at 4, so one put at 8 is not seen.
        {"integer-at-8", 0, 0, 360, "choice 0", "control set with a value record not zeroed outside its value"},
        {"angle-doubles", 2, 140, 0, "choice 2",
         "addControl called with a description not zeroed outside its kind's fields"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.layout);
        host_.setArgument(row.layout);
        // Even the mismatched layouts return OK, so a wrong record shows up only in the values
        // read and in the faults.
        ASSERT_EQ(host_.run(probe_, "ProbePanel"), QB_RESULT_OK);
        ASSERT_EQ(host_.panels().size(), 1u);
        const standin::PanelRecord &panel = *host_.panels()[0];
        ASSERT_EQ(panel.controls.size(), 2u);
        EXPECT_EQ(panel.controls[0]->integer, row.choice);
        // The width is optional, and value_or makes a control without one compare equal to a row's
        // 0.
        EXPECT_EQ(panel.controls[0]->width.value_or(0), row.width);
        EXPECT_EQ(panel.controls[0]->items, (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(panel.controls[1]->angleMaximum, row.angleMaximum);
        EXPECT_EQ(infoTexts(), std::vector<std::string>{row.reported});
        // An empty text marks the row that must run without faults. The front() in the failure
        // message is evaluated only when the check fails, so it is never called on an empty list.
        if (*row.fault == '\0') {
            EXPECT_TRUE(host_.faults().empty()) << host_.faults().front();
        } else {
            // Unlike the substring match in the breach test, this looks for an entry equal to the
            // whole text.
            EXPECT_NE(std::find(host_.faults().begin(), host_.faults().end(), row.fault), host_.faults().end());
        }
    }
}

}  // namespace
}  // namespace quorbel
