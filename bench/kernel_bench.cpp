// Benchmarks of the commands' pure computations on arrays in memory, each beside a memory floor of the same bytes.
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <new>
#include <string>

#include "bench/bench.h"
#include "geometry/angle_at_vertex.h"
#include "geometry/angle_division.h"
#include "geometry/ellipse.h"
#include "geometry/hermite_span.h"
#include "geometry/length.h"
#include "geometry/pair_length.h"
#include "geometry/right_angle.h"
#include "geometry/selected_edge.h"
#include "geometry/selected_point.h"

namespace quorbel::bench {

namespace {

// Records in one block aligned as the module aligns them.
template <class T>
class Records {
  public:
    // The storage comes raw from the aligned operator new, then placement new value-initializes
    // the records one by one. The fields thus start at zero, and the block's memory has been
    // written once before a benchmark reads it.
    explicit Records(std::size_t count)
        : count_(count),
          data_(static_cast<T *>(::operator new (count * sizeof(T), std::align_val_t{kSelectedPointAlignment}))) {
        for (std::size_t i = 0; i < count; ++i) {
            new (&data_[i]) T{};
        }
    }
    // The block belongs to this object through a bare pointer; a copy would free it a second time.
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;
    // The alignment passed here must match the one given to operator new. T's destructors are not
    // run, so T must be a record that holds nothing to release.
    ~Records() { ::operator delete (data_, std::align_val_t{kSelectedPointAlignment}); }
    T *data() const { return data_; }
    std::size_t size() const { return count_; }

