// Large arrays on large pages where the system offers them on request, so that filling
// millions of records takes a few hundred page faults, not tens of thousands: the tool's
// meshes as read, and the stand-in host's record of the moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorbel::memory {

// Advises the system to back the whole 2 MiB pages inside [data, data + bytes) with
// large pages. Only advice: nothing changes where the system does not take it.
inline void preferLargePages(const void *data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > begin) {
        static_cast<void>(::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE));
    }
#else
    static_cast<void>(data);
    static_cast<void>(bytes);
#endif
}

// Reserves room for `count` elements, on large pages where that is worth it.
template <class T>
void reserveLarge(std::vector<T> &list, std::size_t count) {
    list.reserve(count);
    preferLargePages(list.data(), list.capacity() * sizeof(T));
}

}  // namespace quorbel::memory
