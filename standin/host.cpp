/*
 * Stands in for the host program: it runs a module's command and answers the calls the command
 * makes from a mesh of its own or from arrays lent to it. Host::run makes the host current and
 * switches its tables from Traps to Thunks for the length of the activation, then switches them
 * back, so that a call through a kept table is reported. The module looks up services, opens an
 * edit, and passes the edit's state to each operation, where Thunks::enter checks it against the
 * open session. Elements travel as encoded identifiers that are decoded and range-checked on
 * return. Moves wait in the session until done keeps them, and what the module did wrong is
 * collected as faults for the caller to read after the run.
 */
#include "standin/host.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "memory/large_pages.h"
#include "standin/module.h"
#include "standin/system.h"

namespace quorbel::standin {

namespace {

// The host whose activation is running. The host's plug-in interface passes no host
// pointer to the global look-up or to editBegin, and activations run one at a time.
Host *gCurrent = nullptr;

// Identifiers: kind tag in the high bits, index + 1 below, so none is null.
constexpr int kKindShift = 48;
// Selects the 48 bits under the tag. An int index plus one needs at most 32 of them, so an index
// cannot run into the tag.
constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kKindShift) - 1;

// Builds the number behind an identifier. For a kind whose value is 0, index 4 gives 1 << 48 | 5,
// which is 0x0001000000000005. Adding one to the kind keeps the tag from being zero, so a null
// pointer matches no kind.
std::uint64_t encode(ElementKind kind, int index) {
    return (static_cast<std::uint64_t>(kind) + 1) << kKindShift | (static_cast<std::uint64_t>(index) + 1);
}

// Undoes encode and doubts everything: an identifier of another kind, null, or an index at or past
// `count` gives kNoElement. The pointer is taken as a number and never followed, so any value the
// module passes can be tested here.
int decode(const void *id, ElementKind kind, std::size_t count) {
    const auto raw = reinterpret_cast<std::uintptr_t>(id);
    if (raw >> kKindShift != static_cast<std::uint64_t>(kind) + 1) {
        return kNoElement;
    }
    // A tag with an index part of zero wraps to the largest 64-bit value, which then fails the
    // range test below. No separate check for zero is needed.
    const std::uint64_t index = (raw & kIndexMask) - 1;
    return index < count ? static_cast<int>(index) : kNoElement;
}

// The layer every element is on, and the one surface name of every polygon.
constexpr std::int32_t kLayer = 1;
constexpr const char *kSurface = "Default";

// Late calls made while no activation ran.
std::vector<std::string> gLateCalls;

bool finite(const Position &p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

}  // namespace

// The three identifiers are numbers dressed as pointers. There is no object behind them, so they
// can be handed back and decoded but not dereferenced.
QbPointId pointId(int index) { return reinterpret_cast<QbPointId>(encode(ElementKind::Point, index)); }
QbPolygonId polygonId(int index) { return reinterpret_cast<QbPolygonId>(encode(ElementKind::Polygon, index)); }
QbEdgeId edgeId(int index) { return reinterpret_cast<QbEdgeId>(encode(ElementKind::Edge, index)); }

// Gives the text under which the module asks for a service. Host::lookup compares against it, so a
// service is reachable only while its name here equals the one the module passes.
const char *serviceName(Service service) {
    switch (service) {
    case Service::Messages: return QB_SERVICE_MESSAGES;
    case Service::ProductInfo: return QB_SERVICE_PRODUCT_INFO;
    case Service::StateQuery: return QB_SERVICE_STATE_QUERY;
    case Service::Panels: return QB_SERVICE_PANELS;
    case Service::HostDisplay: return QB_SERVICE_HOST_DISPLAY;
    }
    return "?";
}

// Gives the operation's name as it appears in fault texts. The enumerator's value is the index, so
// the names have to stand in the order of Op.
const char *opName(Op op) {
    static constexpr const char *kNames[] = {
        "lookup",
        "editBegin",
        "editBeginEx",
        "done",
        "pointCount",
        "polyCount",
        "countSelectedEdges",
        "pointScan",
        "polyScan",
        "scanSelectedPoints",
        "scanSelectedEdges",
        "scanSelectedPolygons",
        "pointInfo",
        "polyInfo",
        "polygonType",
        "edgeStartPoint",
        "edgeEndPoint",
        "pointPosition",
        "pntMove",
        "mode",
        "info",
        "error",
        "warning",
        "create",
        "destroy",
        "addControl",
        "panel set",
        "open",
        "close",
        "control get",
        "control set",
    };
    // Compares the numbers of names and operations, with ControlSet taken as the last one. Two
    // names in the wrong order would still pass, so a new operation needs its name at the matching
    // place.
    static_assert(std::size(kNames) == static_cast<std::size_t>(Op::ControlSet) + 1);
    return kNames[static_cast<std::size_t>(op)];
}

// One edit, from beginEdit to endEdit. Its address is the state the module passes back, and it
// stays in sessions_ after the edit has ended, so that a late use of that state can be told from a
// state that was never handed out.
struct Host::Session {
    Host *host;
    // The table given to the module lives inside the session, so the session must not move or be
    // freed while the module may still call through it.
    HostMeshEdit edit{};
    bool open = true;
    // Moves asked for so far. They reach the mesh when done is called with the keep code; until
    // then pointPosition still answers with the old position.
    std::vector<Move> pending;
    // Records handed out by pointInfo, polyInfo and the legacy scans; each stays valid
    // until the next call that hands out one of its kind.
    QbPointInfo pointInfo{};
    // Its `points` field refers to polygonPoints below, so refilling that vector for another
    // polygon changes what an earlier record shows.
    QbPolygonInfo polygonInfo{};
    std::vector<QbPointId> polygonPoints;
};

// What the thunks read: the host's own mesh, or the arrays it serves in its place.
struct Served {
    // Held by reference: a Served is a short-lived view made for one call, and it copies nothing
    // from the host.
    const Host &host;

    bool viewed() const { return host.serving_; }
    const Mesh &mesh() const { return host.mesh_; }
    const MeshView &view() const { return host.view_; }

