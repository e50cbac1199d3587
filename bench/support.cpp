// The suite's plumbing: row registry, tally of the modules' own allocations, callgrind window, point generator.
#include <link.h>
#include <valgrind/callgrind.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include "bench/bench.h"

namespace quorbel::bench {

namespace {

// Holds the state the benchmarks share: the rows by benchmark name, allocation tallies by module,
// and the units counted under callgrind. watchAllocationsOf records where a loaded module's code
// lies; from then on the replaced operator new hands its caller's address to allocate, which adds
// to that module's tally. It has to run after the module is loaded and before the measured work.
// The callgrind functions act on one chosen side and do nothing outside valgrind.
std::map<std::string, RowInfo> &rows() {
    static std::map<std::string, RowInfo> instance;
    return instance;
}

// Keeps the order of registration, which the map, sorted by name, loses. A function-local static
// is built on first use, so even a call made during static initialisation finds it ready.
std::vector<std::string> &order() {
    static std::vector<std::string> instance;
    return instance;
}

// Executable segments of the watched modules. Filled before the benchmarks run, read by every allocation.
struct Range {
    std::uintptr_t low;
    std::uintptr_t high;
    int module;
};
// Fixed arrays, because operator new reads them: a container that grew here would allocate from
// within the allocator.
std::array<Range, 8> gRanges{};
std::size_t gRangeCount = 0;
std::array<AllocationTally, 4> gTallies{};
int gModuleCount = 0;

// Returns null for a caller outside the watched code, which includes code in other libraries
// working on a module's behalf. With no ranges recorded yet, nothing is counted.
AllocationTally *tallyOf(const void *caller) {
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    for (std::size_t i = 0; i < gRangeCount; ++i) {
        if (address >= gRanges[i].low && address < gRanges[i].high) {
            return &gTallies[static_cast<std::size_t>(gRanges[i].module)];
        }
    }
    return nullptr;
}

// An alignment of 0, passed by the plain forms of new, takes the malloc branch. Both branches give
// memory that free accepts, which the operator delete forms rely on.
void *allocate(std::size_t bytes, std::size_t alignment, const void *caller) noexcept {
    void *block = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        // malloc(0) may return null, which would look like a failure here, so at least one byte is
        // requested. The tally still adds the size that was asked for, 0.
        block = std::malloc(bytes != 0 ? bytes : 1);
    } else if (posix_memalign(&block, alignment, bytes != 0 ? bytes : 1) != 0) {
        block = nullptr;
    }
    // Failed requests are left out of the tally.
    AllocationTally *tally = block != nullptr ? tallyOf(caller) : nullptr;
    if (tally != nullptr) {
        ++tally->count;
        tally->bytes += static_cast<std::int64_t>(bytes);
    }
    return block;
}

void *allocateOrThrow(std::size_t bytes, std::size_t alignment, const void *caller) {
    void *block = allocate(bytes, alignment, caller);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

bool underValgrind() {
    static const bool running = RUNNING_ON_VALGRIND != 0;
    return running;
}
double gCountedUnits = 0.0;
Side gCountedSide = Side::Measured;

}  // namespace

// The first registration of a name wins. A repeat changes neither the row nor the order, so both
// hold the same names, each once.
void addRow(const std::string &benchmarkName, RowInfo info) {
    if (rows().emplace(benchmarkName, std::move(info)).second) {
        order().push_back(benchmarkName);
    }
}

const RowInfo *rowOf(const std::string &benchmarkName) {
    const auto found = rows().find(benchmarkName);
    return found != rows().end() ? &found->second : nullptr;
}

const std::vector<std::string> &rowOrder() { return order(); }

// Matches by file name alone, so the directory may differ from the loader's. A number is handed
// out even if nothing matches; its tally then stays at zero.
int watchAllocationsOf(const std::filesystem::path &path) {
    struct Search {
        std::string name;
        int module;
        bool found;
    } search{path.filename().string(), gModuleCount++, false};
    // The callback must be a plain function pointer, so the lambda captures nothing and reaches
    // search through data. Returning 1 ends the walk at the first match.
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            auto &s = *static_cast<Search *>(data);
            if (info->dlpi_name == nullptr || std::filesystem::path(info->dlpi_name).filename() != s.name) {
                return 0;
            }
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &segment = info->dlpi_phdr[i];
                // Return addresses lie in code, so only executable segments matter. Those that no
                // longer fit in gRanges are passed over.
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && gRangeCount < gRanges.size()) {
                    // p_vaddr is relative to the load base: base 0x7f0000000000, p_vaddr 0x1000
                    // and p_memsz 0x2000 give 0x7f0000001000 up to, not including, 0x7f0000003000.
                    const std::uintptr_t low = info->dlpi_addr + segment.p_vaddr;
                    gRanges[gRangeCount++] = {low, low + segment.p_memsz, s.module};
                }
            }
            s.found = true;
            return 1;
        },
        &search);
    if (!search.found) {
        static_cast<void>(std::fprintf(stderr, "quorbel-bench: %s is not loaded; its allocations are not counted\n",
                                       search.name.c_str()));
    }
    return search.module;
}

