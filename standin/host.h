// The stand-in host: offers a module's commands the host services over an in-memory
// mesh, and records every call they make, in order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/host_api.h"
#include "standin/mesh.h"
#include "standin/panels.h"
#include "standin/slots.h"

namespace quorbel::standin {

class LoadedModule;

// Records a call that reached a trap: a table entry of an activation that had returned.
void lateCall(const char *operation);

// Records a call of a reserved slot: one that the host keeps for operations the module
// has no business with.
void reservedSlotCalled(Table table, std::size_t offset);

// The global services, looked up by name.
enum class Service { Messages, ProductInfo, StateQuery, Panels, HostDisplay };
inline constexpr std::array<Service, 5> kAllServices = {Service::Messages, Service::ProductInfo, Service::StateQuery,
                                                        Service::Panels, Service::HostDisplay};
const char *serviceName(Service service);

enum class ElementKind { Point, Polygon, Edge };

// Every operation a module can call on the host.
enum class Op : std::uint8_t {
    Lookup,
    EditBegin,
    EditBeginEx,
    Done,
    PointCount,
    PolyCount,
    CountSelectedEdges,
    PointScan,
    PolyScan,
    ScanSelectedPoints,
    ScanSelectedEdges,
    ScanSelectedPolygons,
    PointInfo,
    PolyInfo,
    PolygonType,
    EdgeStartPoint,
    EdgeEndPoint,
    PointPosition,
    PntMove,
    Mode,
    Info,
    Error,
    Warning,
    PanelCreate,
    PanelDestroy,
    AddControl,
    PanelSet,
    PanelOpen,
    PanelClose,
    ControlGet,
    ControlSet,
};
const char *opName(Op op);

inline constexpr int kNoElement = -1;

// One recorded call.
struct Call {
    Op op;
    // The integer arguments as passed: layer selectors and modes of counts and scans,
    // the codes of done and editBegin, the use code of a look-up, mode's query.
    std::array<int, 4> args{};
    // The element handed in, as its mesh index (kNoElement when the identifier is not
    // one the host handed out); the Service of a look-up (kNoElement for an unknown
    // name); the index into messages() of a message; the control's index in its panel.
    int element = kNoElement;
    // pntMove's position, or what pointPosition answered.
    Position position{};
    // What the host answered: a count, the number of elements a scan delivered, the
    // selection mode, 1 when an editBegin or a panel create gave one, open's result.
    int answer = 0;
};

struct Message {
    Op service;  // Op::Info, Op::Error or Op::Warning
    std::string first;
    std::optional<std::string> second;
};

struct Move {
    int point;
    Position position;
};

// What a protocol fault broke, so that a validator can tell its checks apart.
enum class FaultKind : std::uint8_t {
    Edit,     // an edit call out of place: outside an edit, after done, wrong arguments
    Move,     // a pntMove of a non-finite position or of a point the host did not hand out
    Service,  // a look-up with another use code
    Panel,    // a panel or control used out of place
    Result,   // an activation result other than 0 or 2
    Message,  // a message without its text
    Late,     // a call through a table of an activation that had already returned
};
const char *faultKindName(FaultKind kind);

// Identifiers the host hands out: the element's mesh index tagged with its kind, so a
// point identifier passed where an edge is expected is caught.
QbPointId pointId(int index);
QbPolygonId polygonId(int index);
QbEdgeId edgeId(int index);

class Host {
  public:
    // Build 2000: one that offers the selection scans.
    static constexpr unsigned kDefaultBuild = 2000;
    static constexpr int kInterfaceVersion = 3;

    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The host's own mesh, which it serves unless serve() was given another.
    Mesh &mesh() { return mesh_; }
    const Mesh &mesh() const { return mesh_; }

    // Serves `view` in place of mesh() from the next run on. Its arrays must stay alive
    // and unchanged while the host serves them; kept moves are recorded (moves()), not
    // applied to them. Throws std::out_of_range for an index out of range and
    // std::invalid_argument for an element selected twice.
    void serve(const MeshView &view);

    // Whether every call is recorded (calls(), ops(), count()): on by default, for the
    // tests and the validator. Off, a run records only what a report needs: the moves,
    // the messages, the codes done was given and the faults.
    void setRecordCalls(bool record) { recordCalls_ = record; }

    // The build that "Product Info" reports (12 bits).
    void setBuild(unsigned build) { build_ = build; }
    unsigned build() const { return build_; }
    // The "Product Info" word for the current build, as the module receives it.
    std::uintptr_t productInfoWord() const;

    // QB_MODE_* that the state query answers.
    void setSelectionMode(int mode) { selectionMode_ = mode; }

    // A withdrawn service's look-up answers null.
    void withdraw(Service service);
    void offer(Service service);
    bool offers(Service service) const;