    // The number of all elements of a kind, selected or not. It is the limit that decode checks an
    // index against, so the accessors below can index without a check of their own.
    std::size_t count(ElementKind kind) const {
        switch (kind) {
        case ElementKind::Point: return viewed() ? view().points.size() : mesh().points().size();
        case ElementKind::Polygon: return viewed() ? view().polygonTypes.size() : mesh().polygons().size();
        case ElementKind::Edge: return viewed() ? view().edges.size() : mesh().edges().size();
        }
        return 0;
    }
    // The true size of the selection. What the module is told may differ, since Thunks::count
    // passes this through Host::reportedCount.
    std::size_t selectedCount(ElementKind kind) const {
        switch (kind) {
        case ElementKind::Point: return viewed() ? view().pointSelection.size() : mesh().pointSelection().size();
        case ElementKind::Polygon: return viewed() ? view().polygonSelection.size() : mesh().polygonSelection().size();
        case ElementKind::Edge: return viewed() ? view().edges.size() : mesh().edgeSelection().size();
        }
        return 0;
    }
    // The i-th selected element of a kind; every served edge is selected, in order.
    int selected(ElementKind kind, std::size_t i) const {
        switch (kind) {
        case ElementKind::Point: return viewed() ? view().pointSelection[i] : mesh().pointSelection()[i];
        case ElementKind::Polygon: return viewed() ? view().polygonSelection[i] : mesh().polygonSelection()[i];
        case ElementKind::Edge: return viewed() ? static_cast<int>(i) : mesh().edgeSelection()[i];
        }
        return kNoElement;
    }
    const Position &position(std::size_t point) const {
        return viewed() ? view().points[point] : mesh().points()[point].position;
    }
    // For served arrays the answer comes from a flag per point that Host::serve prepared, so a
    // scan over all points does not search the selection list for each of them.
    bool pointSelected(std::size_t point) const {
        return viewed() ? host.viewPointSelected_[point] : mesh().points()[point].selected;
    }
    std::uint32_t polygonType(std::size_t polygon) const {
        return viewed() ? view().polygonTypes[polygon] : mesh().polygons()[polygon].type;
    }
    std::uint32_t polygonFlags(std::size_t polygon) const {
        return viewed() ? view().polygonFlags[polygon] : mesh().polygons()[polygon].flags;
    }
    bool polygonSelected(std::size_t polygon) const {
        return viewed() ? host.viewPolygonSelected_[polygon] : mesh().polygons()[polygon].selected;
    }
    // Served polygons lie end to end in one array, with one more start than there are polygons.
    // With starts {0, 4, 7}, polygon 1 begins at 4 and has 7 - 4 = 3 points. Host::serve has
    // checked that the starts never run backwards and end at the array's size.
    std::span<const int> polygonPoints(std::size_t polygon) const {
        if (!viewed()) {
            return mesh().polygons()[polygon].points;
        }
        const std::uint32_t begin = view().polygonStarts[polygon];
        return view().polygonPoints.subspan(begin, view().polygonStarts[polygon + 1] - begin);
    }
    std::pair<int, int> edge(std::size_t edge) const {
        if (viewed()) {
            return view().edges[edge];
        }
        const MeshEdge &e = mesh().edges()[edge];
        return {e.first, e.second};
    }
};

// The C entry points that the module calls; each records the call and forwards to the
// running host.
struct Thunks {
    using Session = Host::Session;

    // Records the call; gives the session when `state` is the open edit, else records
    // a fault and gives null, and the operation answers as for an unknown element.
    static Session *enter(QbEditState state, Op op, std::array<int, 4> args = {}, int element = kNoElement) {
        // Without a running host there is nowhere to record the call or report a fault, so the
        // operation just gives its failure answer.
        Host *host = gCurrent;
        if (host == nullptr) {
            return nullptr;
        }
        // Recorded before the state is checked, so a call with a wrong state also leaves its trace
        // in the order of calls.
        host->record({op, args, element, {}, 0});
        // The state comes from the module and may be anything. It is compared as an address and
        // followed only once it is known to be the open session.
        auto *session = reinterpret_cast<Session *>(state);
        if (session != nullptr && session == host->open_) {
            return session;
        }
        wrongState(*host, session, op);
        return nullptr;
    }

    // Out of line, as every fault path here: the calls of a sound module, several for each
    // element, then pay for no more than their checks.
    [[gnu::cold, gnu::noinline]] static void wrongState(Host &host, const Session *session, Op op) {
        // Sessions are kept after their edit ends, so a match here means an edit that was once
        // open. The comparison is by address alone, as the pointer may not lead to a session at
        // all.
        const bool stale = std::any_of(host.sessions_.begin(), host.sessions_.end(),
                                       [&](const auto &s) { return s.get() == session; });
        host.fault(FaultKind::Edit,
                   std::string(opName(op)) + (stale ? " called after the edit was ended"
                                                    : " called with an edit state the host did not hand out"));
    }

    // The record of the call being made, or null when calls are not recorded.
    static Call *last(Session &session) {
        // The pointer is good only until the next call is recorded, since that may move the
        // vector's contents. Callers use it at once, before any callback runs.
        Host &host = *session.host;
        return host.recordCalls_ ? &host.calls_.back() : nullptr;
    }

    // Compares all four argument slots. Those an operation does not use are zero on both sides:
    // pointScan compares {layers, 0, 0, 0} with {QB_LAYERS_PRIMARY, 0, 0, 0}. A mismatch is a
    // fault, but the call is still carried out.
    static void expectArgs(Session &session, Op op, std::array<int, 4> args, std::array<int, 4> expected) {
        if (args != expected) {
            session.host->fault(FaultKind::Edit,
                                std::string(opName(op)) + " called with other arguments than the host expects");
        }
    }

    template <class Id>
    static int element(Session &session, Id id, ElementKind kind, Op op) {
        // Decodes against the number of elements that exist now. An unknown identifier is reported
        // here, so callers only have to test for kNoElement and give their failure answer.
        const int index = decode(id, kind, Served{*session.host}.count(kind));
        if (index == kNoElement) {
            unknownElement(*session.host, op);
        }
        // Runs for an unknown identifier too, which leaves kNoElement in the record.
        if (Call *call = last(session)) {
            call->element = index;
        }
        return index;
    }

