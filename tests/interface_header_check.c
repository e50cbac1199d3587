/* Compiles the host-interface header as C on its own: a stray C++ construct or a
 * missing include shows here. */
#include "interface/host_api.h"

const QbModuleDescriptor *quorbelInterfaceCheck(void);
const QbModuleDescriptor *quorbelInterfaceCheck(void) { return 0; }
