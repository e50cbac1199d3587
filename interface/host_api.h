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

/* Checks that a member sits where the host puts it. */
#define QB_ASSERT_OFFSET(record, member, offset) \
    QB_STATIC_ASSERT(offsetof(record, member) == (offset), #record "." #member " is at " #offset)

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
QB_ASSERT_OFFSET(QbModuleDescriptor, syncWord, 0);
QB_ASSERT_OFFSET(QbModuleDescriptor, version, 4);
QB_ASSERT_OFFSET(QbModuleDescriptor, machine, 8);
QB_ASSERT_OFFSET(QbModuleDescriptor, reserved, 12);
QB_ASSERT_OFFSET(QbModuleDescriptor, startup, 16);
QB_ASSERT_OFFSET(QbModuleDescriptor, shutdown, 24);
QB_ASSERT_OFFSET(QbModuleDescriptor, servers, 32);
QB_STATIC_ASSERT(sizeof(QbServerRecord) == 32, "server record size");
QB_ASSERT_OFFSET(QbServerRecord, className, 0);
QB_ASSERT_OFFSET(QbServerRecord, name, 8);
QB_ASSERT_OFFSET(QbServerRecord, activate, 16);
QB_ASSERT_OFFSET(QbServerRecord, tags, 24);
QB_STATIC_ASSERT(sizeof(QbTagEntry) == 16, "tag entry size");
QB_ASSERT_OFFSET(QbTagEntry, text, 0);
QB_ASSERT_OFFSET(QbTagEntry, code, 8);
QB_ASSERT_OFFSET(QbTagEntry, reserved, 12);

/* The one declaration of the descriptor, for the module to expand once before it
 * defines `_mod_descrip`: C linkage under the name the host looks up, with the
 * module's own export attribute (dllexport, or default visibility), so that the export
 * table holds this name. The hosts find it by QB_MODULE_DESCRIPTOR_SYMBOL instead. */
#ifdef __cplusplus
#define QB_DECLARE_MODULE_DESCRIPTOR(exportAttribute) extern "C" exportAttribute const QbModuleDescriptor _mod_descrip
#else
#define QB_DECLARE_MODULE_DESCRIPTOR(exportAttribute) extern exportAttribute const QbModuleDescriptor _mod_descrip
#endif

/* A slot of a host table that this module never calls. It is declared only so that
 * the slots after it sit where the host puts them; its real signature is the host's. */
typedef void (*QbReservedSlot)(void);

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
    QbReservedSlot reserved24[4];
} QbMessageServices;

QB_STATIC_ASSERT(sizeof(QbMessageServices) == 56, "messages size");
QB_ASSERT_OFFSET(QbMessageServices, info, 0);
QB_ASSERT_OFFSET(QbMessageServices, error, 8);
QB_ASSERT_OFFSET(QbMessageServices, warning, 16);
QB_ASSERT_OFFSET(QbMessageServices, reserved24, 24);

/* "Product Info" is an integer word handed over in the pointer; its bits 4 to 15
 * hold the host's build number. */
#define QB_PRODUCT_BUILD_MASK 0xFFF0u
#define QB_PRODUCT_BUILD_SHIFT 4

/* "LWM: State Query 3". Only `mode` is called. */
typedef struct QbStateQuery {
    QbReservedSlot reserved0[6];
    /* With 0: the selection mode, one of QB_MODE_*. */
    int (*mode)(int query);
    QbReservedSlot reserved56;
} QbStateQuery;

QB_STATIC_ASSERT(sizeof(QbStateQuery) == 64, "state query size");
QB_ASSERT_OFFSET(QbStateQuery, reserved0, 0);
QB_ASSERT_OFFSET(QbStateQuery, mode, 48);
QB_ASSERT_OFFSET(QbStateQuery, reserved56, 56);

#define QB_MODE_POINTS 0
#define QB_MODE_POLYGONS 1
#define QB_MODE_VOLUME 2
#define QB_MODE_EDGES 3

/* "Host Display Info". Only `window` is used: it owns the clipboard. */
typedef struct QbHostDisplayInfo {
    void *instance;
    void *window;
} QbHostDisplayInfo;

QB_ASSERT_OFFSET(QbHostDisplayInfo, instance, 0);
QB_ASSERT_OFFSET(QbHostDisplayInfo, window, 8);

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

/* The host's record of one point, handed to the legacy scan's callback and returned
 * by pointInfo; valid until the next call on the edit. The module reads `id`, `flags`
 * and `position` only. Newer hosts append fields: never copy the record or take its
 * size as the host's. */