  private:
    std::size_t count_;
    T *data_;
};

// Ids run from 1, not 0, so that record 0 does not get a null id. They are made from the index and
// point at no object, so they must not be dereferenced.
void fill(Records<SelectedPoint> &points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Xyz p = samplePoint(i);
        points.data()[i] = {p.x, p.y, p.z, reinterpret_cast<ElementId>(i + 1)};
    }
}

// Holds a value in a register as if something used it, so that a load or a store stays without any arithmetic.
inline void keep(double &value) {
#if defined(__x86_64__)
    // The empty assembly claims to read and change the value in an SSE register. The compiler must
    // therefore load it beforehand and may assume nothing about it afterwards, though no
    // instruction is added.
    asm volatile("" : "+x"(value));
#else
    benchmark::DoNotOptimize(value);
#endif
}

// Copies a record's position through registers: its bytes read and written, nothing computed.
inline void pass(const SelectedPoint &from, SelectedPoint &to) {
    // After keep() the compiler has to treat x, y and z as new values. The stores therefore stay
    // even when from and to are the same record, as in memoryDivideAngle; without it, such a copy
    // could be removed whole. The element id is not copied.
    double x = from.x;
    double y = from.y;
    double z = from.z;
    keep(x);
    keep(y);
    keep(z);
    to.x = x;
    to.y = y;
    to.z = z;
}

// The loads alone, for points that a kernel reads but does not move.
inline void touch(const SelectedPoint &p) {
    double x = p.x;
    double y = p.y;
    double z = p.z;
    keep(x);
    keep(y);
    keep(z);
}

// The callbacks of the kernels write their results through this one function, where the memory
// loops use pass().
inline void store(SelectedPoint &to, const Vector3d &v) { setPosition(to, v); }

// ---- The kernels, each out of line so that callgrind and objdump find it by name ----

[[gnu::noinline]] void kernelDivideAngle(SelectedPoint *points, int n) {
    AngleDivision division{};
    benchmark::DoNotOptimize(divideAngle(division, points, n));
}
[[gnu::noinline]] void memoryDivideAngle(SelectedPoint *points, int n) {
    // Records 0 to 2 are left alone, so n of 3 or less touches nothing. The rest are read and
    // rewritten in place.
    for (int k = 3; k < n; ++k) {
        pass(points[k], points[k]);
    }
}

[[gnu::noinline]] void kernelWalkSpan(const HermiteSpan &span, SelectedPoint *out, int n) {
    walkSpan(span, n, [out](int i, const Vector3d &p) { store(out[i], p); });
}
[[gnu::noinline]] void memoryWalkSpan(const HermiteSpan &span, SelectedPoint *out, int n) {
    // One local record serves as the source of every copy, so the loop's traffic is in effect the
    // n positions written to out.
    SelectedPoint start{span.start.x, span.start.y, span.start.z, nullptr};
    for (int i = 0; i < n; ++i) {
        pass(start, out[i]);
    }
}

[[gnu::noinline]] void kernelPlacePairs(const SelectedPoint *points, SelectedPoint *out, int n) {
    placePairs(PairingMode::Consecutive, points, n, 0.01, [out](int k, const Vector3d &p) { store(out[k], p); });
}
[[gnu::noinline]] void memoryPlacePairs(const SelectedPoint *points, SelectedPoint *out, int n) {
    // Points go in pairs (0,1), (2,3) and so on: the first is read, the second read and written.
    // An odd last point is left out: with n = 5 the loop runs for i = 0 and 2.
    for (int i = 0; i + 1 < n; i += 2) {
        touch(points[i]);
        pass(points[i + 1], out[i + 1]);
    }
}

[[gnu::noinline]] void kernelSquareCorners(const SelectedPoint *points, SelectedPoint *out, int n) {
    squareCorners(RightAngleMode::NearCB, points, n, 0.0, [out](int k, const Vector3d &p) { store(out[k], p); });
}
[[gnu::noinline]] void memorySquareCorners(const SelectedPoint *points, SelectedPoint *out, int n) {
    // Points go in threes, with the third one written. With n = 1000 the last triple starts at k =
    // 996, which makes 333 triples and leaves point 999 untouched.
    for (int k = 0; k + 2 < n; k += 3) {
        touch(points[k]);
        touch(points[k + 1]);
        pass(points[k + 2], out[k + 2]);
    }
}

[[gnu::noinline]] void kernelLayOnEllipse(const EllipseFrame &frame, SelectedPoint *out, int n) {
    layOnEllipse(frame, n, 0.7853981633974483, [out](int k, const Vector3d &p) { store(out[k], p); });
}
[[gnu::noinline]] void memoryLayOnEllipse(const EllipseFrame &frame, SelectedPoint *out, int n) {
    SelectedPoint centre{frame.centre.x, frame.centre.y, frame.centre.z, nullptr};
    // The count runs down to 3 because records 0 to 2 are the points from which Inputs builds the
    // frame. That makes n - 3 writes, and none for n of 3 or less.
    for (int k = n - 1; k >= 3; --k) {
        pass(centre, out[k]);
    }
}

[[gnu::noinline]] double kernelPolylineLength(const SelectedPoint *points, int n) {
    // n points in a row have n - 1 segments between them.
    return polylineLength(points, n - 1);
}
[[gnu::noinline]] void memoryPolylineLength(const SelectedPoint *points, int n) {
    for (int i = 0; i < n; ++i) {
        touch(points[i]);
    }
}

[[gnu::noinline]] double kernelCurveLength(const SelectedPoint *points, int n, int samples, SelectedPoint *work) {
    // The length comes back through the first argument, while the call's own result goes to
    // DoNotOptimize so that it counts as used.
    double length = 0.0;
    benchmark::DoNotOptimize(curveLength(length, points, n, false, false, samples, work));
    return length;
}
[[gnu::noinline]] void memoryCurveLength(const SelectedPoint *points, int n, SelectedPoint *work) {
    for (int i = 0; i < n; ++i) {
        touch(points[i]);
    }
    // 2 * (n + 2) is the full size of Inputs::work, 2004 records for n = 1000; the two expressions
    // must stay in step. The samples per span do not enter, so the runs with 1 and 50 samples have
    // the same floor.
    for (int i = 0; i < 2 * (n + 2); ++i) {
        pass(work[i], work[i]);
    }
}

// The triples overlap, (0,1,2), (1,2,3) and so on, so n points give n - 2 angles. A point in the
// middle is used three times here, but read just once in the floor.
[[gnu::noinline]] double kernelAngleAtVertex(const SelectedPoint *points, int n) {
    double sum = 0.0;
    for (int i = 0; i + 2 < n; ++i) {
        sum += angleAtVertex(positionOf(points[i]), positionOf(points[i + 1]), positionOf(points[i + 2]));
    }
    return sum;
}
[[gnu::noinline]] void memoryAngleAtVertex(const SelectedPoint *points, int n) {
    for (int i = 0; i < n; ++i) {
        touch(points[i]);
    }
}

// The ends alone, as GetLength gathers them.
[[gnu::noinline]] double kernelEdgeLengthSum(const EdgeEnds *edges, int n) { return edgeLengthSum(edges, n); }
[[gnu::noinline]] void memoryEdgeLengthSum(const EdgeEnds *edges, int n) {
    for (int i = 0; i < n; ++i) {
        // Both ends of an edge are read, six doubles in all, and nothing is written, since the
        // kernel yields only a sum.
        for (const double *end : {edges[i].first, edges[i].second}) {
            double x = end[0];
            double y = end[1];
            double z = end[2];
            keep(x);
            keep(y);
            keep(z);
        }
    }
}

// ---- Registration ----

// The inputs of one size, shared by a kernel and its floor.
struct Inputs {
    // Needs a count of 4 or more, because the span is built from points 0 to 3. The work array has
    // 2 * count + 4 records, the number that memoryCurveLength walks.
    explicit Inputs(int count)
        : n(count),
          points(static_cast<std::size_t>(count)),
          out(static_cast<std::size_t>(count)),
          work(2 * static_cast<std::size_t>(count) + 4),
          edges(static_cast<std::size_t>(count)) {
        fill(points);
        for (int i = 0; i < n; ++i) {
            const SelectedPoint &a = points.data()[i];
            // The index wraps round, so that the last point also starts an edge: with n = 1000,
            // edge 999 joins points 999 and 0, and n points give n edges.
            const SelectedPoint &b = points.data()[(i + 1) % n];
            edges.data()[i] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}};
        }
        // The span and the frame are worked out here once, before a kernel can change the points,
        // so their cost stays outside the timings.
        hermiteSpan(span, positionOf(points.data()[0]), positionOf(points.data()[1]), positionOf(points.data()[2]),
                    positionOf(points.data()[3]));
        ellipseFrame(frame, positionOf(points.data()[0]), positionOf(points.data()[1]), positionOf(points.data()[2]));
    }
    int n;
    Records<SelectedPoint> points;
    Records<SelectedPoint> out;
    Records<SelectedPoint> work;
    Records<EdgeEnds> edges;
    HermiteSpan span{};
    EllipseFrame frame{};
};