    void setArgument(std::string argument) { argument_ = std::move(argument); }
    void setEditBeginFails(bool fails) { editBeginFails_ = fails; }
    void setEditBeginExFails(bool fails) { editBeginExFails_ = fails; }

    // The scripted user of the option panels: played during every open until changed.
    // An empty script accepts the panel as built.
    void setPanelScript(std::vector<PanelAction> script) { panels_.setScript(std::move(script)); }
    // As parsePanelScript reads it; throws std::invalid_argument for a malformed action.
    void setPanelScript(std::string_view script) { panels_.setScript(parsePanelScript(script)); }
    void setPanelCreateFails(bool fails) { panels_.setCreateFails(fails); }
    // The panels of the last run, in creation order.
    const std::vector<std::unique_ptr<PanelRecord>> &panels() const { return panels_.panels(); }

    // An inconsistent host: the count of this kind answers `count` while the scans
    // still deliver the real selection. std::nullopt restores the true count.
    void setReportedCount(ElementKind kind, std::optional<int> count);

    // Runs a command's activation once, as the host does when the user starts it.
    // Clears the record of the previous run first. Throws std::invalid_argument when the
    // module has no such command, or, after the activation returned, when the panel
    // script did not fit its panel (which then ended as cancelled).
    int run(const LoadedModule &module, std::string_view command);

    // The record of the last run, and what its activation returned (kept when run
    // throws for a script that did not fit).
    int result() const { return result_; }
    const std::vector<Call> &calls() const { return calls_; }
    const std::vector<Message> &messages() const { return messages_; }
    // Protocol violations seen: calls outside an open edit, unknown identifiers,
    // non-finite moves, an edit left open, a second done. Empty for a sound module.
    const std::vector<std::string> &faults() const { return faults_; }
    // What each of faults() broke, in the same order.
    const std::vector<FaultKind> &faultKinds() const { return faultKinds_; }

    // Calls through a kept table that arrived while no activation ran (from another
    // thread, or the module's shutdown), taken from the record. Those arriving during
    // a later activation are that run's faults, of kind Late.
    static std::vector<std::string> takeLateCalls();

    // The pntMove calls in order (from calls() while they are recorded), and the codes
    // done was given.
    std::vector<Move> moves() const;
    std::vector<int> doneCodes() const;
    // moves(), taken from the record without a copy when calls are not recorded.
    std::vector<Move> takeMoves();
    std::vector<Op> ops() const;
    int count(Op op) const;

    struct Session;  // one begun edit

  private:
    friend struct Thunks;
    friend struct Traps;
    friend struct Served;
    friend void lateCall(const char *operation);
    friend void reservedSlotCalled(Table table, std::size_t offset);

    void *lookup(const char *name, int useCode);
    QbMeshEdit *beginEdit(Op op, bool fails, std::array<int, 4> args);
    void endEdit(Session &session);
    void message(Op service, const char *first, const char *second);
    int reportedCount(ElementKind kind, int actual) const;
    void record(const Call &call) {
        if (recordCalls_) {
            calls_.push_back(call);
        }
    }
    void fault(FaultKind kind, std::string text);
    void setTrapTables(bool traps);

    Mesh mesh_;
    bool serving_ = false;
    MeshView view_;
    // The served elements' selected flags, for the scans' records.
    std::vector<bool> viewPointSelected_;
    std::vector<bool> viewPolygonSelected_;
    bool recordCalls_ = true;
    unsigned build_ = kDefaultBuild;
    int selectionMode_ = QB_MODE_POINTS;
    std::array<bool, kAllServices.size()> withdrawn_{};
    std::string argument_;
    bool editBeginFails_ = false;
    bool editBeginExFails_ = false;
    std::array<std::optional<int>, 3> reportedCounts_{};

    // Handed to the module during an activation; between activations their entries are
    // traps, so that a module calling through a table it kept is caught.
    QbCommandContext context_{};
    QbMessageServices messageServices_{};
    QbStateQuery stateQuery_{};
    QbHostDisplayInfo display_{};
    // Sessions live as long as the host, so a stale edit table still reaches a live
    // record and its misuse is reported as a fault, not suffered.
    std::vector<std::unique_ptr<Session>> sessions_;
    Session *open_ = nullptr;
    // The last ended edit's buffers, emptied, for the next edit.
    std::vector<Move> spareMoves_;
    std::vector<QbPointId> sparePolygonPoints_;

    int result_ = 0;
    std::vector<Call> calls_;
    // What a run records while calls_ does not.
    std::vector<Move> moves_;
    std::vector<int> doneCodes_;
    std::vector<Message> messages_;
    std::vector<std::string> faults_;
    std::vector<FaultKind> faultKinds_;
    PanelSystem panels_{calls_, [this](std::string text) { fault(FaultKind::Panel, std::move(text)); }};
};

}  // namespace quorbel::standin
