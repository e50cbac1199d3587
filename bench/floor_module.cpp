// floor.p: per Quorbel command, a floor command making the same host calls for the same selection, computing nothing.
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"
#include "interface/host_api.h"
#include "interface/windows_api.h"

namespace {

using quorbel::SelectedEdge;
using quorbel::SelectedPoint;

// The records keep geometry's opaque identifiers; the host takes its own type back.
QbPointId hostPointId(quorbel::ElementId id) { return static_cast<QbPointId>(const_cast<void *>(id)); }

constexpr unsigned kSelectionScanBuild = 998;
constexpr int kStop = 4;

unsigned hostBuild(QbGlobalLookup global) {
    const auto word = reinterpret_cast<std::uintptr_t>(global(QB_SERVICE_PRODUCT_INFO, QB_USE_CODE));
    return (static_cast<std::uint32_t>(word) & QB_PRODUCT_BUILD_MASK) >> QB_PRODUCT_BUILD_SHIFT;
}

const QbMessageServices *lookupMessages(QbGlobalLookup global) {
    return static_cast<const QbMessageServices *>(global(QB_SERVICE_MESSAGES, QB_USE_CODE));
}

// The same allocation form and alignment as the module's record buffers, so that both count alike.
template <class T, std::size_t Alignment>
class Buffer {
  public:
    explicit Buffer(int count) {
        if (count > 0) {
            const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);  // NOLINT: T may be a pointer
            data_ = static_cast<T *>(::operator new (bytes, std::align_val_t{Alignment}, std::nothrow));
        }
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() {
        if (data_ != nullptr) {
            ::operator delete (data_, std::align_val_t{Alignment});
        }
    }
    T *data() const { return data_; }

