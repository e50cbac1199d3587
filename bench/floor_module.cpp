// floor.p: each of the module's commands under its own name, run through the module's own
// host layer and the commands' own starts, computing nothing. The host calls are the
// layer's, so they are the command's for the same selection; what a command costs above
// its floor is its computation.
#include <array>
#include <cstdint>

#include "catalog/facts.h"
#include "catalog/panels.h"
#include "geometry/angle_division.h"
#include "geometry/ellipse.h"
#include "geometry/hermite_span.h"
#include "geometry/length.h"
#include "geometry/pair_length.h"
#include "geometry/right_angle.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "host/arguments.h"
#include "host/edit.h"
#include "host/gather.h"
#include "host/measurement.h"
#include "host/measuring_command.h"
#include "host/panel.h"
#include "host/point_command.h"
#include "host/record_buffer.h"
#include "host/report.h"
#include "interface/host_api.h"
#include "module/export.h"

namespace quorbel {

namespace {

// Shown where a command refuses with a text of its own that the table does not hold:
// the same call, another text.
constexpr const char *kRefused = "floor: refused";

// ---- The option panels: the commands' controls, as many settings of them and reads ----

enum class ControlKind { Float, Choice, Angle, Button };

// One control of a floor panel. The items are null except for a choice, the one kind for which
// describe() reads them.
struct ControlShape {
    ControlKind kind;
    const char *label;
    const char *const *items;  // a choice's
};

// A panel reduced to what the host sees of it: which controls are added and how many set and get
// calls follow. The counts are written by hand, so they have to be changed here whenever the
// command's panel makes more or fewer calls.
struct PanelShape {
    const ControlShape *controls;
    int controlCount;
    int controlSets;   // control set calls while the panel is built
    int controlReads;  // control get calls once it is accepted
};

// The capacity of PanelWork's array, which runFloorPanel fills without a bounds check. A longer
// control list needs this raised first.
constexpr std::size_t kMostControls = 16;

// What one panel run works on. runFloorPanel hands it whole to runPanel but itself touches only
// the controls.
struct PanelWork {
    std::array<QbControl *, kMostControls> controls;
    PanelPosition position;
};

const char *typeName(ControlKind kind) {
    switch (kind) {
    case ControlKind::Float: return "FloatControl";
    case ControlKind::Choice: return "ChoiceControl";
    case ControlKind::Angle: return "AngleControl";
    case ControlKind::Button: return "ButtonControl";
    }
    // Reached only by a value that is none of the enumerators, since each of the four cases
    // returns.
    return "";
}

QbControlDescription describe(const ControlShape &control) {
    switch (control.kind) {
    case ControlKind::Float: return floatDescription();
    case ControlKind::Choice: return choiceDescription(control.items);
    case ControlKind::Angle: return angleDescription();
    // A button leaves the switch for the shared return below, so that the function ends in a
    // return for any value of kind.
    case ControlKind::Button: break;
    }
    return buttonDescription(0);
}

// The user data must be the panel services, because the cast is unchecked. The result is 1 when
// handleClosingKey() returns true for the key and 0 otherwise.
int onKey(QbPanel panel, void *userData, std::uint16_t key) {
    return handleClosingKey(*static_cast<QbPanelServices *>(userData), panel, key) ? 1 : 0;
}

// Non-zero when accepted, as the commands' panels.
int runFloorPanel(QbGlobalLookup global, const CommandFacts &command, const PanelShape &shape) {
    // Value-initialised, so the control pointers are null until build fills the first controlCount
    // of them. The callbacks refer to this local object, so they must not outlive the call.
    PanelWork work{};
    const auto build = [&](QbPanelServices &services, QbPanel panel) {
        for (int i = 0; i < shape.controlCount; ++i) {
            const ControlShape &control = shape.controls[i];
            const QbControlDescription description = describe(control);
            work.controls[static_cast<std::size_t>(i)] =
                services.addControl(panel, typeName(control.kind), &description, control.label);
        }
        // The set calls go round the controls in turn until the number is reached: 40 sets on 10
        // controls give each 4, and 33 on 9 give the first six 4 and the last three 3. A shape
        // with sets needs at least one control, or the remainder divides by zero.
        for (int i = 0; i < shape.controlSets; ++i) {
            setControlInt(work.controls[static_cast<std::size_t>(i % shape.controlCount)], QB_CONTROL_TOP, 0);
        }
    };
    const auto accept = [&] {
        // Each read goes to the first control and its value is dropped, since only the number of
        // get calls matters. A shape with reads therefore also needs at least one control.
        for (int i = 0; i < shape.controlReads; ++i) {
            static_cast<void>(controlInt(work.controls[0], QB_CONTROL_VALUE));
        }
    };
    return runPanel(global, command.name, work, onKey, build, accept);
}

namespace quorbel_texts = panels::set_quorbel;
namespace right_angle_texts = panels::set_right_angle;
namespace ellipse_texts = panels::set_vec_by_ellipse_angle;

constexpr ControlShape kButton = {ControlKind::Button, "b", nullptr};
constexpr ControlShape kQuorbelControls[] = {
    {ControlKind::Float, quorbel_texts::kLengthLabel, nullptr},
    {ControlKind::Choice, quorbel_texts::kInitialLabel, quorbel_texts::kInitialItems},
    {ControlKind::Choice, quorbel_texts::kPairingLabel, quorbel_texts::kPairingItems},
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
};
constexpr ControlShape kRightAngleControls[] = {
    {ControlKind::Choice, right_angle_texts::kModeLabel, right_angle_texts::kModeItems},
    {ControlKind::Angle, right_angle_texts::kAngleLabel, nullptr},
};
constexpr ControlShape kEllipseControls[] = {
    {ControlKind::Angle, ellipse_texts::kAngleLabel, nullptr},
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
};
// Guards the unchecked writes into PanelWork at compile time for the two long lists; the
// right-angle panel has just two controls.
static_assert(std::size(kQuorbelControls) <= kMostControls && std::size(kEllipseControls) <= kMostControls);

// The second number must not exceed the length of the control list, as the build loop would read
// past its end: three labelled controls and seven buttons make 10 here, and one angle and eight
// buttons make 9 for the ellipse.
constexpr PanelShape kQuorbelPanel = {kQuorbelControls, 10, 40, 3};
constexpr PanelShape kRightAnglePanel = {kRightAngleControls, 2, 2, 2};
constexpr PanelShape kEllipsePanel = {kEllipseControls, 9, 33, 1};

// ---- The point-placing commands: their starts, and each moved point left where it is ----

void moveInPlace(PointCommand<SelectedPoint> &command, const SelectedPoint &point) {
    // The host gets a real move call, but with the position the point was gathered with, so the
    // mesh keeps its shape and the next run meets the same input.
    command.edit().move(hostPointId(point.id), positionOf(point));
}

// Scans the selection before the panel opens, where the two other commands with panels gather
// after it. The steps are chained so that the first to fail stops the rest, and command.result()
// then supplies the return value.
int floorSetQuorbel(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    const CommandFacts &facts = factsOf(CommandId::SetQuorbel);
    PointCommand<SelectedPoint> command(global, context, facts);
    if (!command.begin() || !command.scan()) {
        return command.result();
    }
    if (!command.panelAccepted(runFloorPanel(global, facts, kQuorbelPanel)) || !command.acceptDelivery()) {
        return command.result();
    }
    // The pairing the panel opens with.
    const int count = command.count();
    // checkFloors compares the moved points as a sequence, so the floor has to visit them in the
    // command's order as well as move the same ones. Sharing the command's own iteration keeps the
    // two in step.
    forEachPairedPoint(preselectedPairing(count), count,
                       [&](int point) { moveInPlace(command, command.records()[point]); });
    // Comes after the last move; the refusals above return without reaching it.
    command.edit().keep();
    return QB_RESULT_OK;
}

int floorSetRightAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    const CommandFacts &facts = factsOf(CommandId::SetRightAngle);
    PointCommand<SelectedPoint> command(global, context, facts);
    // The panel comes before the gathering, so a panel that is not accepted ends the run before
    // any point is gathered.
    if (!command.begin() || !command.panelAccepted(runFloorPanel(global, facts, kRightAnglePanel)) ||
        !command.gather()) {
        return command.result();
    }
    // The mode the panel opens with, "nearCB".
    forEachSquaredPoint(RightAngleMode::NearCB, command.count(),
                        [&](int point) { moveInPlace(command, command.records()[point]); });
    command.edit().keep();
    return QB_RESULT_OK;
}

int floorSetVecByEllipseAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    const CommandFacts &facts = factsOf(CommandId::SetVecByEllipseAngle);
    PointCommand<SelectedPoint> command(global, context, facts);
    if (!command.begin() || !command.panelAccepted(runFloorPanel(global, facts, kEllipsePanel)) || !command.gather()) {
        return command.result();
    }
    forEachLaidPoint(command.count(), [&](int k) { moveInPlace(command, command.records()[k]); });
    command.edit().keep();
    // checkFloors compares the number of messages and not their text, so this one call must stay
    // even though no result is shown.
    command.messages().info("U", nullptr);
    return QB_RESULT_OK;
}