// Keeps the inputs of one size at a time and builds them anew when n changes. The reference
// returned is good until the next call with another n.
Inputs &inputsFor(int n) {
    static std::unique_ptr<Inputs> inputs;
    if (inputs == nullptr || inputs->n != n) {
        // The old arrays are freed before the new ones are made, so that two sizes are not held in
        // memory at once.
        inputs.reset();
        inputs = std::make_unique<Inputs>(n);
    }
    return *inputs;
}

// One line of the benchmark list. Both functions must run on the same Inputs and touch the same
// records, or the floor says nothing about the kernel.
struct Kernel {
    const char *name;
    const char *unit;
    int samples;  // curveLength only
    std::function<void(Inputs &)> compute;
    std::function<void(Inputs &)> memory;
};

// Kernels that return a number are wrapped in DoNotOptimize, since nothing else uses their result.
// curveLength stands here twice; its sample count goes into the benchmark's name and keeps the two
// apart.
std::vector<Kernel> kernels() {
    return {
        {"divideAngle", "point", 0, [](Inputs &in) { kernelDivideAngle(in.points.data(), in.n); },
         [](Inputs &in) { memoryDivideAngle(in.points.data(), in.n); }},
        {"walkSpan/hermitePoint", "point", 0, [](Inputs &in) { kernelWalkSpan(in.span, in.out.data(), in.n); },
         [](Inputs &in) { memoryWalkSpan(in.span, in.out.data(), in.n); }},
        {"placePairs", "point", 0, [](Inputs &in) { kernelPlacePairs(in.points.data(), in.out.data(), in.n); },
         [](Inputs &in) { memoryPlacePairs(in.points.data(), in.out.data(), in.n); }},
        {"squareCorners", "point", 0, [](Inputs &in) { kernelSquareCorners(in.points.data(), in.out.data(), in.n); },
         [](Inputs &in) { memorySquareCorners(in.points.data(), in.out.data(), in.n); }},
        {"layOnEllipse", "point", 0, [](Inputs &in) { kernelLayOnEllipse(in.frame, in.out.data(), in.n); },
         [](Inputs &in) { memoryLayOnEllipse(in.frame, in.out.data(), in.n); }},
        {"polylineLength", "point", 0,
         [](Inputs &in) { benchmark::DoNotOptimize(kernelPolylineLength(in.points.data(), in.n)); },
         [](Inputs &in) { memoryPolylineLength(in.points.data(), in.n); }},
        {"curveLength", "sample", 1,
         [](Inputs &in) { benchmark::DoNotOptimize(kernelCurveLength(in.points.data(), in.n, 1, in.work.data())); },
         [](Inputs &in) { memoryCurveLength(in.points.data(), in.n, in.work.data()); }},
        {"curveLength", "sample", 50,
         [](Inputs &in) { benchmark::DoNotOptimize(kernelCurveLength(in.points.data(), in.n, 50, in.work.data())); },
         [](Inputs &in) { memoryCurveLength(in.points.data(), in.n, in.work.data()); }},
        {"angleAtVertex", "point", 0,
         [](Inputs &in) { benchmark::DoNotOptimize(kernelAngleAtVertex(in.points.data(), in.n)); },
         [](Inputs &in) { memoryAngleAtVertex(in.points.data(), in.n); }},
        {"edgeLengthSum", "edge", 0,
         [](Inputs &in) { benchmark::DoNotOptimize(kernelEdgeLengthSum(in.edges.data(), in.n)); },
         [](Inputs &in) { memoryEdgeLengthSum(in.edges.data(), in.n); }},
    };
}