// A copy of totals that are never reset, so the cost of a stretch of work is the difference
// between two readings.
AllocationTally moduleAllocations(int module) { return gTallies[static_cast<std::size_t>(module)]; }

// To be set outside any window: a change between beginCounting and endCounting would leave one
// toggle without its partner.
void countSide(Side side) { gCountedSide = side; }

// The macro flips collection rather than switching it on, so each call needs its endCounting with
// the same side, and collection must be off when the first window opens.
void beginCounting(Side side) {
    if (underValgrind() && side == gCountedSide) {
        CALLGRIND_TOGGLE_COLLECT;
    }
}

void endCounting(Side side, double units) {
    if (underValgrind() && side == gCountedSide) {
        // Collection stops before the units are added, so the sum itself is not measured.
        CALLGRIND_TOGGLE_COLLECT;
        gCountedUnits += units;
    }
}

void reportCountedUnits() {
    if (underValgrind()) {
        static_cast<void>(std::fprintf(stderr, "quorbel-bench counted units: %.0f\n", gCountedUnits));
    }
}

Xyz samplePoint(std::uint64_t i) {
    // splitmix64: well spread and the same on every machine.
    const auto next = [&i]() {
        std::uint64_t z = (i += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        // The top 53 bits, scaled by 2^-52, fall in [0, 2), and the shift by 1 gives [-1, 1). A
        // value of 2^52 becomes 1.0, then 0.0.
        return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
    };
    i *= 3;
    // Each call moves the local i on, so the order of these three fixes which draw becomes which
    // coordinate.
    const double x = next();
    const double y = next();
    const double z = next();
    return {x, y, z};
}

}  // namespace quorbel::bench

// Every form of the global allocation functions, so that the modules' calls reach the tally (the executable
// exports them, and the dynamic loader binds the modules to them).
void *operator new(std::size_t bytes) { return quorbel::bench::allocateOrThrow(bytes, 0, __builtin_return_address(0)); }
// The return address is taken in each operator itself; inside a shared helper it would point into
// this executable, not at the module that called new.
void *operator new[](std::size_t bytes) {
    return quorbel::bench::allocateOrThrow(bytes, 0, __builtin_return_address(0));
}
void *operator new(std::size_t bytes, const std::nothrow_t &) noexcept {
    return quorbel::bench::allocate(bytes, 0, __builtin_return_address(0));
}
void *operator new[](std::size_t bytes, const std::nothrow_t &) noexcept {
    return quorbel::bench::allocate(bytes, 0, __builtin_return_address(0));
}
void *operator new(std::size_t bytes, std::align_val_t alignment) {
    return quorbel::bench::allocateOrThrow(bytes, static_cast<std::size_t>(alignment), __builtin_return_address(0));
}
void *operator new[](std::size_t bytes, std::align_val_t alignment) {
    return quorbel::bench::allocateOrThrow(bytes, static_cast<std::size_t>(alignment), __builtin_return_address(0));
}
void *operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return quorbel::bench::allocate(bytes, static_cast<std::size_t>(alignment), __builtin_return_address(0));
}
void *operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return quorbel::bench::allocate(bytes, static_cast<std::size_t>(alignment), __builtin_return_address(0));
}
// Frees are not tallied, so the tallies count what was requested, not what is still held. The size
// and alignment arguments below go unused, since free needs neither.
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete(void *block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void *block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void *block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { std::free(block); }