typedef struct QbPointInfo {
    QbPointId id;
    void *userData;
    int32_t layer;
    uint32_t flags; /* QB_FLAG_SELECTED */
    double position[3];
    void *reserved48;
    int32_t edgeCount;
    int32_t reserved60; /* padding */
    void *edges;
} QbPointInfo;

QB_STATIC_ASSERT(sizeof(QbPointInfo) == 72, "point info size");
QB_ASSERT_OFFSET(QbPointInfo, id, 0);
QB_ASSERT_OFFSET(QbPointInfo, userData, 8);
QB_ASSERT_OFFSET(QbPointInfo, layer, 16);
QB_ASSERT_OFFSET(QbPointInfo, flags, 20);
QB_ASSERT_OFFSET(QbPointInfo, position, 24);
QB_ASSERT_OFFSET(QbPointInfo, reserved48, 48);
QB_ASSERT_OFFSET(QbPointInfo, edgeCount, 56);
QB_ASSERT_OFFSET(QbPointInfo, edges, 64);

/* The host's record of one polygon, handed to the legacy scan's callback and
 * returned by polyInfo; valid until the next call on the edit. The module reads
 * `id`, `flags`, `pointCount`, `points` and `type` only. Newer hosts append fields. */
typedef struct QbPolygonInfo {
    QbPolygonId id;
    void *userData;
    int32_t layer;
    uint32_t flags; /* QB_FLAG_* */
    int32_t pointCount;
    int32_t reserved28;      /* padding */
    const QbPointId *points; /* pointCount identifiers, in polygon order */
    const char *surface;
    uint32_t type; /* QB_POLYGON_* */
    int32_t typeFlags;
} QbPolygonInfo;

QB_STATIC_ASSERT(sizeof(QbPolygonInfo) == 56, "polygon info size");
QB_ASSERT_OFFSET(QbPolygonInfo, id, 0);
QB_ASSERT_OFFSET(QbPolygonInfo, userData, 8);
QB_ASSERT_OFFSET(QbPolygonInfo, layer, 16);
QB_ASSERT_OFFSET(QbPolygonInfo, flags, 20);
QB_ASSERT_OFFSET(QbPolygonInfo, pointCount, 24);
QB_ASSERT_OFFSET(QbPolygonInfo, points, 32);
QB_ASSERT_OFFSET(QbPolygonInfo, surface, 40);
QB_ASSERT_OFFSET(QbPolygonInfo, type, 48);
QB_ASSERT_OFFSET(QbPolygonInfo, typeFlags, 52);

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

/* One mesh edit in progress: the host's table. Every operation takes `state` first.
 * The table is valid from editBegin until done returns; no operation may be called
 * after done. The host's table goes on past its last member here: hold it by its
 * pointer, never copy it, and never assume where it ends. */
typedef struct QbMeshEdit {
    QbEditState state;
    int32_t layer;      /* the host's layer number; not read */
    int32_t reserved12; /* padding */
    /* Ends the edit: code QB_DONE_KEEP applies the moves, QB_DONE_DISCARD drops them.
     * Called exactly once; `selectionFlags` is 0. */
    void (*done)(QbEditState state, int code, int selectionFlags);
    /* Counts; called with (QB_LAYERS_PRIMARY, QB_COUNT_SELECTED). */
    int (*pointCount)(QbEditState state, int layers, int mode);
    int (*polyCount)(QbEditState state, int layers, int mode);
    /* Legacy scans: one call per element of the layers, in mesh order. */
    int (*pointScan)(QbEditState state, QbPointScanFunc func, void *data, int layers);
    int (*polyScan)(QbEditState state, QbPolygonScanFunc func, void *data, int layers);
    /* Null for an identifier the host does not know. */
    const QbPointInfo *(*pointInfo)(QbEditState state, QbPointId id);
    const QbPolygonInfo *(*polyInfo)(QbEditState state, QbPolygonId id);
    /* Among them, at 128 and 136, the host's operations that delete a point and a
     * polygon. */
    QbReservedSlot reserved72[9];
    /* Moves the point, applied when the edit is kept; the result is not examined. */
    int (*pntMove)(QbEditState state, QbPointId id, const double position[3]);
    QbReservedSlot reserved152[16];
    int (*countSelectedEdges)(QbEditState state, int layers, int mode);
    QbReservedSlot reserved288[4];
    QbPointId (*edgeStartPoint)(QbEditState state, QbEdgeId id);
    QbPointId (*edgeEndPoint)(QbEditState state, QbEdgeId id);
    QbReservedSlot reserved336[2];
    /* Writes the point's x, y, z into position[0..2]. */
    void (*pointPosition)(QbEditState state, QbPointId id, double position[3]);
    QbReservedSlot reserved360;
    uint32_t (*polygonType)(QbEditState state, QbPolygonId id);
    QbReservedSlot reserved376[7];
    /* Newer scans: one call per selected element, in selection order; called with
     * (QB_LAYERS_PRIMARY, QB_COUNT_SELECTED). */
    int (*scanSelectedPoints)(QbEditState state, QbPointIdScanFunc func, void *data, int layers, int selectedOnly);
    int (*scanSelectedEdges)(QbEditState state, QbEdgeIdScanFunc func, void *data, int layers, int selectedOnly);
    int (*scanSelectedPolygons)(QbEditState state, QbPolygonIdScanFunc func, void *data, int layers, int selectedOnly);
} QbMeshEdit;