// The smallest size must not go below 4, the fewest points from which Inputs can be built.
constexpr std::array<int, 4> kSizes = {1000, 10000, 100000, 1000000};

// The kernel and its memory floor by turns, in alternating order, as the commands and their floors run.
void runKernel(benchmark::State &state, const Kernel &kernel, int n, double units) {
    Inputs &in = inputsFor(n);
    // One untimed run of each side first, so that neither has to fill cold caches in its first
    // timed run.
    kernel.compute(in);
    kernel.memory(in);
    // Runs one side once and gives its seconds. The counting calls lie inside the clock's
    // interval, for both sides alike. ClobberMemory makes the compiler finish pending stores
    // before the clock is read again.
    const auto timed = [&](const std::function<void(Inputs &)> &run, Side side) {
        const auto start = std::chrono::steady_clock::now();
        beginCounting(side);
        run(in);
        endCounting(side, units);
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double floorSeconds = 0.0;
    // Flipped after every iteration, so the runs go kernel, floor, floor, kernel, kernel, floor.
    // Neither side is thus the one that regularly finds the caches as the other left them.
    bool floorFirst = false;
    for (auto _ : state) {
        static_cast<void>(_);
        if (floorFirst) {
            floorSeconds += timed(kernel.memory, Side::Floor);
        }
        // Only the kernel's time goes to the library as the iteration's time; the floor's is added
        // up apart. This needs UseManualTime at registration.
        state.SetIterationTime(timed(kernel.compute, Side::Measured));
        if (!floorFirst) {
            floorSeconds += timed(kernel.memory, Side::Floor);
        }
        floorFirst = !floorFirst;
    }
    state.counters["floor_s"] = floorSeconds / static_cast<double>(state.iterations());
    // The flags multiply the units by the iterations, divide by the time, and invert the result to
    // seconds per unit. An iteration of 2 microseconds over 1000 units gives 2e-9, or 2 ns per
    // unit.
    state.counters["s/unit"] =
        benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// Gives each kernel one benchmark per size, and enters a row under the same name for the tables.
void registerKernelBenchmarks() {
    // Static because the registered lambdas hold references to its elements and run long after
    // this function has returned. The vector must not change once registration has begun.
    static const std::vector<Kernel> list = kernels();
    for (const Kernel &kernel : list) {
        for (int n : kSizes) {
            std::string key = kernel.name;
            if (kernel.samples > 0) {
                key += "/s:" + std::to_string(kernel.samples);
            }
            key += "/n:" + std::to_string(n);
            // A curve of n points without end flags has n - 1 spans.
            const double units = kernel.samples > 0 ? static_cast<double>(n - 1) * kernel.samples : n;
            const std::string name = "kernel/" + key;
            RowInfo row;
            row.table = Table::Kernels;
            row.group = kernel.name;
            row.variant = kernel.samples > 0 ? std::to_string(kernel.samples) + " samples per span" : "";
            row.size = n;
            row.samples = kernel.samples;
            row.unit = kernel.unit;
            row.units = units;
            // The key without its size joins the sizes of one kernel into a series:
            // "curveLength/s:50/n:1000" becomes "curveLength/s:50".
            row.series = kernel.samples > 0 ? key.substr(0, key.rfind('/')) : kernel.name;
            addRow(name, row);
            // n and units are captured by value, as they end with the loop's pass; the kernel can
            // be held by reference because the list is static.
            benchmark::RegisterBenchmark(
                name.c_str(), [&kernel, n, units](benchmark::State &state) { runKernel(state, kernel, n, units); })
                ->Unit(benchmark::kMicrosecond)
                ->UseManualTime();
        }
    }
}

}  // namespace quorbel::bench