    [[gnu::cold, gnu::noinline]] static void unknownElement(Host &host, Op op) {
        // A bad identifier given to pntMove counts as a move fault, like a non-finite position, so
        // that both ways of asking for a bad move are found under one kind.
        host.fault(op == Op::PntMove ? FaultKind::Move : FaultKind::Edit,
                   std::string(opName(op)) + " called with an identifier the host did not hand out");
    }

    // ---- Global services ----

    static void *lookup(const char *name, int useCode) {
        // A look-up kept from an earlier run and called between runs ends here. It has no host to
        // report to, so it is noted as a late call.
        if (gCurrent == nullptr) {
            lateCall("the global look-up");
            return nullptr;
        }
        return gCurrent->lookup(name, useCode);
    }

    static void info(const char *first, const char *second) { message(Op::Info, first, second); }
    static void error(const char *first, const char *second) { message(Op::Error, first, second); }
    static void warning(const char *first, const char *second) { message(Op::Warning, first, second); }
    static void message(Op service, const char *first, const char *second) {
        if (gCurrent != nullptr) {
            gCurrent->message(service, first, second);
        }
    }

    static int mode(int query) {
        Host *host = gCurrent;
        if (host == nullptr) {
            return 0;
        }
        // The query is recorded as an argument, and the answer is the selection mode whatever was
        // asked.
        host->record({Op::Mode, {query}, kNoElement, {}, host->selectionMode_});
        return host->selectionMode_;
    }

    // Each of the two ways to begin an edit has its own failure switch, so the host can refuse one
    // and still grant the other.
    static QbMeshEdit *editBegin(int pointBuffer, int polygonBuffer, int selectMode) {
        return gCurrent != nullptr ? gCurrent->beginEdit(Op::EditBegin, gCurrent->editBeginFails_,
                                                         {pointBuffer, polygonBuffer, selectMode})
                                   : nullptr;
    }

    static QbMeshEdit *editBeginEx(int pointBuffer, int edgeBuffer, int polygonBuffer, int selectMode) {
        return gCurrent != nullptr ? gCurrent->beginEdit(Op::EditBeginEx, gCurrent->editBeginExFails_,
                                                         {pointBuffer, edgeBuffer, polygonBuffer, selectMode})
                                   : nullptr;
    }

    // ---- Mesh edit ----

    static void done(QbEditState state, int code, int selectionFlags) {
        // Ends the edit. The two arguments are checked and reported but do not stop the call: a
        // code that is neither keep nor discard drops the moves as discard would, and the edit is
        // closed either way.
        Session *session = enter(state, Op::Done, {code, selectionFlags});
        if (session == nullptr) {
            return;
        }
        Host &host = *session->host;
        if ((code != QB_DONE_KEEP && code != QB_DONE_DISCARD) || selectionFlags != 0) {
            host.fault(FaultKind::Edit,
                       "done called with code " + std::to_string(code) + " and " + std::to_string(selectionFlags));
        }
        // When calls are not recorded the code would be lost, so it is kept in a list of its own,
        // from which Host::doneCodes answers.
        if (!host.recordCalls_) {
            host.doneCodes_.push_back(code);
        }
        // Moves are applied in the order they were asked for, so the last one given for a point
        // wins. While arrays are served the list is empty, because pntMove adds nothing to it, and
        // the host's mesh stays as it was.
        if (code == QB_DONE_KEEP) {
            for (const Move &move : session->pending) {
                host.mesh_.setPosition(move.point, move.position);
            }
        }
        // Comes after the moves are applied, since endEdit empties the list.
        host.endEdit(*session);
    }

    static int count(QbEditState state, Op op, ElementKind kind, int layers, int mode) {
        Session *session = enter(state, op, {layers, mode});
        if (session == nullptr) {
            return 0;
        }
        expectArgs(*session, op, {layers, mode}, {QB_LAYERS_PRIMARY, QB_COUNT_SELECTED});
        // The real number is taken first and replaced only if one was set with
        // Host::setReportedCount. The scans do not use the replacement, so a module can be shown a
        // count that its scan then does not meet.
        const std::size_t actual = Served{*session->host}.selectedCount(kind);
        const int answer = session->host->reportedCount(kind, static_cast<int>(actual));
        if (Call *call = last(*session)) {
            call->answer = answer;
        }
        return answer;
    }
    static int pointCount(QbEditState s, int layers, int mode) {
        return count(s, Op::PointCount, ElementKind::Point, layers, mode);
    }
    static int polyCount(QbEditState s, int layers, int mode) {
        return count(s, Op::PolyCount, ElementKind::Polygon, layers, mode);
    }
    static int countSelectedEdges(QbEditState s, int layers, int mode) {
        return count(s, Op::CountSelectedEdges, ElementKind::Edge, layers, mode);
    }

    // Runs a scan: `deliver(i)` hands the i-th element to the callback and gives its
    // answer. The scan's call record is updated with the number delivered.
    template <class Deliver>
    static int scan(Session &session, std::size_t size, Deliver &&deliver) {
        std::vector<Call> &calls = session.host->calls_;
        // An index and not a pointer, because callbacks make calls of their own, which are
        // appended and may move the records. When calls are not recorded the list may be empty and
        // this value wraps round, but it is then not used.
        const std::size_t record = calls.size() - 1;
        const bool recorded = session.host->recordCalls_;
        int delivered = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Counted before the callback answers, so the element that stops the scan is included.
            // If the third of five callbacks gives a non-zero answer, the record says 3.
            ++delivered;
            if (deliver(i) != 0) {
                break;
            }
        }
        if (recorded) {
            calls[record].answer = delivered;
        }
        // A scan cut short by its callback gives 0 like a complete one. The answer 1 is left for a
        // state that is not the open edit.
        return 0;
    }