// Has no panel: begin() is followed directly by the gathering, then by one move for each divided
// point and a closing message.
int floorSetDivAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    PointCommand<SelectedPoint> command(global, context, factsOf(CommandId::SetDivAngle));
    if (!command.begin() || !command.gather()) {
        return command.result();
    }
    forEachDividedPoint(command.count(), [&](int k) { moveInPlace(command, command.records()[k]); });
    command.edit().keep();
    command.messages().info("Rot", nullptr);
    return QB_RESULT_OK;
}

int floorMovPntCrvInterpPos(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    // The records are bare point ids, unlike the SelectedPoint records of the other placing
    // commands, so positions have to be read from the host separately.
    PointCommand<QbPointId> command(global, context, factsOf(CommandId::MovPntCrvInterpPos));
    if (!command.begin() || !command.gather()) {
        return command.result();
    }
    const QbPointId *id = command.records();
    Vector3d control[kSpanControlPoints];
    // Each control point is read although only control[1] is used below, because the reads are
    // host calls that count towards the floor. The loop does not check the count, so a selection
    // shorter than kSpanControlPoints must already have been refused.
    for (int k = 0; k < kSpanControlPoints; ++k) {
        control[k] = command.readPosition(id[k]);
    }
    // Every moved point goes to the span's start.
    forEachSpanPoint(command.count(), [&](int k) { command.edit().move(id[k], control[1]); });
    command.edit().keep();
    return QB_RESULT_OK;
}

