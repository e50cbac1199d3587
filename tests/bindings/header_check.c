/* Compiles the geometry library's header as C on its own: a stray C++ construct or a
 * missing include shows here. */
#include "bindings/c/quorbel_geometry.h"

int32_t quorbelGeometryHeaderCheck(void);
int32_t quorbelGeometryHeaderCheck(void) { return QG_ABI_VERSION + QG_COMMAND_COUNT; }