/* The host's slots that delete a point and a polygon, which this module never calls. */
#define QB_MESH_EDIT_DELETE_POINT_OFFSET 128
#define QB_MESH_EDIT_DELETE_POLYGON_OFFSET 136

QB_ASSERT_OFFSET(QbMeshEdit, state, 0);
QB_ASSERT_OFFSET(QbMeshEdit, layer, 8);
QB_ASSERT_OFFSET(QbMeshEdit, done, 16);
QB_ASSERT_OFFSET(QbMeshEdit, pointCount, 24);
QB_ASSERT_OFFSET(QbMeshEdit, polyCount, 32);
QB_ASSERT_OFFSET(QbMeshEdit, pointScan, 40);
QB_ASSERT_OFFSET(QbMeshEdit, polyScan, 48);
QB_ASSERT_OFFSET(QbMeshEdit, pointInfo, 56);
QB_ASSERT_OFFSET(QbMeshEdit, polyInfo, 64);
QB_ASSERT_OFFSET(QbMeshEdit, reserved72, 72);
QB_ASSERT_OFFSET(QbMeshEdit, pntMove, 144);
QB_ASSERT_OFFSET(QbMeshEdit, reserved152, 152);
QB_ASSERT_OFFSET(QbMeshEdit, countSelectedEdges, 280);
QB_ASSERT_OFFSET(QbMeshEdit, reserved288, 288);
QB_ASSERT_OFFSET(QbMeshEdit, edgeStartPoint, 320);
QB_ASSERT_OFFSET(QbMeshEdit, edgeEndPoint, 328);
QB_ASSERT_OFFSET(QbMeshEdit, reserved336, 336);
QB_ASSERT_OFFSET(QbMeshEdit, pointPosition, 352);
QB_ASSERT_OFFSET(QbMeshEdit, reserved360, 360);
QB_ASSERT_OFFSET(QbMeshEdit, polygonType, 368);
QB_ASSERT_OFFSET(QbMeshEdit, reserved376, 376);
QB_ASSERT_OFFSET(QbMeshEdit, scanSelectedPoints, 432);
QB_ASSERT_OFFSET(QbMeshEdit, scanSelectedEdges, 440);
QB_ASSERT_OFFSET(QbMeshEdit, scanSelectedPolygons, 448);
/* Where this declaration ends; the host's table is longer. */
QB_STATIC_ASSERT(sizeof(QbMeshEdit) == 456, "mesh edit: the slots up to the last one used");

/* The `context` of an activation: the host's record. */
typedef struct QbCommandContext {
    void *hostData; /* the host's own; not examined */
    /* The command's argument text: possibly empty, never null. */
    const char *argument;
    QbReservedSlot reserved16; /* command lookup */
    QbReservedSlot reserved24; /* command execute */
    /* Begins an edit of the points and polygons, called with (0, 0, QB_EDIT_SELECT_MODE);
     * null when no edit can be begun. */
    QbMeshEdit *(*editBegin)(int pointBuffer, int polygonBuffer, int selectMode);
    QbReservedSlot reserved40; /* evaluate */
    QbReservedSlot reserved48; /* undo-group begin */
    QbReservedSlot reserved56; /* undo-group end */
    /* As editBegin, for edge selections: called with (0, 0, 0, QB_EDIT_SELECT_MODE). */
    QbMeshEdit *(*editBeginEx)(int pointBuffer, int edgeBuffer, int polygonBuffer, int selectMode);
} QbCommandContext;