// ---- The measuring commands: the same reads, and 0 reported ----

constexpr const CommandFacts &kGetLength = factsOf(CommandId::GetLength);
// The minimums taken from here serve twice in the angle floors: as the limit for refusing and as
// the number of records read back.
constexpr const CommandFacts &kGetAngle = factsOf(CommandId::GetAngle);

using PointRun = MeasuringCommand<SelectedPoint, kSelectedPointAlignment>;

int lengthOfPoints(const Measurement &m) {
    PointRun run(m, Counted::Points);
    if (!run.begin(kGetLength.minimum, kGetLength.tooFew) || !run.allocate(kGetLength.noMemory)) {
        return run.result();
    }
    // The number gathered is not needed, since no record is read afterwards; the angle floors do
    // check theirs.
    gatherSelectedPoints(run.table(), m.build, run.records(), run.capacity());
    return run.report(0.0);
}

// The polygon's points read into a block as large as the command's: a loop's points
// and its closing point, or a curve's points then its control points and tangents.
int lengthOfPolygon(const Measurement &m) {
    // The argument is parsed and the sample count dropped: no sampling follows, so the floor's
    // time does not grow with the count.
    static_cast<void>(samplesPerSpan(m.command->argument));
    PointRun run(m, Counted::Polygons);
    if (!run.begin(1, kRefused) || !run.findPolygon(kRefused, kRefused)) {
        return run.result();
    }
    const QbMeshEdit &table = run.table();
    const QbPolygonInfo &info = run.polygon();
    const int count = info.pointCount;
    const QbPointId *points = info.points;
    // The size for a closed polygon: 12 points take 13 records, the last for the closing point. A
    // curve replaces it below.
    int blockSize = count + 1;
    if (run.foundKind() == PolygonKind::Curve) {
        blockSize = curveBlockRecords(count, (info.flags & QB_FLAG_CURVE_START_CONTROL) != 0,
                                      (info.flags & QB_FLAG_CURVE_END_CONTROL) != 0);
        // A block size of 0 stands for a curve that cannot be given a block, so it is refused with
        // the no-memory text before allocate() sees it.
        if (blockSize == 0) {
            return run.refuseWithError(kGetLength.noMemory);
        }
    }
    if (!run.allocate(blockSize, kGetLength.noMemory)) {
        return run.result();
    }
    // Only the first count records are written; the room for the closing point, or for a curve's
    // control points and tangents, is allocated but left unfilled.
    for (int i = 0; i < count; ++i) {
        const Vector3d p = readPointPosition(table, m.build, points[i]);
        run.records()[i] = {p.x, p.y, p.z, points[i]};
    }
    return run.reportBeforeEnding(0.0);
}

// Follows lengthOfPoints with edge ends as records and the edge minimum as the limit. The ends are
// gathered in one pass and never read back.
int lengthOfEdges(const Measurement &m) {
    MeasuringCommand<EdgeEnds, kSelectedPointAlignment> run(m, Counted::Edges);
    if (!run.begin(kGetLength.minimumEdges, kRefused) || !run.allocate(kGetLength.noMemory)) {
        return run.result();
    }
    gatherSelectedEdgeEnds(run.table(), run.records(), run.capacity());
    return run.report(0.0);
}

