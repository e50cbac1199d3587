// Benchmarks of the seven commands through the loaded module and the stand-in host, each beside its floor.
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "catalog/facts.h"
#include "interface/host_api.h"
#include "standin/host.h"
#include "standin/module.h"

namespace quorbel::bench {

namespace {

using standin::Host;
using standin::LoadedModule;
using standin::Op;

int gQuorbelTally = 0;  // Quorbel.p's allocation tally

// The one command measured by curve and by edges as well as by points.
const CommandFacts *const kGetLength = &factsOf(CommandId::GetLength);

enum class Shape {
    Points,  // every mesh point selected, in mesh order
    Sparse,  // one in every mesh / size points selected
    Curve,   // one selected CURV polygon through every mesh point
    Edges,   // a chain of selected edges through every mesh point
};

struct Scenario {
    const CommandFacts *command;
    Shape shape;
    unsigned build;
    int size;
    int mesh;
    int samples;

    std::string key() const {
        std::string k = command->name;
        switch (shape) {
        case Shape::Points: k += "/points"; break;
        case Shape::Sparse: k += "/sparse"; break;
        case Shape::Curve: k += "/curve"; break;
        case Shape::Edges: k += "/edges"; break;
        }
        k += "/b" + std::to_string(build) + (shape == Shape::Curve ? "/d:" : "/n:") + std::to_string(size);
        if (shape == Shape::Sparse) {
            k += "/mesh:" + std::to_string(mesh);
        }
        if (shape == Shape::Curve) {
            k += "/s:" + std::to_string(samples);
        }
        return k;
    }