QB_STATIC_ASSERT(sizeof(QbCommandContext) == 72, "command context size");
QB_ASSERT_OFFSET(QbCommandContext, hostData, 0);
QB_ASSERT_OFFSET(QbCommandContext, argument, 8);
QB_ASSERT_OFFSET(QbCommandContext, reserved16, 16);
QB_ASSERT_OFFSET(QbCommandContext, reserved24, 24);
QB_ASSERT_OFFSET(QbCommandContext, editBegin, 32);
QB_ASSERT_OFFSET(QbCommandContext, reserved40, 40);
QB_ASSERT_OFFSET(QbCommandContext, reserved48, 48);
QB_ASSERT_OFFSET(QbCommandContext, reserved56, 56);
QB_ASSERT_OFFSET(QbCommandContext, editBeginEx, 64);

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

/* Key codes handed to a key handler: 16 bits, character codes for printable keys,
 * the host's own codes from QB_KEY_SPECIAL_FIRST on. Return arrives as QB_KEY_RETURN
 * from the host and as QB_KEY_ENTER from others; both mean Enter. */
#define QB_KEY_TAB 9
#define QB_KEY_ENTER 13
#define QB_KEY_SPECIAL_FIRST 0x1000
#define QB_KEY_RETURN 0x1022

typedef void (*QbPanelOpenFunc)(QbPanel panel, void *userData);
/* Returns 1 when it handled the key, 0 when not. */
typedef int (*QbPanelKeyFunc)(QbPanel panel, void *userData, uint16_t key);
typedef void (*QbControlEventFunc)(QbControl *control, void *userData);

/* Control type codes; the type names are "FloatControl" and so on. */
#define QB_CONTROL_FLOAT 4
#define QB_CONTROL_CHOICE 9
#define QB_CONTROL_ANGLE 15
#define QB_CONTROL_BUTTON 19

/* Control descriptions: each kind begins with its type code. addControl reads the
 * whole 48-byte record, so hand it a zeroed QbControlDescription with one kind set. */
typedef struct QbChoiceDescription {
    int32_t type;             /* QB_CONTROL_CHOICE */
    int32_t reserved4;        /* padding */
    const char *const *items; /* ends with null */
    int32_t vertical;         /* 0 */
} QbChoiceDescription;

typedef struct QbAngleDescription {
    int32_t type;    /* QB_CONTROL_ANGLE */
    int32_t width;   /* not set by the commands: 0 */
    int32_t minimum; /* degrees, as integers */
    int32_t maximum;
} QbAngleDescription;

typedef struct QbButtonDescription {
    int32_t type;   /* QB_CONTROL_BUTTON */
    int32_t width;  /* pixels */
    int32_t height; /* 0 */
} QbButtonDescription;

typedef union QbControlDescription {
    int32_t type; /* QB_CONTROL_*: FloatControl has no other field */
    QbChoiceDescription choice;
    QbAngleDescription angle;
    QbButtonDescription button;
    uint64_t reserved[6]; /* the host's description is this long whatever its kind */
} QbControlDescription;

QB_STATIC_ASSERT(sizeof(QbControlDescription) == 48, "control description size");
QB_ASSERT_OFFSET(QbChoiceDescription, type, 0);
QB_ASSERT_OFFSET(QbChoiceDescription, items, 8);
QB_ASSERT_OFFSET(QbChoiceDescription, vertical, 16);
QB_ASSERT_OFFSET(QbAngleDescription, type, 0);
QB_ASSERT_OFFSET(QbAngleDescription, width, 4);
QB_ASSERT_OFFSET(QbAngleDescription, minimum, 8);
QB_ASSERT_OFFSET(QbAngleDescription, maximum, 12);
QB_ASSERT_OFFSET(QbButtonDescription, type, 0);
QB_ASSERT_OFFSET(QbButtonDescription, width, 4);
QB_ASSERT_OFFSET(QbButtonDescription, height, 8);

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

/* Value records: each kind begins with its type code. Positions, sizes and choice
 * indices travel as integers; float fields and angles (radians) as doubles; the
 * pointers of tags 14 and 16 with type QB_VALUE_INT in the pointer kind. The host may
 * write any part of the kind it answers with, so every record handed to get or set is
 * a whole zeroed QbValue. */
typedef struct QbIntValue {
    int32_t type; /* QB_VALUE_INT */
    int32_t value;
    int32_t defaultValue;
} QbIntValue;

typedef struct QbFloatValue {
    int32_t type;      /* QB_VALUE_FLOAT */
    int32_t reserved4; /* padding */
    double value;
    double defaultValue;
} QbFloatValue;

