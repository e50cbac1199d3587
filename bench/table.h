// The suite's reporter: the console's output as usual, and the suite's own tables when the runs are done.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace quorbel::bench {

class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &reports) override;
    void printTables(std::ostream &out) const;

  private:
    struct Result {
        double seconds = 0.0;       // per run
        double floorSeconds = 0.0;  // per run of the floor, taken by turns with it
        double allocs = 0.0;
        double kib = 0.0;
        double sameCalls = 0.0;
        bool median = false;
        bool error = false;
        std::string message;
    };
    const Result *find(const std::string &name) const;

    std::map<std::string, Result> results_;
};

}  // namespace quorbel::bench