    static int pointScan(QbEditState state, QbPointScanFunc func, void *data, int layers) {
        Session *session = enter(state, Op::PointScan, {layers});
        if (session == nullptr) {
            return 1;
        }
        expectArgs(*session, Op::PointScan, {layers}, {QB_LAYERS_PRIMARY});
        // The size is taken once, before the first callback. All callbacks share the session's one
        // point record, so a callback that itself calls pointInfo overwrites the record it was
        // given.
        return scan(*session, Served{*session->host}.count(ElementKind::Point),
                    [&](std::size_t i) { return func(data, fillPointInfo(*session, static_cast<int>(i))); });
    }

    static const QbPointInfo *fillPointInfo(Session &session, int index) {
        const Served served{*session.host};
        const auto at = static_cast<std::size_t>(index);
        const Position &position = served.position(at);
        QbPointInfo &info = session.pointInfo;
        // Clears what the previous point left, so a field not set below reads as zero instead of
        // as stale data.
        info = {};
        info.id = pointId(index);
        info.layer = kLayer;
        info.flags = served.pointSelected(at) ? QB_FLAG_SELECTED : 0u;
        std::copy(position.begin(), position.end(), info.position);
        return &info;
    }

    // Fills the session's polygon record and the identifier list it refers to. `index` must be in
    // range, which the scan's bounds or element() have made sure of.
    static const QbPolygonInfo *fillPolygonInfo(Session &session, int index) {
        const Served served{*session.host};
        const auto at = static_cast<std::size_t>(index);
        const std::span<const int> points = served.polygonPoints(at);
        // Clearing keeps the vector's storage, so a scan over many polygons stops allocating once
        // the largest has been met.
        session.polygonPoints.clear();
        for (int point : points) {
            session.polygonPoints.push_back(pointId(point));
        }
        QbPolygonInfo &info = session.polygonInfo;
        info = {};
        info.id = polygonId(index);
        info.layer = kLayer;
        info.flags = served.polygonFlags(at) | (served.polygonSelected(at) ? QB_FLAG_SELECTED : 0u);
        info.pointCount = static_cast<std::int32_t>(points.size());
        // Taken after the last identifier is added, since growing the vector could have moved its
        // storage.
        info.points = session.polygonPoints.data();
        info.surface = kSurface;
        info.type = served.polygonType(at);
        return &info;
    }

    static int polyScan(QbEditState state, QbPolygonScanFunc func, void *data, int layers) {
        Session *session = enter(state, Op::PolyScan, {layers});
        if (session == nullptr) {
            return 1;
        }
        expectArgs(*session, Op::PolyScan, {layers}, {QB_LAYERS_PRIMARY});
        return scan(*session, Served{*session->host}.count(ElementKind::Polygon),
                    [&](std::size_t i) { return func(data, fillPolygonInfo(*session, static_cast<int>(i))); });
    }

    template <class Func, class MakeId>
    static int scanSelected(QbEditState state, Op op, Func func, void *data, int layers, int mode, MakeId makeId,
                            ElementKind kind, const std::vector<int> &(Mesh::*order)() const) {
        // Shared by the three scans of selected elements. `makeId` turns an index into the
        // identifier for the callback, and `order` names the Mesh function that gives the
        // selection in its order; for served arrays `order` is not used and `kind` picks the list
        // instead.
        Session *session = enter(state, op, {layers, mode});
        if (session == nullptr) {
            return 1;
        }
        expectArgs(*session, op, {layers, mode}, {QB_LAYERS_PRIMARY, QB_COUNT_SELECTED});
        const Served served{*session->host};
        if (served.viewed()) {
            // Served arrays do not change during a run: their ids are served as they are.
            return scan(*session, served.selectedCount(kind),
                        [&](std::size_t i) { return func(data, makeId(served.selected(kind, i))); });
        }
        // A copy: the selection must not change under the callbacks' feet.
        const std::vector<int> selection = (session->host->mesh_.*order)();
        return scan(*session, selection.size(), [&](std::size_t i) { return func(data, makeId(selection[i])); });
    }

    static int scanSelectedPoints(QbEditState state, QbPointIdScanFunc func, void *data, int layers, int mode) {
        return scanSelected(state, Op::ScanSelectedPoints, func, data, layers, mode, pointId, ElementKind::Point,
                            &Mesh::pointSelection);
    }
    static int scanSelectedEdges(QbEditState state, QbEdgeIdScanFunc func, void *data, int layers, int mode) {
        return scanSelected(state, Op::ScanSelectedEdges, func, data, layers, mode, edgeId, ElementKind::Edge,
                            &Mesh::edgeSelection);
    }
    static int scanSelectedPolygons(QbEditState state, QbPolygonIdScanFunc func, void *data, int layers, int mode) {
        return scanSelected(state, Op::ScanSelectedPolygons, func, data, layers, mode, polygonId, ElementKind::Polygon,
                            &Mesh::polygonSelection);
    }

    static const QbPointInfo *pointInfo(QbEditState state, QbPointId id) {
        Session *session = enter(state, Op::PointInfo);
        if (session == nullptr) {
            return nullptr;
        }
        const int index = element(*session, id, ElementKind::Point, Op::PointInfo);
        // Null answers both an unknown point and a wrong state; the faults tell the two apart.
        return index == kNoElement ? nullptr : fillPointInfo(*session, index);
    }

    static const QbPolygonInfo *polyInfo(QbEditState state, QbPolygonId id) {
        Session *session = enter(state, Op::PolyInfo);
        if (session == nullptr) {
            return nullptr;
        }
        const int index = element(*session, id, ElementKind::Polygon, Op::PolyInfo);
        return index == kNoElement ? nullptr : fillPolygonInfo(*session, index);
    }

    static std::uint32_t polygonType(QbEditState state, QbPolygonId id) {
        Session *session = enter(state, Op::PolygonType);
        if (session == nullptr) {
            return 0;
        }
        const int index = element(*session, id, ElementKind::Polygon, Op::PolygonType);
        return index == kNoElement ? 0 : Served{*session->host}.polygonType(static_cast<std::size_t>(index));
    }