    // The per-unit figures divide by what the host or the command visits once each.
    double units() const {
        switch (shape) {
        case Shape::Points:
        case Shape::Edges: return size;
        case Shape::Sparse: return mesh;
        case Shape::Curve: return static_cast<double>(size - 1) * samples;  // spans of a curve without end flags
        }
        return size;
    }
    const char *unit() const {
        switch (shape) {
        case Shape::Points: return "point";
        case Shape::Sparse: return "mesh point";
        case Shape::Curve: return "sample";
        case Shape::Edges: return "edge";
        }
        return "";
    }
    const char *variant() const {
        switch (shape) {
        case Shape::Points: return "points";
        case Shape::Sparse: return "points, sparse";
        case Shape::Curve: return "curve";
        case Shape::Edges: return "edges";
        }
        return "";
    }
};

void buildMesh(Host &host, const Scenario &s) {
    standin::Mesh &mesh = host.mesh();
    const auto add = [&mesh](int i) {
        const Xyz p = samplePoint(static_cast<std::uint64_t>(i));
        return mesh.addPoint({p.x, p.y, p.z});
    };
    switch (s.shape) {
    case Shape::Points:
        for (int i = 0; i < s.size; ++i) {
            mesh.selectPoint(add(i));
        }
        host.setSelectionMode(QB_MODE_POINTS);
        break;
    case Shape::Sparse: {
        const int every = s.mesh / s.size;
        for (int i = 0; i < s.mesh; ++i) {
            const int index = add(i);
            if (i % every == 0) {
                mesh.selectPoint(index);
            }
        }
        host.setSelectionMode(QB_MODE_POINTS);
        break;
    }
    case Shape::Curve: {
        std::vector<int> points;
        points.reserve(static_cast<std::size_t>(s.size));
        for (int i = 0; i < s.size; ++i) {
            points.push_back(add(i));
        }
        mesh.selectPolygon(mesh.addPolygon(QB_POLYGON_CURVE, std::move(points)));
        host.setSelectionMode(QB_MODE_POLYGONS);
        host.setArgument(std::to_string(s.samples));
        break;
    }
    case Shape::Edges:
        for (int i = 0; i <= s.size; ++i) {
            add(i);
        }
        for (int i = 0; i < s.size; ++i) {
            mesh.selectEdge(mesh.addEdge(i, i + 1));
        }
        host.setSelectionMode(QB_MODE_EDGES);
        break;
    }
    host.setBuild(s.build);
}

// The host of the scenario being measured, kept for the command and its floor and for every repetition. The
// commands' moves are idempotent on these meshes, so repeated runs do the same work.
Host &hostFor(const Scenario &s) {
    static std::string key;
    static std::unique_ptr<Host> host;
    if (host == nullptr || key != s.key()) {
        host.reset();
        host = std::make_unique<Host>();
        buildMesh(*host, s);
        key = s.key();
    }
    return *host;
}

// One run, timed, inside the instruction-count window of its side.
double timedRun(Host &host, const LoadedModule &module, const std::string &command, Side side, double units) {
    const auto start = std::chrono::steady_clock::now();
    beginCounting(side);
    host.run(module, command);
    endCounting(side, units);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct RunRecord {
    std::size_t calls;
    int moves;
    std::string fault;
};

RunRecord recordedRun(Host &host, const LoadedModule &module, const std::string &command) {
    host.run(module, command);
    return {host.calls().size(), host.count(Op::PntMove), host.faults().empty() ? "" : host.faults().front()};
}

// The command and its floor run by turns, in alternating order, so that both meet the same machine: the reported
// time is the command's, the floor's is the counter floor_s. On a shared machine whose load changes from second to
// second, separate benchmarks minutes apart would divide times taken under different conditions.
void runScenario(benchmark::State &state, const Scenario &s) {
    Host &host = hostFor(s);
    // The floor module offers each command under the command's own name.
    const std::string name = s.command->name;
    const double units = s.units();
    // Grows the host's record to this size before the clock runs, and checks both runs.
    const RunRecord command = recordedRun(host, quorbelModule(), name);
    const RunRecord floor = recordedRun(host, floorModule(), name);
    if (!command.fault.empty() || !floor.fault.empty()) {
        state.SkipWithError((command.fault.empty() ? floor.fault : command.fault).c_str());
        return;
    }
    // Edges are timed as quorbel-host runs them, with no call recorded: four calls an edge
    // would write 224 bytes of record an edge, more than the command and its floor touch.
    host.setRecordCalls(s.shape != Shape::Edges);
    const AllocationTally before = moduleAllocations(gQuorbelTally);
    double floorSeconds = 0.0;
    bool floorFirst = false;
    for (auto _ : state) {
        static_cast<void>(_);
        if (floorFirst) {
            floorSeconds += timedRun(host, floorModule(), name, Side::Floor, units);
        }
        state.SetIterationTime(timedRun(host, quorbelModule(), name, Side::Measured, units));
        if (!floorFirst) {
            floorSeconds += timedRun(host, floorModule(), name, Side::Floor, units);
        }
        floorFirst = !floorFirst;
    }
    const AllocationTally after = moduleAllocations(gQuorbelTally);
    host.setRecordCalls(true);
    if (!host.faults().empty()) {
        state.SkipWithError(host.faults().front().c_str());
        return;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["floor_s"] = floorSeconds / runs;
    state.counters["allocs"] = static_cast<double>(after.count - before.count) / runs;
    state.counters["KiB"] = static_cast<double>(after.bytes - before.bytes) / runs / 1024.0;
    state.counters["same_calls"] = command.calls == floor.calls && command.moves == floor.moves ? 1.0 : 0.0;
    state.counters["s/unit"] =
        benchmark::Counter(units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr std::array<int, 4> kSizes = {1000, 10000, 100000, 1000000};
constexpr std::array<unsigned, 2> kBuilds = {997, 998};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> list;
    for (const CommandFacts &command : kCommands) {
        for (unsigned build : kBuilds) {
            for (int n : kSizes) {
                list.push_back({&command, Shape::Points, build, n, n, 0});
            }
        }
        list.push_back({&command, Shape::Sparse, 997, 1000, 1000000, 0});
    }
    for (int n : kSizes) {
        list.push_back({kGetLength, Shape::Edges, 998, n, n + 1, 0});
    }
    for (unsigned build : kBuilds) {
        for (int d : kSizes) {
            list.push_back({kGetLength, Shape::Curve, build, d, d, 50});
        }
    }
    for (int b : {1, 10, 100, 1000}) {
        list.push_back({kGetLength, Shape::Curve, 998, 10000, 10000, b});
    }
    return list;
}

void registerScenario(const Scenario &s) {
    const std::string name = "command/" + s.key();
    RowInfo row;
    row.table = Table::Commands;
    row.group = s.command->name;
    row.variant = s.variant();
    row.build = s.build;
    row.size = s.size;
    row.mesh = s.mesh;
    row.samples = s.samples;
    row.unit = s.unit();
    row.units = s.units();
    row.target = s.shape == Shape::Curve ? 0.0 : s.command->measuring ? 1.5 : 1.25;
    if (s.shape != Shape::Sparse && (s.shape != Shape::Curve || s.samples == 50)) {
        row.series = row.group + " " + s.variant() + " b" + std::to_string(s.build);
    }
    addRow(name, row);
    benchmark::RegisterBenchmark(name.c_str(), [s](benchmark::State &state) { runScenario(state, s); })
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
}

// ---- The floors' host calls against the commands' ----

struct Outcome {
    int result = 0;
    std::array<int, static_cast<std::size_t>(Op::ControlSet) + 1> counts{};
    std::vector<int> moved;
    std::size_t messages = 0;
    std::vector<std::string> faults;
};

Outcome runOnce(const Scenario &s, const LoadedModule &module, const std::string &command) {
    Host host;
    buildMesh(host, s);
    Outcome o;
    o.result = host.run(module, command);
    for (const standin::Call &call : host.calls()) {
        ++o.counts[static_cast<std::size_t>(call.op)];
    }
    for (const standin::Move &move : host.moves()) {
        o.moved.push_back(move.point);
    }
    o.messages = host.messages().size();
    o.faults = host.faults();
    return o;
}

std::unique_ptr<LoadedModule> gQuorbel;
std::unique_ptr<LoadedModule> gFloor;

}  // namespace

void loadModules() {
    gQuorbel = std::make_unique<LoadedModule>(QUORBEL_MODULE_PATH);
    gFloor = std::make_unique<LoadedModule>(QUORBEL_FLOOR_MODULE_PATH);
    gQuorbelTally = watchAllocationsOf(QUORBEL_MODULE_PATH);
    watchAllocationsOf(QUORBEL_FLOOR_MODULE_PATH);
}

const LoadedModule &quorbelModule() { return *gQuorbel; }
const LoadedModule &floorModule() { return *gFloor; }

void registerCommandBenchmarks() {
    for (const Scenario &s : scenarios()) {
        registerScenario(s);
    }
}

bool checkFloors(std::ostream &out) {
    std::vector<Scenario> small;
    for (const CommandFacts &command : kCommands) {
        for (unsigned build : kBuilds) {
            for (int n : {12, 13}) {
                small.push_back({&command, Shape::Points, build, n, n, 0});
            }
        }
        small.push_back({&command, Shape::Sparse, 997, 12, 48, 0});
    }
    for (unsigned build : kBuilds) {
        small.push_back({kGetLength, Shape::Curve, build, 12, 12, 5});
    }
    small.push_back({kGetLength, Shape::Edges, 998, 12, 13, 0});

    bool agree = true;
    for (const Scenario &s : small) {
        const Outcome command = runOnce(s, quorbelModule(), s.command->name);
        const Outcome floor = runOnce(s, floorModule(), s.command->name);
        std::string differences;
        for (std::size_t op = 0; op < command.counts.size(); ++op) {
            if (command.counts[op] != floor.counts[op]) {
                differences += std::string(" ") + standin::opName(static_cast<Op>(op)) + " " +
                               std::to_string(command.counts[op]) + "/" + std::to_string(floor.counts[op]);
            }
        }
        if (command.moved != floor.moved) {
            differences += " moved points differ";
        }
        if (command.messages != floor.messages) {
            differences += " messages " + std::to_string(command.messages) + "/" + std::to_string(floor.messages);
        }
        if (command.result != floor.result) {
            differences += " results differ";
        }
        for (const auto &fault : command.faults) {
            differences += " command fault: " + fault;
        }
        for (const auto &fault : floor.faults) {
            differences += " floor fault: " + fault;
        }
        if (!differences.empty()) {
            agree = false;
            out << "floor differs from the command, " << s.key() << " (command/floor):" << differences << "\n";
        }
    }
    out << (agree ? "Every floor makes the same host calls, by kind and count, and the same moves as its command.\n"
                  : "Some floors do not make the same host calls as their commands: their ratios mean little.\n");
    return agree;
}

}  // namespace quorbel::bench
