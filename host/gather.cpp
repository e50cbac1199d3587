// The gathering adapter: the one choice of scan by host build, the one capacity guard,
// and the sinks they feed.
#include "host/gather.h"

#include "host/services.h"

namespace quorbel {

namespace {

constexpr int kGoOn = 0;
constexpr int kStop = 4;

// ---- The host's scans ----

void selectionScan(const QbMeshEdit &edit, QbPointIdScanFunc visit, void *data) {
    edit.scanSelectedPoints(edit.state, visit, data, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
}
void selectionScan(const QbMeshEdit &edit, QbPolygonIdScanFunc visit, void *data) {
    edit.scanSelectedPolygons(edit.state, visit, data, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
}
void selectionScan(const QbMeshEdit &edit, QbEdgeIdScanFunc visit, void *data) {
    edit.scanSelectedEdges(edit.state, visit, data, QB_LAYERS_PRIMARY, QB_COUNT_SELECTED);
}
void legacyScan(const QbMeshEdit &edit, QbPointScanFunc visit, void *data) {
    edit.pointScan(edit.state, visit, data, QB_LAYERS_PRIMARY);
}
void legacyScan(const QbMeshEdit &edit, QbPolygonScanFunc visit, void *data) {
    edit.polyScan(edit.state, visit, data, QB_LAYERS_PRIMARY);
}

// The one choice of scan by host build: the selection scan where the build offers it,
// else the legacy scan of every element, whose visitor skips the unselected ones.
template <class ById, class ByRecord>
void scanSelection(const QbMeshEdit &edit, unsigned build, void *data, ById byId, ByRecord byRecord) {
    if (hasSelectionScans(build)) {
        selectionScan(edit, byId, data);
    } else {
        legacyScan(edit, byRecord, data);
    }
}

bool selected(std::uint32_t flags) { return (flags & QB_FLAG_SELECTED) != 0; }

// Zeroed first, so a host that writes nothing leaves a finite origin.
void writePosition(const QbMeshEdit &edit, QbPointId id, double (&xyz)[3]) {
    xyz[0] = 0.0;
    xyz[1] = 0.0;
    xyz[2] = 0.0;
    edit.pointPosition(edit.state, id, xyz);
}

Vector3d positionById(const QbMeshEdit &edit, QbPointId id) {
    double xyz[3];
    writePosition(edit, id, xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

Vector3d positionOfRecord(const QbPointInfo &info) { return {info.position[0], info.position[1], info.position[2]}; }

// ---- The sinks: each takes the k-th delivery, by identifier or by legacy record ----

struct PointRecords {
    SelectedPoint *points;
    void take(const QbMeshEdit &edit, int k, QbPointId id) const {
        const Vector3d p = positionById(edit, id);
        points[k] = {p.x, p.y, p.z, id};
    }
    void take(const QbMeshEdit & /*edit*/, int k, const QbPointInfo &info) const {
        const Vector3d p = positionOfRecord(info);
        points[k] = {p.x, p.y, p.z, info.id};
    }
};

struct PointIds {
    QbPointId *ids;
    void take(const QbMeshEdit & /*edit*/, int k, QbPointId id) const { ids[k] = id; }
    void take(const QbMeshEdit & /*edit*/, int k, const QbPointInfo &info) const { ids[k] = info.id; }
};

struct PathPositions {
    PathLength *path;
    void take(const QbMeshEdit &edit, int /*k*/, QbPointId id) const { path->add(positionById(edit, id)); }
    void take(const QbMeshEdit & /*edit*/, int /*k*/, const QbPointInfo &info) const {
        path->add(positionOfRecord(info));
    }
};

struct EdgeRecords {
    SelectedEdge *edges;
    // Filled in place: a record built aside and copied costs as much as the host's calls.
    void take(const QbMeshEdit &edit, int k, QbEdgeId id) const { readSelectedEdge(edit, id, edges[k]); }
};

struct EdgeEndRecords {
    EdgeEnds *edges;
    // Filled in place: a position read into the stack and copied stalls on loading what
    // the host has just stored.
    void take(const QbMeshEdit &edit, int k, QbEdgeId id) const {
        EdgeEnds &edge = edges[k];
        writePosition(edit, edit.edgeStartPoint(edit.state, id), edge.first);
        writePosition(edit, edit.edgeEndPoint(edit.state, id), edge.second);
    }
};

struct EdgeIds {
    QbEdgeId *ids;
    void take(const QbMeshEdit & /*edit*/, int k, QbEdgeId id) const { ids[k] = id; }
};

// ---- The one capacity guard ----

template <class Sink>
struct Delivery {
    const QbMeshEdit &edit;
    Sink sink;
    int count;
    int capacity;

    // Called before anything is read for the element, so that an ignored delivery
    // costs the host no call.
    template <class Element>
    void offer(const Element &element) {
        if (count < capacity) {
            sink.take(edit, count, element);
            ++count;
        }
    }
};

template <class Sink, class Id>
int deliverById(void *data, Id id) {
    static_cast<Delivery<Sink> *>(data)->offer(id);
    return kGoOn;
}

template <class Sink>
int deliverPointRecord(void *data, const QbPointInfo *info) {
    if (selected(info->flags)) {
        static_cast<Delivery<Sink> *>(data)->offer(*info);
    }
    return kGoOn;
}

template <class Sink>
int gatherPoints(const QbMeshEdit &edit, unsigned build, Sink sink, int capacity) {
    Delivery<Sink> delivery{edit, sink, 0, capacity};
    scanSelection(edit, build, &delivery, &deliverById<Sink, QbPointId>, &deliverPointRecord<Sink>);
    return delivery.count;
}

template <class Sink>
int gatherEdges(const QbMeshEdit &edit, Sink sink, int capacity) {
    Delivery<Sink> delivery{edit, sink, 0, capacity};
    selectionScan(edit, &deliverById<Sink, QbEdgeId>, &delivery);
    return delivery.count;
}

// ---- The polygon search ----

struct PolygonSearch {
    const QbMeshEdit &edit;
    bool (*accepts)(std::uint32_t type);
    FoundPolygon found;
};

int searchById(void *data, QbPolygonId id) {
    auto &search = *static_cast<PolygonSearch *>(data);
    const std::uint32_t type = search.edit.polygonType(search.edit.state, id);
    if (!search.accepts(type)) {
        return kGoOn;
    }
    search.found = {id, type};
    return kStop;
}

int searchByRecord(void *data, const QbPolygonInfo *info) {
    auto &search = *static_cast<PolygonSearch *>(data);
    if (!selected(info->flags) || !search.accepts(info->type)) {
        return kGoOn;
    }
    search.found = {info->id, info->type};
    return kStop;
}

}  // namespace

int gatherSelectedPoints(const QbMeshEdit &edit, unsigned build, SelectedPoint *points, int capacity) {
    return gatherPoints(edit, build, PointRecords{points}, capacity);
}

int gatherSelectedIds(const QbMeshEdit &edit, unsigned build, QbPointId *ids, int capacity) {
    return gatherPoints(edit, build, PointIds{ids}, capacity);
}

int gatherSelectedPositions(const QbMeshEdit &edit, unsigned build, PathLength &path, int capacity) {
    return gatherPoints(edit, build, PathPositions{&path}, capacity);
}

int gatherSelectedEdges(const QbMeshEdit &edit, SelectedEdge *edges, int capacity) {
    return gatherEdges(edit, EdgeRecords{edges}, capacity);
}

int gatherSelectedEdgeEnds(const QbMeshEdit &edit, EdgeEnds *edges, int capacity) {
    return gatherEdges(edit, EdgeEndRecords{edges}, capacity);
}

int gatherSelectedEdgeIds(const QbMeshEdit &edit, QbEdgeId *ids, int capacity) {
    return gatherEdges(edit, EdgeIds{ids}, capacity);
}

FoundPolygon findSelectedPolygon(const QbMeshEdit &edit, unsigned build, bool (*accepts)(std::uint32_t type)) {
    PolygonSearch search{edit, accepts, {nullptr, 0}};
    scanSelection(edit, build, &search, &searchById, &searchByRecord);
    return search.found;
}

Vector3d readPointPosition(const QbMeshEdit &edit, unsigned build, QbPointId id) {
    if (hasSelectionScans(build)) {
        return positionById(edit, id);
    }
    const QbPointInfo *info = edit.pointInfo(edit.state, id);
    return info != nullptr ? positionOfRecord(*info) : Vector3d{0.0, 0.0, 0.0};
}

void readSelectedEdge(const QbMeshEdit &edit, QbEdgeId id, SelectedEdge &edge) {
    edge.id = id;
    edge.firstId = edit.edgeStartPoint(edit.state, id);
    edge.first = {};
    setPosition(edge.first, positionById(edit, hostPointId(edge.firstId)));
    edge.secondId = edit.edgeEndPoint(edit.state, id);
    edge.second = {};
    setPosition(edge.second, positionById(edit, hostPointId(edge.secondId)));
}

SelectedEdge readSelectedEdge(const QbMeshEdit &edit, QbEdgeId id) {
    SelectedEdge edge{};
    readSelectedEdge(edit, id, edge);
    return edge;
}

}  // namespace quorbel