  private:
    T *data_ = nullptr;
};

using PointBuffer = Buffer<SelectedPoint, 16>;

// ---- Gathering: the records stored as delivered ----

template <class Record>
struct Store {
    const QbMeshEdit *edit;
    Record *records;
    int count;
    int capacity;
};

void readPosition(const QbMeshEdit &edit, unsigned build, QbPointId id, double (&xyz)[3]) {
    if (build >= kSelectionScanBuild) {
        edit.pointPosition(edit.state, id, xyz);
        return;
    }
    if (const QbPointInfo *info = edit.pointInfo(edit.state, id)) {
        std::memcpy(xyz, info->position, sizeof xyz);
    }
}

int storePoint(void *data, QbPointId id) {
    auto &store = *static_cast<Store<SelectedPoint> *>(data);
    if (store.count < store.capacity) {
        double xyz[3] = {0.0, 0.0, 0.0};
        store.edit->pointPosition(store.edit->state, id, xyz);
        store.records[store.count++] = {xyz[0], xyz[1], xyz[2], id};
    }
    return 0;
}

int storePointInfo(void *data, const QbPointInfo *info) {
    auto &store = *static_cast<Store<SelectedPoint> *>(data);
    if ((info->flags & QB_FLAG_SELECTED) != 0 && store.count < store.capacity) {
        store.records[store.count++] = {info->position[0], info->position[1], info->position[2], info->id};
    }
    return 0;
}

template <class Id>
int storeId(void *data, QbPointId id) {
    auto &store = *static_cast<Store<Id> *>(data);
    if (store.count < store.capacity) {
        store.records[store.count++] = reinterpret_cast<Id>(id);
    }
    return 0;
}

template <class Id>
int storeIdInfo(void *data, const QbPointInfo *info) {
    return (info->flags & QB_FLAG_SELECTED) != 0 ? storeId<Id>(data, info->id) : 0;
}

int gatherPoints(const QbMeshEdit &edit, unsigned build, SelectedPoint *records, int capacity) {
    Store<SelectedPoint> store{&edit, records, 0, capacity};
    if (build >= kSelectionScanBuild) {
        edit.scanSelectedPoints(edit.state, storePoint, &store, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else {
        edit.pointScan(edit.state, storePointInfo, &store, QB_LAYERS_PRIMARY);
    }
    return store.count;
}

template <class Id>
int gatherIds(const QbMeshEdit &edit, unsigned build, Id *records, int capacity) {
    Store<Id> store{&edit, records, 0, capacity};
    if (build >= kSelectionScanBuild) {
        edit.scanSelectedPoints(edit.state, storeId<Id>, &store, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    } else {
        edit.pointScan(edit.state, storeIdInfo<Id>, &store, QB_LAYERS_PRIMARY);
    }
    return store.count;
}

void move(const QbMeshEdit &edit, const SelectedPoint &record) {
    const double xyz[3] = {record.x, record.y, record.z};
    edit.pntMove(edit.state, hostPointId(record.id), xyz);
}

// ---- The option panel: the same controls and as many calls of each kind ----

struct ControlShape {
    std::int32_t type;
    const char *typeName;
    const char *label;
    const char *const *items;
};

struct PanelShape {
    const ControlShape *controls;
    int controlCount;
    int controlSets;
    int controlGets;
};

constexpr int kPanelWidth = 160;
constexpr int kPanelHeight = 100;

void openPanel(QbPanel panel, void *userData) {
    auto &services = *static_cast<QbPanelServices *>(userData);
    int left = 0;
    services.set(panel, QB_PANEL_LEFT, &left);
}

int ignoreKey(QbPanel /*panel*/, void * /*userData*/, std::uint16_t /*key*/) { return 0; }

// Non-zero when accepted.
int floorPanel(QbGlobalLookup global, const char *title, const PanelShape &shape) {
    auto *services = static_cast<QbPanelServices *>(global(QB_SERVICE_PANELS, QB_USE_CODE));
    if (services == nullptr) {
        return 0;
    }
    QbPanel panel = services->create(title, nullptr);
    if (panel == nullptr) {
        return 0;
    }
    services->globalLookup = global;
    services->userData = nullptr;
    RECT desktop{0, 0, 0, 0};
    GetClientRect(GetDesktopWindow(), &desktop);
    std::array<QbControl *, 16> controls{};
    for (int i = 0; i < shape.controlCount; ++i) {
        const ControlShape &c = shape.controls[i];
        QbControlDescription description;
        std::memset(&description, 0, sizeof description);
        description.type = c.type;
        if (c.type == QB_CONTROL_CHOICE) {
            description.choice.items = c.items;
        }
        controls[static_cast<std::size_t>(i)] = services->addControl(panel, c.typeName, &description, c.label);
    }
    for (int i = 0; i < shape.controlSets; ++i) {
        QbControl *control = controls[static_cast<std::size_t>(i % shape.controlCount)];
        QbValue value;
        std::memset(&value, 0, sizeof value);
        value.type = QB_VALUE_INT;
        control->set(control, QB_CONTROL_TOP, &value);
    }
    services->set(panel, QB_PANEL_USER_DATA, services);
    services->set(panel, QB_PANEL_KEY_FUNC, reinterpret_cast<void *>(ignoreKey));
    services->set(panel, QB_PANEL_OPEN_FUNC, reinterpret_cast<void *>(openPanel));
    int width = kPanelWidth;
    int height = kPanelHeight;
    int top = 0;
    services->set(panel, QB_PANEL_WIDTH, &width);
    services->set(panel, QB_PANEL_HEIGHT, &height);
    services->set(panel, QB_PANEL_TOP, &top);
    const int accepted = services->open(panel, QB_PANEL_OPEN_FLAGS);
    if (accepted != 0) {
        for (int i = 0; i < shape.controlGets; ++i) {
            QbValue value;
            std::memset(&value, 0, sizeof value);
            value.type = QB_VALUE_INT;
            controls[0]->get(controls[0], QB_CONTROL_VALUE, &value);
        }
    }
    services->destroy(panel);
    return accepted;
}

constexpr const char *kInitialItems[] = {"1stSet", "Recent", nullptr};
constexpr const char *kPairingItems[] = {"1 : 2", "1:n/2", "circle", nullptr};
constexpr const char *kModeItems[] = {"nearCB", "keepCB", "extCA", "extBA", "crosNB", "flatN-", "rotCB", nullptr};

constexpr ControlShape kButton = {QB_CONTROL_BUTTON, "ButtonControl", "b", nullptr};
constexpr ControlShape kQuorbelControls[] = {
    {QB_CONTROL_FLOAT, "FloatControl", "Length", nullptr},
    {QB_CONTROL_CHOICE, "ChoiceControl", "", kInitialItems},
    {QB_CONTROL_CHOICE, "ChoiceControl", "sel", kPairingItems},
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
};
constexpr ControlShape kRightAngleControls[] = {
    {QB_CONTROL_CHOICE, "ChoiceControl", "", kModeItems},
    {QB_CONTROL_ANGLE, "AngleControl", "rot", nullptr},
};
constexpr ControlShape kEllipseControls[] = {
    {QB_CONTROL_ANGLE, "AngleControl", "rot", nullptr},
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
    kButton,
};

constexpr PanelShape kQuorbelPanel = {kQuorbelControls, 10, 40, 3};
constexpr PanelShape kRightAnglePanel = {kRightAngleControls, 2, 2, 2};
constexpr PanelShape kEllipsePanel = {kEllipseControls, 9, 33, 1};

// ---- Reporting a measurement: the clipboard and the box ----

void report(QbGlobalLookup global, const QbMessageServices &messages) {
    const auto *display = static_cast<const QbHostDisplayInfo *>(global(QB_SERVICE_HOST_DISPLAY, QB_USE_CODE));
    if (display == nullptr) {
        return;
    }
    constexpr char kText[] = "0";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof kText);
    if (block == nullptr) {
        return;
    }
    lstrcpyA(static_cast<LPSTR>(GlobalLock(block)), kText);
    GlobalUnlock(block);
    if (OpenClipboard(static_cast<HWND>(display->window)) == 0) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    messages.info(kText, "Copied");
}

// ---- The point-placing commands ----

struct Begun {
    const QbMessageServices *messages;
    unsigned build;
    QbMeshEdit *edit;
    int counted;
};

// Look-ups, begin and count, in the commands' order; null edit when the run ends there.
Begun begin(QbGlobalLookup global, void *context, int minimum) {
    Begun b{lookupMessages(global), hostBuild(global), nullptr, 0};
    b.edit = static_cast<const QbCommandContext *>(context)->editBegin(0, 0, QB_EDIT_SELECT_MODE);
    if (b.edit == nullptr) {
        return b;
    }
    b.counted = b.edit->pointCount(b.edit->state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (b.counted < minimum) {
        b.edit->done(b.edit->state, QB_DONE_DISCARD, 0);
        b.edit = nullptr;
    }
    return b;
}

int floorSetQuorbel(int, QbGlobalLookup global, void *context, void *) {
    const Begun b = begin(global, context, 2);
    if (b.edit == nullptr) {
        return QB_RESULT_OK;
    }
    PointBuffer points(b.counted);
    const int n = gatherPoints(*b.edit, b.build, points.data(), b.counted);
    if (floorPanel(global, "SetQuorbel", kQuorbelPanel) != 0) {
        // The pairing the panel opens with: "1 : 2" for even counts, "1:n/2" for odd.
        for (int i = 0; i < n / 2; ++i) {
            move(*b.edit, points.data()[(n & 1) == 0 ? 2 * i + 1 : n - 2 - i]);
        }
    }
    b.edit->done(b.edit->state, QB_DONE_KEEP, 0);
    return QB_RESULT_OK;
}

int floorSetRightAngle(int, QbGlobalLookup global, void *context, void *) {
    const Begun b = begin(global, context, 3);
    if (b.edit == nullptr) {
        return QB_RESULT_OK;
    }
    floorPanel(global, "SetRightAngle", kRightAnglePanel);
    PointBuffer points(b.counted);
    const int n = gatherPoints(*b.edit, b.build, points.data(), b.counted);
    // The mode the panel opens with, "nearCB": the third point of each triple moves.
    for (int k = 0; k + 2 < n; k += 3) {
        move(*b.edit, points.data()[k + 2]);
    }
    b.edit->done(b.edit->state, QB_DONE_KEEP, 0);
    return QB_RESULT_OK;
}

int floorSetVecByEllipseAngle(int, QbGlobalLookup global, void *context, void *) {
    const Begun b = begin(global, context, 4);
    if (b.edit == nullptr) {
        return QB_RESULT_OK;
    }
    floorPanel(global, "SetVecByEllipseAngle", kEllipsePanel);
    PointBuffer points(b.counted);
    const int n = gatherPoints(*b.edit, b.build, points.data(), b.counted);
    for (int k = n - 1; k >= 3; --k) {
        move(*b.edit, points.data()[k]);
    }
    b.edit->done(b.edit->state, QB_DONE_KEEP, 0);
    b.messages->info("U", nullptr);
    return QB_RESULT_OK;
}

int floorSetDivAngle(int, QbGlobalLookup global, void *context, void *) {
    const Begun b = begin(global, context, 4);
    if (b.edit == nullptr) {
        return QB_RESULT_OK;
    }
    PointBuffer points(b.counted);
    const int n = gatherPoints(*b.edit, b.build, points.data(), b.counted);
    for (int k = 3; k < n; ++k) {
        move(*b.edit, points.data()[k]);
    }
    b.edit->done(b.edit->state, QB_DONE_KEEP, 0);
    b.messages->info("Rot", nullptr);
    return QB_RESULT_OK;
}

int floorMovPntCrvInterpPos(int, QbGlobalLookup global, void *context, void *) {
    QbMeshEdit *edit = static_cast<const QbCommandContext *>(context)->editBegin(0, 0, QB_EDIT_SELECT_MODE);
    if (edit == nullptr) {
        return QB_RESULT_OK;
    }
    const int counted = edit->pointCount(edit->state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (counted < 5) {
        edit->done(edit->state, QB_DONE_DISCARD, 0);
        return QB_RESULT_OK;
    }
    Buffer<QbPointId, alignof(QbPointId)> ids(counted);
    const unsigned build = hostBuild(global);
    const int n = gatherIds(*edit, build, ids.data(), counted);
    double control[4][3] = {};
    for (int i = 0; i < 4; ++i) {
        readPosition(*edit, build, ids.data()[i], control[i]);
    }
    // No positions of their own were read for the moved points: each goes to the span's start.
    for (int i = 4; i < n; ++i) {
        edit->pntMove(edit->state, ids.data()[i], control[1]);
    }
    edit->done(edit->state, QB_DONE_KEEP, 0);
    return QB_RESULT_OK;
}

// ---- The measuring commands ----

struct PolygonFound {
    const QbMeshEdit *edit;
    QbPolygonId polygon;
};

bool measurable(std::uint32_t type) {
    return type == QB_POLYGON_FACE || type == QB_POLYGON_CURVE || type == QB_POLYGON_BONE;
}

int polygonById(void *data, QbPolygonId id) {
    auto &found = *static_cast<PolygonFound *>(data);
    if (!measurable(found.edit->polygonType(found.edit->state, id))) {
        return 0;
    }
    found.polygon = id;
    return kStop;
}

int polygonByInfo(void *data, const QbPolygonInfo *info) {
    auto &found = *static_cast<PolygonFound *>(data);
    if ((info->flags & QB_FLAG_SELECTED) == 0 || !measurable(info->type)) {
        return 0;
    }
    found.polygon = info->id;
    return kStop;
}

int storeEdge(void *data, QbEdgeId id) {
    auto &store = *static_cast<Store<SelectedEdge> *>(data);
    if (store.count >= store.capacity) {
        return 0;
    }
    const QbMeshEdit &edit = *store.edit;
    SelectedEdge &edge = store.records[store.count++];
    edge.id = id;
    double xyz[3] = {0.0, 0.0, 0.0};
    edge.firstId = edit.edgeStartPoint(edit.state, id);
    edit.pointPosition(edit.state, hostPointId(edge.firstId), xyz);
    edge.first = {xyz[0], xyz[1], xyz[2], nullptr};
    edge.secondId = edit.edgeEndPoint(edit.state, id);
    edit.pointPosition(edit.state, hostPointId(edge.secondId), xyz);
    edge.second = {xyz[0], xyz[1], xyz[2], nullptr};
    return 0;
}

void lengthOfPoints(QbGlobalLookup global, const QbMessageServices &messages, unsigned build, QbMeshEdit &edit) {
    const int counted = edit.pointCount(edit.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (counted >= 2) {
        PointBuffer positions(counted);
        gatherPoints(edit, build, positions.data(), counted);
        edit.done(edit.state, QB_DONE_DISCARD, 0);
        report(global, messages);
        return;
    }
    edit.done(edit.state, QB_DONE_DISCARD, 0);
}

void lengthOfPolygon(QbGlobalLookup global, const QbMessageServices &messages, unsigned build, QbMeshEdit &edit) {
    PolygonFound found{&edit, nullptr};
    if (edit.polyCount(edit.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED) >= 1) {
        if (build >= kSelectionScanBuild) {
            edit.scanSelectedPolygons(edit.state, polygonById, &found, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
        } else {
            edit.polyScan(edit.state, polygonByInfo, &found, QB_LAYERS_PRIMARY);
        }
    }
    const QbPolygonInfo *info = found.polygon != nullptr ? edit.polyInfo(edit.state, found.polygon) : nullptr;
    if (info != nullptr && info->pointCount >= 2) {
        const int count = info->pointCount;
        const QbPointId *points = info->points;
        // As large a block as the module takes: the points, then a curve's control points and tangents.
        const int extra = info->type == QB_POLYGON_CURVE ? 2 * (count + 2) : 1;
        PointBuffer block(count + extra);
        for (int i = 0; i < count; ++i) {
            double xyz[3] = {0.0, 0.0, 0.0};
            readPosition(edit, build, points[i], xyz);
            block.data()[i] = {xyz[0], xyz[1], xyz[2], points[i]};
        }
        report(global, messages);
    }
    edit.done(edit.state, QB_DONE_DISCARD, 0);
}

void lengthOfEdges(QbGlobalLookup global, const QbMessageServices &messages, QbMeshEdit &edit) {
    const int counted = edit.countSelectedEdges(edit.state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (counted >= 1) {
        Buffer<SelectedEdge, 16> edges(counted);
        Store<SelectedEdge> store{&edit, edges.data(), 0, counted};
        edit.scanSelectedEdges(edit.state, storeEdge, &store, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
        edit.done(edit.state, QB_DONE_DISCARD, 0);
        report(global, messages);
        return;
    }
    edit.done(edit.state, QB_DONE_DISCARD, 0);
}

struct Measuring {
    const QbMessageServices *messages;
    unsigned build;
    int mode;
};

Measuring beginMeasuring(QbGlobalLookup global) {
    Measuring m{lookupMessages(global), hostBuild(global), -1};
    const auto *state = static_cast<const QbStateQuery *>(global(QB_SERVICE_STATE_QUERY, QB_USE_CODE));
    if (m.messages != nullptr && state != nullptr) {
        m.mode = state->mode(0);
    }
    return m;
}

int floorGetLength(int, QbGlobalLookup global, void *context, void *) {
    const Measuring m = beginMeasuring(global);
    const auto &command = *static_cast<const QbCommandContext *>(context);
    QbMeshEdit *edit = nullptr;
    if (m.mode == QB_MODE_POINTS || m.mode == QB_MODE_POLYGONS) {
        edit = command.editBegin(0, 0, QB_EDIT_SELECT_MODE);
    } else if (m.mode == QB_MODE_EDGES) {
        edit = command.editBeginEx(0, 0, 0, QB_EDIT_SELECT_MODE);
    }
    if (edit == nullptr) {
        return QB_RESULT_OK;
    }
    switch (m.mode) {
    case QB_MODE_POINTS: lengthOfPoints(global, *m.messages, m.build, *edit); break;
    case QB_MODE_POLYGONS: lengthOfPolygon(global, *m.messages, m.build, *edit); break;
    default: lengthOfEdges(global, *m.messages, *edit); break;
    }
    return QB_RESULT_OK;
}

int floorGetAngle(int, QbGlobalLookup global, void *context, void *) {
    const Measuring m = beginMeasuring(global);
    if (m.mode != QB_MODE_POINTS) {
        return QB_RESULT_OK;
    }
    QbMeshEdit *edit = static_cast<const QbCommandContext *>(context)->editBegin(0, 0, QB_EDIT_SELECT_MODE);
    if (edit == nullptr) {
        return QB_RESULT_OK;
    }
    const int counted = edit->pointCount(edit->state, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
    if (counted >= 3) {
        Buffer<std::uint64_t, alignof(std::uint64_t)> ids(counted);
        const int n = gatherIds(*edit, m.build, ids.data(), counted);
        if (n >= 3) {
            double arms[3][3] = {};
            for (int i = 0; i < 3; ++i) {
                readPosition(*edit, m.build, reinterpret_cast<QbPointId>(ids.data()[i]), arms[i]);
            }
            edit->done(edit->state, QB_DONE_DISCARD, 0);
            report(global, *m.messages);
            return QB_RESULT_OK;
        }
    }
    edit->done(edit->state, QB_DONE_DISCARD, 0);
    return QB_RESULT_OK;
}

constexpr QbServerRecord kServers[] = {
    {QB_CLASS_COMMAND_SEQUENCE, "FloorSetQuorbel", floorSetQuorbel, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "FloorSetRightAngle", floorSetRightAngle, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "FloorSetVecByEllipseAngle", floorSetVecByEllipseAngle, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "FloorSetDivAngle", floorSetDivAngle, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "FloorGetLength", floorGetLength, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "FloorGetAngle", floorGetAngle, nullptr},
    {QB_CLASS_COMMAND_SEQUENCE, "FloorMovPntCrvInterpPos", floorMovPntCrvInterpPos, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

void *startup() { return reinterpret_cast<void *>(std::uintptr_t{1}); }
void shutdown(void *) {}

}  // namespace

QB_DECLARE_MODULE_DESCRIPTOR(__attribute__((visibility("default"))));
const QbModuleDescriptor _mod_descrip = {
    QB_MODULE_SYNC_WORD, QB_MODULE_VERSION, QB_MODULE_MACHINE, 0, startup, shutdown, kServers,
};
