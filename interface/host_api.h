/* The host's plug-in interface as the module and the stand-in host both see it.
 *
 * Plain C records and function pointers only, so that it compiles as C and as C++
 * and a port to another binding of the host touches this header alone. Every layout
 * the host relies on is checked next to its record. Unless a member says otherwise,
 * every call happens on the host's thread inside a command's activation. */
#ifndef QUORBEL_INTERFACE_HOST_API_H
#define QUORBEL_INTERFACE_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QB_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
extern "C" {
#else
#define QB_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* ---- Module descriptor and registry ------------------------------------------ */

/* The name under which the host finds the descriptor in the module's export table. */
#define QB_MODULE_DESCRIPTOR_SYMBOL "_mod_descrip"

#define QB_MODULE_SYNC_WORD 0x04121994u
#define QB_MODULE_VERSION 3u
#define QB_MODULE_MACHINE 0x300u

/* The registry class of every command of this module. */
#define QB_CLASS_COMMAND_SEQUENCE "CommandSequence"

/* Use code passed with every service look-up. */
#define QB_USE_CODE 0

/* Looks up a host service by name. Returns the service record, or null when the host
 * does not offer it; "Product Info" returns an integer word in place of a pointer.
 * The returned record is the host's and stays valid for the whole activation. */
typedef void *(*QbGlobalLookup)(const char *serviceName, int useCode);

/* A command's entry point. `version` is the host's interface version; `global` and
 * `context` (a QbCommandContext) are valid until the activation returns;
 * `serverData` is the host's and is not examined. Returns QB_RESULT_OK, or
 * QB_RESULT_MISSING_SERVICE when a service that the command needs is missing or no
 * edit could be begun; then nothing has changed. */
typedef int (*QbActivation)(int version, QbGlobalLookup global, void *context, void *serverData);

#define QB_RESULT_OK 0
#define QB_RESULT_MISSING_SERVICE 2

/* A tag: the high half of `code` says what `text` is; the low half (language) is 0.
 * A list ends with an entry whose text is null and whose code is 0. */
typedef struct QbTagEntry {
    const char *text;
    uint32_t code;
    uint32_t reserved; /* 0 */
} QbTagEntry;

#define QB_TAG_GROUP 0x20000u  /* the command group the host files the command under */
#define QB_TAG_ENABLE 0x50000u /* the host's enable condition for the command */

/* One registered command. A list ends with a record of four null fields. */
typedef struct QbServerRecord {
    const char *className;
    const char *name;
    QbActivation activate;
    const QbTagEntry *tags;
} QbServerRecord;

/* The module's one export. Constant data: the host may read it at any time while the
 * module is loaded. */
typedef struct QbModuleDescriptor {
    uint32_t syncWord; /* QB_MODULE_SYNC_WORD */
    uint32_t version;  /* QB_MODULE_VERSION */
    uint32_t machine;  /* QB_MODULE_MACHINE */
    uint32_t reserved; /* 0 */
    /* Called once after loading; the non-null token it returns is handed to shutdown. */
    void *(*startup)(void);
    /* Called once before unloading. */
    void (*shutdown)(void *token);
    const QbServerRecord *servers;
} QbModuleDescriptor;

QB_STATIC_ASSERT(sizeof(void *) == 8, "the host's plug-in interface is 64-bit");
QB_STATIC_ASSERT(sizeof(QbModuleDescriptor) == 40, "descriptor size");
QB_STATIC_ASSERT(offsetof(QbModuleDescriptor, syncWord) == 0, "descriptor layout");
QB_STATIC_ASSERT(offsetof(QbModuleDescriptor, version) == 4, "descriptor layout");
QB_STATIC_ASSERT(offsetof(QbModuleDescriptor, machine) == 8, "descriptor layout");
QB_STATIC_ASSERT(offsetof(QbModuleDescriptor, reserved) == 12, "descriptor layout");
QB_STATIC_ASSERT(offsetof(QbModuleDescriptor, startup) == 16, "descriptor layout");
QB_STATIC_ASSERT(offsetof(QbModuleDescriptor, shutdown) == 24, "descriptor layout");
QB_STATIC_ASSERT(offsetof(QbModuleDescriptor, servers) == 32, "descriptor layout");
QB_STATIC_ASSERT(sizeof(QbServerRecord) == 32, "server record size");
QB_STATIC_ASSERT(offsetof(QbServerRecord, className) == 0, "server record layout");
QB_STATIC_ASSERT(offsetof(QbServerRecord, name) == 8, "server record layout");
QB_STATIC_ASSERT(offsetof(QbServerRecord, activate) == 16, "server record layout");
QB_STATIC_ASSERT(offsetof(QbServerRecord, tags) == 24, "server record layout");
QB_STATIC_ASSERT(sizeof(QbTagEntry) == 16, "tag entry size");
QB_STATIC_ASSERT(offsetof(QbTagEntry, text) == 0, "tag entry layout");
QB_STATIC_ASSERT(offsetof(QbTagEntry, code) == 8, "tag entry layout");
QB_STATIC_ASSERT(offsetof(QbTagEntry, reserved) == 12, "tag entry layout");

/* ---- Global services ---------------------------------------------------------- */

#define QB_SERVICE_MESSAGES "Info Messages 2"
#define QB_SERVICE_PRODUCT_INFO "Product Info"
#define QB_SERVICE_STATE_QUERY "LWM: State Query 3"
#define QB_SERVICE_PANELS "LWPanelServices"
#define QB_SERVICE_HOST_DISPLAY "Host Display Info"

/* "Info Messages 2". Each call shows one modal box and returns when it is closed.
 * `first` is never null; `second` is the second line, or null for none. The texts
 * are the caller's and need only live for the call. */
typedef struct QbMessageServices {
    void (*info)(const char *first, const char *second);
    void (*error)(const char *first, const char *second);
    void (*warning)(const char *first, const char *second);
} QbMessageServices;

/* "Product Info" is an integer word handed over in the pointer; its bits 4 to 15
 * hold the host's build number. */
#define QB_PRODUCT_BUILD_MASK 0xFFF0u
#define QB_PRODUCT_BUILD_SHIFT 4

/* "LWM: State Query 3". */
typedef struct QbStateQuery {
    /* With 0: the selection mode, one of QB_MODE_*. */
    int (*mode)(int query);
} QbStateQuery;

#define QB_MODE_POINTS 0
#define QB_MODE_POLYGONS 1
#define QB_MODE_VOLUME 2
#define QB_MODE_EDGES 3

/* "Host Display Info". Only `window` is used: it owns the clipboard. */
typedef struct QbHostDisplayInfo {
    void *instance;
    void *window;
} QbHostDisplayInfo;

QB_STATIC_ASSERT(offsetof(QbHostDisplayInfo, window) == 8, "the window is the second field");

/* ---- Command context and mesh edit ------------------------------------------- */

/* Opaque host identifiers: pointer-sized, never null for a real element, meaningful
 * only to the host that handed them out. */
typedef struct QbPointTag *QbPointId;
typedef struct QbPolygonTag *QbPolygonId;
typedef struct QbEdgeTag *QbEdgeId;
typedef struct QbEditStateTag *QbEditState;

#define QB_FLAG_SELECTED 0x1u
/* Curve polygons: the first or last point is only a control point. */
#define QB_FLAG_CURVE_START_CONTROL 0x8u
#define QB_FLAG_CURVE_END_CONTROL 0x4u

/* Polygon type codes: four letters, the first in the most significant byte. */
#define QB_POLYGON_FACE 0x46414345u  /* FACE */
#define QB_POLYGON_CURVE 0x43555256u /* CURV */
#define QB_POLYGON_BONE 0x424F4E45u  /* BONE, a skelegon */
#define QB_POLYGON_PATCH 0x50544348u /* PTCH */

/* What the legacy point scan hands its callback; valid for the callback only. */
typedef struct QbPointInfo {
    QbPointId id;
    uint32_t flags; /* QB_FLAG_SELECTED */
    double position[3];
} QbPointInfo;

/* What the legacy polygon scan hands its callback and polyInfo returns; valid until
 * the next call on the edit. */
typedef struct QbPolygonInfo {
    QbPolygonId id;
    uint32_t flags; /* QB_FLAG_* */
    int32_t pointCount;
    const QbPointId *points; /* pointCount identifiers, in polygon order */
    uint32_t type;           /* QB_POLYGON_* */
} QbPolygonInfo;

/* Scan callbacks return 0 to go on; any other value ends the scan. */
typedef int (*QbPointScanFunc)(void *data, const QbPointInfo *info);
typedef int (*QbPolygonScanFunc)(void *data, const QbPolygonInfo *info);
typedef int (*QbPointIdScanFunc)(void *data, QbPointId id);
typedef int (*QbPolygonIdScanFunc)(void *data, QbPolygonId id);
typedef int (*QbEdgeIdScanFunc)(void *data, QbEdgeId id);

/* Arguments that every call passes as they stand. */
#define QB_LAYERS_PRIMARY 1
#define QB_COUNT_SELECTED 1
#define QB_EDIT_SELECT_MODE 2
#define QB_DONE_KEEP 0
#define QB_DONE_DISCARD 4

/* One mesh edit in progress. Every operation takes `state` first. The table is valid
 * from editBegin until done returns; no operation may be called after done. */
typedef struct QbMeshEdit {
    QbEditState state;
    /* Ends the edit: code QB_DONE_KEEP applies the moves, QB_DONE_DISCARD drops them.
     * Called exactly once; the last argument is 0. */
    void (*done)(QbEditState state, int code, int reserved);
    /* Counts; called with (QB_LAYERS_PRIMARY, QB_COUNT_SELECTED). */
    int (*pointCount)(QbEditState state, int layers, int mode);
    int (*polyCount)(QbEditState state, int layers, int mode);
    int (*countSelectedEdges)(QbEditState state, int layers, int mode);
    /* Legacy scans: one call per element of the layers, in mesh order. */
    int (*pointScan)(QbEditState state, QbPointScanFunc func, void *data, int layers);
    int (*polyScan)(QbEditState state, QbPolygonScanFunc func, void *data, int layers);
    /* Newer scans: one call per selected element, in selection order. */
    int (*scanSelectedPoints)(QbEditState state, QbPointIdScanFunc func, void *data, int layers, int mode);
    int (*scanSelectedEdges)(QbEditState state, QbEdgeIdScanFunc func, void *data, int layers, int mode);
    int (*scanSelectedPolygons)(QbEditState state, QbPolygonIdScanFunc func, void *data, int layers, int mode);
    /* Null for an identifier the host does not know. */
    const QbPointInfo *(*pointInfo)(QbEditState state, QbPointId id);
    const QbPolygonInfo *(*polyInfo)(QbEditState state, QbPolygonId id);
    uint32_t (*polygonType)(QbEditState state, QbPolygonId id);
    QbPointId (*edgeStartPoint)(QbEditState state, QbEdgeId id);
    QbPointId (*edgeEndPoint)(QbEditState state, QbEdgeId id);
    /* Writes the point's x, y, z into position[0..2]; the result is not examined. */
    int (*pointPosition)(QbEditState state, QbPointId id, double position[3]);
    /* Moves the point, applied when the edit is kept; the result is not examined. */
    int (*pntMove)(QbEditState state, QbPointId id, const double position[3]);
} QbMeshEdit;

QB_STATIC_ASSERT(offsetof(QbMeshEdit, state) == 0, "the edit state is the table's first field");

/* The `context` of an activation. */
typedef struct QbCommandContext {
    /* The command's argument text: possibly empty, never null. */
    const char *argument;
    /* Begin an edit of the points and polygons, called with (0, 0, QB_EDIT_SELECT_MODE);
     * null when no edit can be begun. */
    QbMeshEdit *(*editBegin)(int pointBuffer, int polygonBuffer, int selectMode);
    /* As editBegin, for edge selections: called with (0, 0, 0, QB_EDIT_SELECT_MODE). */
    QbMeshEdit *(*editBeginEx)(int pointBuffer, int polygonBuffer, int tagBuffer, int selectMode);
} QbCommandContext;

/* ---- Panel services ("LWPanelServices") -------------------------------------- */

typedef struct QbPanelTag *QbPanel;
typedef struct QbControl QbControl;

/* Panel tags for QbPanelServices.set. */
#define QB_PANEL_LEFT 0      /* int *, pixels */
#define QB_PANEL_TOP 1       /* int * */
#define QB_PANEL_WIDTH 2     /* int * */
#define QB_PANEL_HEIGHT 3    /* int * */
#define QB_PANEL_OPEN_FUNC 9 /* QbPanelOpenFunc */
#define QB_PANEL_USER_DATA 12
#define QB_PANEL_KEY_FUNC 13 /* QbPanelKeyFunc */

/* Key codes handed to a key handler: character codes for printable keys. */
#define QB_KEY_TAB 9
#define QB_KEY_ENTER 13

typedef void (*QbPanelOpenFunc)(QbPanel panel, void *userData);
/* Returns 1 when it handled the key, 0 when not. */
typedef int (*QbPanelKeyFunc)(QbPanel panel, void *userData, uint16_t key);
typedef void (*QbControlEventFunc)(QbControl *control, void *userData);

/* Control type codes; the type names are "FloatControl" and so on. */
#define QB_CONTROL_FLOAT 4
#define QB_CONTROL_CHOICE 9
#define QB_CONTROL_ANGLE 15
#define QB_CONTROL_BUTTON 19

typedef struct QbControlDescription {
    int32_t type; /* QB_CONTROL_* */
    union {
        struct {
            const char *const *items; /* ends with null */
            int32_t vertical;         /* 0 */
        } choice;
        struct {
            int32_t unused;
            double minimum; /* degrees */
            double maximum;
        } angle;
        struct {
            int32_t width; /* pixels */
            int32_t height;
        } button;
    } fields;
} QbControlDescription;

/* Control tags for QbControl.get and .set. */
#define QB_CONTROL_LEFT 0
#define QB_CONTROL_TOP 1
#define QB_CONTROL_WIDTH 2
#define QB_CONTROL_VALUE 4
#define QB_CONTROL_EVENT 14     /* pointer: QbControlEventFunc */
#define QB_CONTROL_USER_DATA 16 /* pointer */
#define QB_CONTROL_ACTIVATE 21  /* integer 0: the field takes the keyboard focus */

#define QB_VALUE_INT 2
#define QB_VALUE_FLOAT 3

/* Carries one value to or from a control: positions, sizes and choice indices as
 * integers; float fields and angles (radians) as doubles; pointers with type
 * QB_VALUE_INT in the 8-byte value place. */
typedef struct QbValue {
    int32_t type;
    union {
        int32_t integer;
        double number;
        void *pointer;
    } value;
} QbValue;

QB_STATIC_ASSERT(offsetof(QbValue, value) == 8, "the value place is 8 bytes in");

/* A control of an open or built panel; valid until its panel is destroyed. */
struct QbControl {
    void (*get)(QbControl *control, int tag, QbValue *value);
    void (*set)(QbControl *control, int tag, QbValue *value);
    void *host; /* the panel system's own */
};

typedef struct QbPanelServices {
    /* Written by the module before it builds a panel: the record its panel callbacks
     * reach through this services record, and the activation's global lookup. */
    void *userData;
    QbGlobalLookup globalLookup;
    /* Null when no panel can be made. `reserved` is 0. */
    QbPanel (*create)(const char *title, void *reserved);
    void (*destroy)(QbPanel panel);
    QbControl *(*addControl)(QbPanel panel, const char *typeName, const QbControlDescription *description,
                             const char *label);
    /* `value` as the QB_PANEL_* tag says. */
    void (*set)(QbPanel panel, int tag, void *value);
    /* Modal: the callbacks run inside it. Non-zero when the user accepted the panel. */
    int (*open)(QbPanel panel, int flags);
    /* Closes the open panel; called from its key handler. */
    void (*close)(QbPanel panel);
} QbPanelServices;

#define QB_PANEL_OPEN_FLAGS 3

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUORBEL_INTERFACE_HOST_API_H */
