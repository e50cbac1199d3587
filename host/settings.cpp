#include "host/settings.h"

namespace quorbel {

namespace {

// Initialised when the module is loaded, so a reload starts from the initial values.
RememberedSettings gSettings;

}  // namespace

RememberedSettings &rememberedSettings() { return gSettings; }

}  // namespace quorbel