    // Both ends of an edge go through here. `op` is the name under which the call is recorded and
    // also picks the end.
    static QbPointId edgePoint(QbEditState state, QbEdgeId id, Op op) {
        Session *session = enter(state, op);
        if (session == nullptr) {
            return nullptr;
        }
        const int index = element(*session, id, ElementKind::Edge, op);
        if (index == kNoElement) {
            return nullptr;
        }
        const auto [first, second] = Served{*session->host}.edge(static_cast<std::size_t>(index));
        return pointId(op == Op::EdgeStartPoint ? first : second);
    }
    static QbPointId edgeStartPoint(QbEditState state, QbEdgeId id) { return edgePoint(state, id, Op::EdgeStartPoint); }
    static QbPointId edgeEndPoint(QbEditState state, QbEdgeId id) { return edgePoint(state, id, Op::EdgeEndPoint); }

    // On a wrong state or an unknown point the caller's array is left as it was, so a module that
    // ignores the fault reads its own old values.
    static void pointPosition(QbEditState state, QbPointId id, double position[3]) {
        Session *session = enter(state, Op::PointPosition);
        if (session == nullptr) {
            return;
        }
        const int index = element(*session, id, ElementKind::Point, Op::PointPosition);
        if (index == kNoElement) {
            return;
        }
        const Position &p = Served{*session->host}.position(static_cast<std::size_t>(index));
        // Three stores: std::copy of three doubles compiles to a call to memmove.
        position[0] = p[0];
        position[1] = p[1];
        position[2] = p[2];
        if (Call *call = last(*session)) {
            call->position = p;
        }
    }

    static int pntMove(QbEditState state, QbPointId id, const double position[3]) {
        Session *session = enter(state, Op::PntMove);
        if (session == nullptr) {
            return 1;
        }
        Host &host = *session->host;
        // Copied before anything is checked, so that the record also shows the position of a move
        // that is refused.
        const Position p{position[0], position[1], position[2]};
        if (Call *call = last(*session)) {
            call->position = p;
        }
        const int index = element(*session, id, ElementKind::Point, Op::PntMove);
        // Without call records the move is kept here, including one with an unknown point or a
        // non-finite position, so Host::moves shows refused moves in either mode.
        if (!host.recordCalls_) {
            host.moves_.push_back({index, p});
        }
        // Tested after the identifier was looked up, so one call can give two faults: one for the
        // unknown point and one for the position.
        if (!finite(p)) {
            host.fault(FaultKind::Move, "pntMove called with a non-finite position");
            return 1;
        }
        if (index == kNoElement) {
            return 1;
        }
        // Served arrays are not the host's to change: their moves are in the record alone.
        if (!host.serving_) {
            // Set aside and not yet applied, because done may still discard the edit. Reads during
            // the edit go on seeing the mesh as it was when the edit began.
            session->pending.push_back({index, p});
        }
        return 0;
    }
};

// What a table holds once its activation has returned: every entry records the call
// as a fault and does nothing.
struct Traps {
    static void done(QbEditState, int, int) { lateCall("done"); }
    static int pointCount(QbEditState, int, int) { return late("pointCount", 0); }
    static int polyCount(QbEditState, int, int) { return late("polyCount", 0); }
    static int countSelectedEdges(QbEditState, int, int) { return late("countSelectedEdges", 0); }
    // The answers here match those the Thunks give for a wrong state: 1 from scans and moves, 0
    // from counts and null for pointers. A late caller thus meets an ordinary failure and the
    // fault is reported separately.
    static int pointScan(QbEditState, QbPointScanFunc, void *, int) { return late("pointScan", 1); }
    static int polyScan(QbEditState, QbPolygonScanFunc, void *, int) { return late("polyScan", 1); }
    static int scanSelectedPoints(QbEditState, QbPointIdScanFunc, void *, int, int) {
        return late("scanSelectedPoints", 1);
    }
    static int scanSelectedEdges(QbEditState, QbEdgeIdScanFunc, void *, int, int) {
        return late("scanSelectedEdges", 1);
    }
    static int scanSelectedPolygons(QbEditState, QbPolygonIdScanFunc, void *, int, int) {
        return late("scanSelectedPolygons", 1);
    }
    static const QbPointInfo *pointInfo(QbEditState, QbPointId) {
        return late<const QbPointInfo *>("pointInfo", nullptr);
    }
    static const QbPolygonInfo *polyInfo(QbEditState, QbPolygonId) {
        return late<const QbPolygonInfo *>("polyInfo", nullptr);
    }
    static std::uint32_t polygonType(QbEditState, QbPolygonId) { return late<std::uint32_t>("polygonType", 0); }
    static QbPointId edgeStartPoint(QbEditState, QbEdgeId) { return late<QbPointId>("edgeStartPoint", nullptr); }
    static QbPointId edgeEndPoint(QbEditState, QbEdgeId) { return late<QbPointId>("edgeEndPoint", nullptr); }
    static void pointPosition(QbEditState, QbPointId, double *) { lateCall("pointPosition"); }
    static int pntMove(QbEditState, QbPointId, const double *) { return late("pntMove", 1); }

    static QbMeshEdit *editBegin(int, int, int) { return late<QbMeshEdit *>("editBegin", nullptr); }
    static QbMeshEdit *editBeginEx(int, int, int, int) { return late<QbMeshEdit *>("editBeginEx", nullptr); }
    static void info(const char *, const char *) { lateCall("info"); }
    static void error(const char *, const char *) { lateCall("error"); }
    static void warning(const char *, const char *) { lateCall("warning"); }
    static int mode(int) { return late("mode", 0); }

    template <class Answer>
    static Answer late(const char *operation, Answer answer) {
        // Records first and then hands back the answer given, which lets each trap with a return
        // value be one line.
        lateCall(operation);
        return answer;
    }
};

