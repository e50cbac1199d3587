/*
 * Extracts the host's build number from an integer that arrives in place of a pointer.
 */
#include "host/services.h"

#include <cstdint>

namespace quorbel {

unsigned hostBuild(QbGlobalLookup global) {
    const auto word = reinterpret_cast<std::uintptr_t>(global(QB_SERVICE_PRODUCT_INFO, QB_USE_CODE));
    const auto low = static_cast<std::uint32_t>(word);
    // For example, 0x3E60 gives 0x3E6, build 998.
    return (low & QB_PRODUCT_BUILD_MASK) >> QB_PRODUCT_BUILD_SHIFT;
}

}  // namespace quorbel