int floorGetLength(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    // The entries go by position: points, edges, polygons. They share one signature, so the
    // compiler would accept them in the wrong order.
    return runMeasurement(global, context, {lengthOfPoints, lengthOfEdges, lengthOfPolygon});
}

// GetAngle refuses every short selection silently.
int angleOfPoints(const Measurement &m) {
    MeasuringCommand<QbPointId> run(m, Counted::Points);
    if (!run.begin(kGetAngle.minimum, nullptr) || !run.allocate(nullptr)) {
        return run.result();
    }
    // begin() has tested the selection's count, but the loop below depends on how many ids were
    // actually gathered, so that number is tested again before records are indexed.
    if (gatherSelectedIds(run.table(), m.build, run.records(), run.capacity()) < kGetAngle.minimum) {
        return run.refuseSilently();
    }
    // Only the first points, up to the minimum, are read, however many were gathered; the
    // positions are dropped.
    for (int i = 0; i < kGetAngle.minimum; ++i) {
        static_cast<void>(readPointPosition(run.table(), m.build, run.records()[i]));
    }
    return run.report(0.0);
}

int angleOfEdges(const Measurement &m) {
    MeasuringCommand<QbEdgeId> run(m, Counted::Edges);
    if (!run.begin(kGetAngle.minimumEdges, nullptr) || !run.allocate(nullptr)) {
        return run.result();
    }
    // The same second test as for points: without it the loop could read records that the
    // gathering never filled.
    if (gatherSelectedEdgeIds(run.table(), run.records(), run.capacity()) < kGetAngle.minimumEdges) {
        return run.refuseSilently();
    }
    for (int i = 0; i < kGetAngle.minimumEdges; ++i) {
        static_cast<void>(readSelectedEdge(run.table(), run.records()[i]));
    }
    return run.report(0.0);
}

int floorGetAngle(int /*version*/, QbGlobalLookup global, void *context, void * /*serverData*/) {
    // GetAngle has no polygon measurement, so the third entry is null.
    return runMeasurement(global, context, {angleOfPoints, angleOfEdges, nullptr});
}

// ---- The registry, as the module's ----

constexpr QbActivation floorOf(CommandId id) {
    // Pairs each command with its floor by id, so the order of kCommands does not matter. An id
    // without a case gets a null activation.
    switch (id) {
    case CommandId::SetQuorbel: return floorSetQuorbel;
    case CommandId::SetRightAngle: return floorSetRightAngle;
    case CommandId::SetVecByEllipseAngle: return floorSetVecByEllipseAngle;
    case CommandId::SetDivAngle: return floorSetDivAngle;
    case CommandId::GetLength: return floorGetLength;
    case CommandId::GetAngle: return floorGetAngle;
    case CommandId::MovPntCrvInterpPos: return floorMovPntCrvInterpPos;
    }
    return nullptr;
}

constexpr std::array<QbServerRecord, kCommandCount + 1> floorRecords() {
    // One record more than there are commands, zeroed here and left so by the loop. The descriptor
    // passes a bare pointer without a count, so this empty record is all that can mark the end of
    // the list.
    std::array<QbServerRecord, kCommandCount + 1> records{};
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        // The name is the command's own, which lets the benchmarks run either module with the same
        // command string.
        records[i] = {QB_CLASS_COMMAND_SEQUENCE, kCommands[i].name, floorOf(kCommands[i].id), nullptr};
    }
    return records;
}

// Built at compile time with static storage, so the pointer in the descriptor stays valid for as
// long as the module is loaded.
constexpr std::array<QbServerRecord, kCommandCount + 1> kFloorRecords = floorRecords();

// The token is a non-null value that points at nothing and must not be dereferenced. There is no
// state to set up, so shutdown ignores it.
void *startup() { return reinterpret_cast<void *>(std::uintptr_t{1}); }
void shutdown(void * /*token*/) {}

}  // namespace

}  // namespace quorbel

// Has to precede the definition: a const object at namespace scope has internal linkage unless an
// earlier declaration says otherwise.
QB_DECLARE_MODULE_DESCRIPTOR(QUORBEL_EXPORT);
const QbModuleDescriptor _mod_descrip = {
    QB_MODULE_SYNC_WORD,           QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, quorbel::startup, quorbel::shutdown,
    quorbel::kFloorRecords.data(),
};