// The used slots of a mesh edit table, from Thunks while the activation runs or from
// Traps once it has returned; the reserved slots are traps either way.
template <class Operations>
void fillMeshEdit(QbMeshEdit &edit) {
    // Thunks and Traps must both have every operation named here with the same signature. The
    // state and the layer are left alone, so a table can be switched to traps while the module
    // still holds its address.
    edit.done = Operations::done;
    edit.pointCount = Operations::pointCount;
    edit.polyCount = Operations::polyCount;
    edit.pointScan = Operations::pointScan;
    edit.polyScan = Operations::polyScan;
    edit.pointInfo = Operations::pointInfo;
    edit.polyInfo = Operations::polyInfo;
    edit.pntMove = Operations::pntMove;
    edit.countSelectedEdges = Operations::countSelectedEdges;
    edit.edgeStartPoint = Operations::edgeStartPoint;
    edit.edgeEndPoint = Operations::edgeEndPoint;
    edit.pointPosition = Operations::pointPosition;
    edit.polygonType = Operations::polygonType;
    edit.scanSelectedPoints = Operations::scanSelectedPoints;
    edit.scanSelectedEdges = Operations::scanSelectedEdges;
    edit.scanSelectedPolygons = Operations::scanSelectedPolygons;
}

// A table kept from an earlier run can be called during a later one. The fault then goes to the
// host running now; between runs it waits in a list until takeLateCalls collects it.
void lateCall(const char *operation) {
    std::string text = std::string(operation) + " called through a table of an activation that had returned";
    if (gCurrent != nullptr) {
        gCurrent->fault(FaultKind::Late, std::move(text));
    } else {
        gLateCalls.push_back(std::move(text));
    }
}

// Called for a slot the module has no business using. The table and offset are turned into a name
// for the text, and without a running host the call joins the late ones.
void reservedSlotCalled(Table table, std::size_t offset) {
    const std::string slot = slotName(table, offset);
    if (gCurrent == nullptr) {
        gLateCalls.push_back(slot + " called");
        return;
    }
    // Each fault is checked where the table's own calls are.
    FaultKind kind = FaultKind::Edit;
    switch (table) {
    case Table::CommandContext:
    case Table::MeshEdit: kind = FaultKind::Edit; break;
    case Table::Messages: kind = FaultKind::Message; break;
    case Table::StateQuery: kind = FaultKind::Service; break;
    case Table::PanelServices:
    case Table::PanelDrawing:
    case Table::Control: kind = FaultKind::Panel; break;
    }
    gCurrent->fault(kind, slot + " called: a slot the module must never call");
}

// Empties the list as it hands it over, so a late call is reported once. The list is shared by all
// hosts and does not say which one's table was used.
std::vector<std::string> Host::takeLateCalls() { return std::exchange(gLateCalls, {}); }

const char *faultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Edit: return "edit";
    case FaultKind::Move: return "move";
    case FaultKind::Service: return "service";
    case FaultKind::Panel: return "panel";
    case FaultKind::Result: return "result";
    case FaultKind::Message: return "message";
    case FaultKind::Late: return "late";
    }
    return "?";
}

namespace {

// Bits around the build in the product word, so that a module reading more than the
// build's bits gets a wrong build and the tests notice.
constexpr std::uintptr_t kProductWordOtherBits = 0x5A5A'0000'0B05'000Fu;

}  // namespace

// Leaves every function table trapped, so the tables are already guarded before the first run. The
// context points into this object, both through hostData and through the argument text.
Host::Host() {
    context_.hostData = this;
    context_.argument = argument_.c_str();
    trapReservedSlots(context_);
    trapReservedSlots(messageServices_);
    trapReservedSlots(stateQuery_);
    setTrapTables(true);
    // The instance is not used by the module: a recognisable value no system gives out.
    display_.instance = reinterpret_cast<void *>(std::uintptr_t{0x1D});
    display_.window = hostWindow();
}

// Defined here because the sessions are owned through unique_ptr, and destroying them needs the
// full definition of Session above.
Host::~Host() = default;

// Switches the operations of the context, message and state-query tables together. The tables of
// mesh edits belong to sessions and are switched by fillMeshEdit instead.
void Host::setTrapTables(bool traps) {
    context_.editBegin = traps ? Traps::editBegin : Thunks::editBegin;
    context_.editBeginEx = traps ? Traps::editBeginEx : Thunks::editBeginEx;
    messageServices_.info = traps ? Traps::info : Thunks::info;
    messageServices_.error = traps ? Traps::error : Thunks::error;
    messageServices_.warning = traps ? Traps::warning : Thunks::warning;
    stateQuery_.mode = traps ? Traps::mode : Thunks::mode;
}

std::uintptr_t Host::productInfoWord() const {
    // Clears the build's field in the filler first and then puts the build there. The second mask
    // drops bits of a build too large for its field, so they cannot disturb the filler around it.
    return (kProductWordOtherBits & ~std::uintptr_t{QB_PRODUCT_BUILD_MASK}) |
           ((std::uintptr_t{build_} << QB_PRODUCT_BUILD_SHIFT) & QB_PRODUCT_BUILD_MASK);
}

// A withdrawn service is looked up as if the host lacked it. The setting outlasts a run and holds
// until offer is called.
void Host::withdraw(Service service) { withdrawn_[static_cast<std::size_t>(service)] = true; }
void Host::offer(Service service) { withdrawn_[static_cast<std::size_t>(service)] = false; }
bool Host::offers(Service service) const { return !withdrawn_[static_cast<std::size_t>(service)]; }

// Replaces the answer to the selected-element count of one kind; an empty value brings back the
// true one. With 4 points selected and 7 set here, pointCount answers 7 while scanSelectedPoints
// still delivers 4.
void Host::setReportedCount(ElementKind kind, std::optional<int> count) {
    reportedCounts_[static_cast<std::size_t>(kind)] = count;
}

int Host::reportedCount(ElementKind kind, int actual) const {
    return reportedCounts_[static_cast<std::size_t>(kind)].value_or(actual);
}

void Host::fault(FaultKind kind, std::string text) {
    // Text and kind lie in two lists at the same index, so both must grow and be cleared together.
    faults_.push_back(std::move(text));
    faultKinds_.push_back(kind);
}