typedef struct QbPointerValue {
    int32_t type;      /* QB_VALUE_INT */
    int32_t reserved4; /* padding */
    void *value;
} QbPointerValue;

/* The largest kind; this module sends and asks for none of it. */
typedef struct QbVectorValue {
    int32_t type;
    int32_t reserved4; /* padding */
    double value[3];
    double defaultValue;
} QbVectorValue;

typedef union QbValue {
    int32_t type;
    QbIntValue integer;
    QbFloatValue number;
    QbPointerValue pointer;
    QbVectorValue vector;
} QbValue;

QB_STATIC_ASSERT(sizeof(QbValue) == 40, "value record size");
QB_ASSERT_OFFSET(QbIntValue, type, 0);
QB_ASSERT_OFFSET(QbIntValue, value, 4);
QB_ASSERT_OFFSET(QbIntValue, defaultValue, 8);
QB_ASSERT_OFFSET(QbFloatValue, type, 0);
QB_ASSERT_OFFSET(QbFloatValue, value, 8);
QB_ASSERT_OFFSET(QbFloatValue, defaultValue, 16);
QB_ASSERT_OFFSET(QbPointerValue, type, 0);
QB_ASSERT_OFFSET(QbPointerValue, value, 8);
QB_ASSERT_OFFSET(QbVectorValue, value, 8);
QB_ASSERT_OFFSET(QbVectorValue, defaultValue, 32);

/* A control of an open or built panel: the host's record, valid until its panel is
 * destroyed. */
struct QbControl {
    QbReservedSlot reserved0; /* draw */
    void (*get)(QbControl *control, int tag, QbValue *value);
    void (*set)(QbControl *control, int tag, QbValue *value);
    void *host; /* the panel system's own */
};

QB_STATIC_ASSERT(sizeof(QbControl) == 32, "control size");
QB_ASSERT_OFFSET(QbControl, reserved0, 0);
QB_ASSERT_OFFSET(QbControl, get, 8);
QB_ASSERT_OFFSET(QbControl, set, 16);
QB_ASSERT_OFFSET(QbControl, host, 24);

/* The host's panel services. The module writes `userData` and `globalLookup` and
 * nothing else. */
typedef struct QbPanelServices {
    /* Null when no panel can be made. `reserved` is 0. */
    QbPanel (*create)(const char *title, void *reserved);
    void (*destroy)(QbPanel panel);
    /* Modal: the callbacks run inside it. Non-zero when the user accepted the panel. */
    int (*open)(QbPanel panel, int flags);
    QbReservedSlot reserved24; /* handle */
    QbReservedSlot reserved32; /* draw */
    /* Closes the open panel; called from its key handler. */
    void (*close)(QbPanel panel);
    QbReservedSlot reserved48; /* get */
    /* `value` as the QB_PANEL_* tag says. */
    void (*set)(QbPanel panel, int tag, void *value);
    QbControl *(*addControl)(QbPanel panel, const char *typeName, const QbControlDescription *description,
                             const char *label);
    QbReservedSlot reserved72; /* next control */
    void *drawing;             /* the host's drawing functions; not used */
    /* Written by the module before it builds a panel: the record its panel callbacks
     * reach through this services record, and the activation's global lookup. */
    void *userData;
    QbGlobalLookup globalLookup;
} QbPanelServices;

QB_ASSERT_OFFSET(QbPanelServices, create, 0);
QB_ASSERT_OFFSET(QbPanelServices, destroy, 8);
QB_ASSERT_OFFSET(QbPanelServices, open, 16);
QB_ASSERT_OFFSET(QbPanelServices, reserved24, 24);
QB_ASSERT_OFFSET(QbPanelServices, reserved32, 32);
QB_ASSERT_OFFSET(QbPanelServices, close, 40);
QB_ASSERT_OFFSET(QbPanelServices, reserved48, 48);
QB_ASSERT_OFFSET(QbPanelServices, set, 56);
QB_ASSERT_OFFSET(QbPanelServices, addControl, 64);
QB_ASSERT_OFFSET(QbPanelServices, reserved72, 72);
QB_ASSERT_OFFSET(QbPanelServices, drawing, 80);
QB_ASSERT_OFFSET(QbPanelServices, userData, 88);
QB_ASSERT_OFFSET(QbPanelServices, globalLookup, 96);

#define QB_PANEL_OPEN_FLAGS 3

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUORBEL_INTERFACE_HOST_API_H */
