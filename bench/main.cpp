// quorbel_bench: checks the floors against the commands, runs every benchmark, and prints the suite's tables.
#include <benchmark/benchmark.h>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/table.h"

// Takes out the suite's own flags, hands the rest to the benchmark library, then loads, registers,
// checks and runs in that order. The exit code is 1 for an unknown flag or a failed floor check.
int main(int argc, char **argv) {
    // The suite's own settings first, so that the caller's flags override them; a full run takes a few minutes.
    std::vector<std::string> arguments = {argv[0], "--benchmark_min_time=0.2", "--benchmark_repetitions=5",
                                          "--benchmark_report_aggregates_only=true"};
    bool check = true;
    bool table = true;
    for (int i = 1; i < argc; ++i) {
        // These flags must be dropped here, since the library would report them as unrecognized.
        if (std::strcmp(argv[i], "--quorbel_no_check") == 0) {
            check = false;
        } else if (std::strcmp(argv[i], "--quorbel_no_table") == 0) {
            table = false;
        } else if (std::strcmp(argv[i], "--quorbel_count=floor") == 0) {
            quorbel::bench::countSide(quorbel::bench::Side::Floor);
        } else if (std::strcmp(argv[i], "--quorbel_count=measured") == 0) {
            quorbel::bench::countSide(quorbel::bench::Side::Measured);
        } else {
            arguments.emplace_back(argv[i]);
        }
    }
    // The pointers lead into the strings of arguments, so that vector must not grow or change from
    // here on.
    std::vector<char *> pointers;
    pointers.reserve(arguments.size());
    for (std::string &argument : arguments) {
        pointers.push_back(argument.data());
    }
    int count = static_cast<int>(pointers.size());
    benchmark::Initialize(&count, pointers.data());
    if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) {
        return 1;
    }

    quorbel::bench::loadModules();
    quorbel::bench::registerCommandBenchmarks();
    quorbel::bench::registerKernelBenchmarks();
    // The check needs the modules loaded. A disagreement does not stop the benchmarks; it shows in
    // the exit code at the end.
    const bool floorsAgree = !check || quorbel::bench::checkFloors(std::cout);

    quorbel::bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (table) {
        reporter.printTables(std::cout);
    }
    benchmark::Shutdown();
    quorbel::bench::reportCountedUnits();
    return floorsAgree ? 0 : 1;
}