void *Host::lookup(const char *name, int useCode) {
    // A null name is treated as an empty one, since a string_view cannot be made from a null
    // pointer.
    const std::string_view wanted = name != nullptr ? name : "";
    const auto known =
        std::find_if(kAllServices.begin(), kAllServices.end(), [&](Service s) { return wanted == serviceName(s); });
    const int element = known != kAllServices.end() ? static_cast<int>(*known) : kNoElement;
    // Recorded before the service is granted or refused, with its number as the element, or
    // kNoElement for a name the host does not know.
    record({Op::Lookup, {useCode}, element, {}, 0});
    // A wrong use code is a fault, but the look-up goes on and may still hand out the service.
    if (useCode != QB_USE_CODE) {
        fault(FaultKind::Service,
              "look-up of \"" + std::string(wanted) + "\" with use code " + std::to_string(useCode));
    }
    // An unknown name and a withdrawn service both give null without a fault, since asking for
    // something the host lacks is allowed.
    if (known == kAllServices.end() || !offers(*known)) {
        return nullptr;
    }
    switch (*known) {
    case Service::Messages: return &messageServices_;
    // This service is no table: the pointer itself carries the bits that hold the build, and must
    // not be followed.
    case Service::ProductInfo: return reinterpret_cast<void *>(productInfoWord());
    case Service::StateQuery: return &stateQuery_;
    case Service::HostDisplay: return &display_;
    case Service::Panels: return panels_.services();
    }
    return nullptr;
}

QbMeshEdit *Host::beginEdit(Op op, bool fails, std::array<int, 4> args) {
    record({op, args, kNoElement, {}, 0});
    // editBegin has three arguments, so its fourth slot is zero, while editBeginEx has the edge
    // buffer as well, which moves the select mode to the last slot.
    const std::array<int, 4> expected = op == Op::EditBegin ? std::array<int, 4>{0, 0, QB_EDIT_SELECT_MODE}
                                                            : std::array<int, 4>{0, 0, 0, QB_EDIT_SELECT_MODE};
    if (args != expected) {
        fault(FaultKind::Edit, std::string(opName(op)) + " called with other arguments than the host expects");
    }
    // A refusal that was asked for comes before the check for an open edit and is no fault of the
    // module's.
    if (fails) {
        return nullptr;
    }
    // One edit at a time: enter knows a valid state by comparing it with the single open_, so a
    // second edit would make the first one's state look stale.
    if (open_ != nullptr) {
        fault(FaultKind::Edit, std::string(opName(op)) + " called while another edit is open");
        return nullptr;
    }
    // Allocated on its own so that its address stays the same when sessions_ grows. The module
    // holds two pointers into it, the table and the state.
    auto session = std::make_unique<Session>();
    session->host = this;
    session->edit.table.state = reinterpret_cast<QbEditState>(session.get());
    session->edit.table.layer = kLayer;
    fillMeshEdit<Thunks>(session->edit.table);
    trapReservedSlots(session->edit);
    // Takes over the buffers the last edit gave back, which are empty but keep their storage.
    session->pending = std::move(spareMoves_);
    session->polygonPoints = std::move(sparePolygonPoints_);
    // Taken before the next line moves the pointer away, after which session.get() would give
    // null.
    open_ = session.get();
    sessions_.push_back(std::move(session));
    if (recordCalls_) {
        // The record was made with the answer 0, so 1 marks an edit that was really opened.
        // Nothing has been recorded since, so the last record is still this call's.
        calls_.back().answer = 1;
    }
    return &open_->edit.table;
}

// Closes an edit for done and for a run that left one open. Any moves to be kept must already be
// in the mesh, since the waiting ones are dropped here.
void Host::endEdit(Session &session) {
    // The session stays for the fault checks; its buffers go to the next edit, emptied, so that a host running
    // many commands neither keeps one buffer per run nor regrows one for every run.
    session.pending.clear();
    session.polygonPoints.clear();
    spareMoves_ = std::move(session.pending);
    sparePolygonPoints_ = std::move(session.polygonPoints);
    session.open = false;
    // From here on enter refuses the session's state. Its table still holds the Thunks until the
    // run is over, so a further call is reported as made after the edit was ended.
    open_ = nullptr;
}

void Host::message(Op service, const char *first, const char *second) {
    if (first == nullptr) {
        // A missing first text is a fault, yet the message is still kept with an empty text, so
        // the list shows that something was sent.
        fault(FaultKind::Message, std::string(opName(service)) + " called without a first text");
    }
    // The element is the index the message is about to get in messages_, so the record has to be
    // made before the message is added.
    record({service, {}, static_cast<int>(messages_.size()), {}, 0});
    // A null second text is kept apart from an empty one: the first gives no value, the second an
    // empty string.
    messages_.push_back({service, first != nullptr ? first : "",
                         second != nullptr ? std::optional<std::string>(second) : std::nullopt});
}

// Runs one command from start to end and gives the activation's result. An unknown command or a
// run inside a run throws before anything is cleared, so the previous run's results are still
// there. Misuse by the module does not throw; it is left in the faults.
int Host::run(const LoadedModule &module, std::string_view command) {
    const CommandRecord *record = module.find(command);
    if (record == nullptr) {
        throw std::invalid_argument("the module has no command \"" + std::string(command) + "\"");
    }
    if (gCurrent != nullptr) {
        throw std::logic_error("a command is already running");
    }
    // What the last run left is cleared, while the mesh, the ended sessions and the settings of
    // the host stay.
    calls_.clear();
    moves_.clear();
    if (serving_) {
        // takeMoves may have carried off the list together with its storage, so the room that
        // serve set aside is asked for again.
        memory::reserveLarge(moves_, view_.pointSelection.size());
    }
    doneCodes_.clear();
    messages_.clear();
    faults_.clear();
    faultKinds_.clear();
    // Set again for each run, as a change to argument_ may have moved its text and left the old
    // pointer dangling.
    context_.argument = argument_.c_str();

    // Sessions from here on belong to this run. With two kept from earlier runs and one opened
    // now, the loop below touches only index 2; the others already hold traps.
    const std::size_t firstSession = sessions_.size();
    // Set before the tables go live, since the Thunks find their host through it. After the
    // activation the tables are trapped first and this is cleared last.
    gCurrent = this;
    setTrapTables(false);
    panels_.beginRun();
    const int result = record->activate(kInterfaceVersion, Thunks::lookup, &context_, nullptr);
    result_ = result;
    panels_.endRun();
    setTrapTables(true);
    gCurrent = nullptr;

    if (!recordCalls_) {
        // The panels record their few calls as they go, which their own checks read.
        calls_.clear();
    }
    // Checked once the module has returned, when it can no longer end the edit itself. The edit is
    // closed without being kept, so its waiting moves never reach the mesh.
    if (open_ != nullptr) {
        fault(FaultKind::Edit, "the activation returned with its edit still open");
        endEdit(*open_);
    }
    for (std::size_t i = firstSession; i < sessions_.size(); ++i) {
        // The module may have kept the edit's table, so its operations are replaced in place, and
        // a later call through it is reported as late.
        fillMeshEdit<Traps>(sessions_[i]->edit.table);
    }
    // A missing service is an accepted outcome, as the host can withdraw services. Any other
    // result than these two is a fault.
    if (result != QB_RESULT_OK && result != QB_RESULT_MISSING_SERVICE) {
        fault(FaultKind::Result, "the activation returned " + std::to_string(result));
    }
    // An error in the panel script is thrown last, when the tables are trapped and no host is
    // current, so the host can run again afterwards.
    if (!panels_.scriptError().empty()) {
        throw std::invalid_argument(panels_.scriptError());
    }
    return result;
}

