// What the suite's parts share: row descriptions, modules, allocation tally, callgrind window, point generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace quorbel::standin {
class LoadedModule;
}

namespace quorbel::bench {

// Quorbel.p and floor.p, loaded once by loadModules() before anything runs.
void loadModules();
const standin::LoadedModule &quorbelModule();
const standin::LoadedModule &floorModule();

enum class Table { Commands, Kernels };

// What a benchmark measures, for the table printed at the end; registered with the benchmark under its name.
struct RowInfo {
    Table table = Table::Commands;
    std::string group;    // command or kernel name
    std::string variant;  // selection shape, mode
    unsigned build = 0;   // 0 for kernels
    long long size = 0;   // selected points, curve points or edges; kernel points
    long long mesh = 0;   // points in the mesh
    int samples = 0;      // curve samples per span
    std::string unit;     // what the per-unit figure divides by
    double units = 1.0;   // units per run
    double target = 0.0;  // the ratio to stay within at 10^6; 0 for none
    std::string series;   // rows of one series differ only in size; empty for none
};

void addRow(const std::string &benchmarkName, RowInfo info);
const RowInfo *rowOf(const std::string &benchmarkName);
const std::vector<std::string> &rowOrder();

void registerCommandBenchmarks();
void registerKernelBenchmarks();

// Which run of a pair the instruction-count window covers.
enum class Side { Measured, Floor };

// Runs every command and its floor once on a small selection of each shape and compares the host calls by kind
// and the moved points; prints what differs. True when all agree.
bool checkFloors(std::ostream &out);

// ---- Allocations made by the loaded modules' own code ----

// Allocations whose caller lies in the executable segments of the loaded file `path` are tallied from now on, one
// tally per file, by the index this returns.
int watchAllocationsOf(const std::filesystem::path &path);
struct AllocationTally {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
};
AllocationTally moduleAllocations(int module);

// ---- The instruction-count window ----

// Under callgrind (started with --collect-atstart=no), collection is on between begin and end for the side that
// --quorbel_count names (the measured one by default), and `units` are added to the tally that the instructions
// script divides by; elsewhere these do nothing measurable.
void countSide(Side side);
void beginCounting(Side side);
void endCounting(Side side, double units);
// Prints the tally for the instructions script when running under valgrind.
void reportCountedUnits();

// ---- Inputs ----

// A reproducible point in [-1, 1]^3 for index i.
struct Xyz {
    double x, y, z;
};
Xyz samplePoint(std::uint64_t i);

}  // namespace quorbel::bench