// Makes the host answer from the caller's arrays in place of its own mesh. The arrays are checked
// here once, because the operations index them during a run without further checks. Bad input
// throws before serving is switched on.
void Host::serve(const MeshView &view) {
    const auto check = [](std::span<const int> indices, std::size_t count, const char *kind) {
        for (const int index : indices) {
            if (index < 0 || static_cast<std::size_t>(index) >= count) {
                throw std::out_of_range(std::string(kind) + " index " + std::to_string(index) + " is out of range (" +
                                        std::to_string(count) + " in the mesh)");
            }
        }
    };
    const std::size_t polygons = view.polygonTypes.size();
    // A mesh without polygons may leave all three arrays empty. Otherwise the starts need one
    // entry more than there are polygons.
    const bool noPolygons = polygons == 0 && view.polygonStarts.empty() && view.polygonPoints.empty();
    // Two polygons of 4 and 3 points need starts {0, 4, 7}, two flags and 7 points. The size is
    // compared first, so back() is not reached on an empty array.
    if (!noPolygons && (view.polygonStarts.size() != polygons + 1 || view.polygonFlags.size() != polygons ||
                        view.polygonStarts.back() != view.polygonPoints.size())) {
        throw std::invalid_argument("the served polygon arrays do not match");
    }
    for (std::size_t i = 0; i < polygons; ++i) {
        // Starts such as {0, 5, 3} would give polygon 1 a length of 3 - 5, which wraps to a huge
        // number. With the last start equal to the number of points, rising starts keep every
        // polygon inside the array.
        if (view.polygonStarts[i] > view.polygonStarts[i + 1]) {
            throw std::invalid_argument("the served polygon starts run backwards at polygon " + std::to_string(i));
        }
    }
    // These checks have to come before the flags are made below, which use each index without
    // testing it.
    check(view.polygonPoints, view.points.size(), "point");
    check(view.pointSelection, view.points.size(), "point");
    check(view.polygonSelection, polygons, "polygon");
    for (const auto &[first, second] : view.edges) {
        // Wraps the two ends in a temporary array so that the same check serves; it lasts until
        // the call returns.
        check({{first, second}}, view.points.size(), "point");
    }
    // Turns a selection list into one flag per element. A selection of {3, 5, 3} is refused at its
    // last entry, since a repeated element would be counted and scanned twice.
    const auto flags = [](std::span<const int> selection, std::size_t count, const char *kind) {
        std::vector<bool> selected(count, false);
        for (const int index : selection) {
            if (selected[static_cast<std::size_t>(index)]) {
                throw std::invalid_argument(std::string(kind) + " " + std::to_string(index) + " is selected twice");
            }
            selected[static_cast<std::size_t>(index)] = true;
        }
        return selected;
    };
    viewPointSelected_ = flags(view.pointSelection, view.points.size(), "point");
    viewPolygonSelected_ = flags(view.polygonSelection, polygons, "polygon");
    // Copies the view, not the arrays: a span in it, such as polygonPoints, still refers to the
    // caller's data, which must stay in place while the host serves it.
    view_ = view;
    serving_ = true;
    // Commands move selected points: room for one move each, which costs memory only
    // as it is used, on large pages as the mesh's arrays are.
    memory::reserveLarge(moves_, view.pointSelection.size());
}

// Without call records this hands over the list itself and leaves none behind, so a second call
// gives nothing until the next run. With records it builds a fresh list each time and the records
// stay.
std::vector<Move> Host::takeMoves() { return recordCalls_ ? moves() : std::exchange(moves_, {}); }

// Gives the moves as they were asked for, not as they were kept: those of a discarded edit and
// refused ones are included, an unknown point appearing as kNoElement.
std::vector<Move> Host::moves() const {
    if (!recordCalls_) {
        return moves_;
    }
    std::vector<Move> moves;
    for (const Call &call : calls_) {
        if (call.op == Op::PntMove) {
            moves.push_back({call.element, call.position});
        }
    }
    return moves;
}

std::vector<int> Host::doneCodes() const {
    if (!recordCalls_) {
        return doneCodes_;
    }
    std::vector<int> codes;
    for (const Call &call : calls_) {
        if (call.op == Op::Done) {
            // The first argument of done is its code; it is listed even when it was neither keep
            // nor discard.
            codes.push_back(call.args[0]);
        }
    }
    return codes;
}

// Reads the call records alone, so after a run without recording it is empty, as is every answer
// of count(Op) below zero.
std::vector<Op> Host::ops() const {
    std::vector<Op> ops;
    ops.reserve(calls_.size());
    for (const Call &call : calls_) {
        ops.push_back(call.op);
    }
    return ops;
}

int Host::count(Op op) const {
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Call &c) { return c.op == op; }));
}

}  // namespace quorbel::standin
