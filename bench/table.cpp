// The suite's reporter: the console's output, then each command and kernel beside its floor, ratios and growth.
#include "bench/table.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

namespace quorbel::bench {

namespace {

// Collects the figures of each benchmark while the library reports its runs, then joins them by
// name with the registered rows and prints Markdown tables. ReportRuns fills results_, so
// printTables is of use only after the runs. A missing or failed figure is kept as NaN, which
// passes through every division and is finally printed as a dash, so the tables need few special
// cases.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Infinities, such as a ratio to a floor of zero, also become a dash.
std::string number(double value) {
    if (!std::isfinite(value)) {
        return "-";
    }
    char text[32];
    const double magnitude = std::fabs(value);
    // Keeps about three significant digits: 123.4 gives 123, 12.34 gives 12.3, 1.234 gives 1.23
    // and 0.1234 gives 0.123.
    const int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3;
    static_cast<void>(std::snprintf(text, sizeof text, "%.*f", decimals, value));
    return text;
}

std::string power(long long n) {
    int exponent = 0;
    long long rest = n;
    // The first test also ends the loop for 0, which would otherwise divide by 10 for ever.
    while (rest >= 10 && rest % 10 == 0) {
        rest /= 10;
        ++exponent;
    }
    // 1000000 leaves rest 1 and exponent 6, so 10^6. 100 has too small an exponent and 20000
    // leaves rest 2, so both are printed in full.
    if (rest == 1 && exponent >= 3) {
        return "10^" + std::to_string(exponent);
    }
    return std::to_string(n);
}

}  // namespace

void TableReporter::ReportRuns(const std::vector<Run> &reports) {
    ConsoleReporter::ReportRuns(reports);
    for (const Run &run : reports) {
        // The function name alone is the key, without arguments or repetition suffixes, and it
        // must equal the name given to addRow for printTables to join the two.
        const std::string name = run.run_name.function_name;
        // Of the aggregates only the median is kept; mean, deviation and the like still reach the
        // console.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
            continue;
        }
        Result &result = results_[name];
        // A median, once there is one, stands for its repetitions.
        if (run.run_type == Run::RT_Iteration && result.median) {
            continue;
        }
        // Until a median arrives, each iteration run overwrites the one before, so without
        // repetitions the single run stands.
        result.median = run.run_type == Run::RT_Aggregate;
        result.error = run.error_occurred;
        result.message = run.error_message;
        // The adjusted time is per iteration in the run's own unit, and the multiplier is units
        // per second: 2.5 ms / 1000 = 0.0025 s.
        result.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const auto counter = [&run](const char *key) {
            const auto found = run.counters.find(key);
            return found != run.counters.end() ? found->second.value : kNone;
        };
        result.floorSeconds = counter("floor_s");
        result.allocs = counter("allocs");
        result.kib = counter("KiB");
        result.sameCalls = counter("same_calls");
    }
}

const TableReporter::Result *TableReporter::find(const std::string &name) const {
    const auto found = results_.find(name);
    return found != results_.end() ? &found->second : nullptr;
}

void TableReporter::printTables(std::ostream &out) const {
    struct Row {
        const RowInfo *info;
        const Result *result;
        double measured;  // ns per unit
        double floor;     // ns per unit
    };
    std::vector<Row> commands;
    std::vector<Row> kernels;
    for (const std::string &name : rowOrder()) {
        const RowInfo *info = rowOf(name);
        const Result *result = find(name);
        // A registered benchmark that did not run, for example because of a filter, gets no row.
        if (info == nullptr || result == nullptr) {
            continue;
        }
        const bool ok = !result->error;
        // 0.0025 s over 10^6 units is 2.5 ns per unit. A failed run keeps its row, with NaN in
        // place of both times.
        const Row row{info, result, ok ? result->seconds * 1e9 / info->units : kNone,
                      ok ? result->floorSeconds * 1e9 / info->units : kNone};
        (info->table == Table::Commands ? commands : kernels).push_back(row);
    }

    if (!commands.empty()) {
        out << "\n## Commands through the stand-in host, against their floors run by turns (median of the "
               "repetitions)\n\n"
            << "| command | selection | build | n | mesh | ns per | command | floor | ratio | target at 10^6 "
               "| module allocs/run | module KiB/run | same calls |\n"
            << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
        for (const Row &row : commands) {
            const RowInfo &r = *row.info;
            const double ratio = row.measured / row.floor;
            std::string target = "-";
            // Targets are judged only at 10^6. A NaN ratio compares false, so a failed run that
            // has a target reads MISSES.
            if (r.target > 0 && r.size == 1000000) {
                target = (ratio <= r.target ? "within " : "MISSES ") + number(r.target);
            }
            std::string n = power(r.size);
            // Size 10^6 with 16 samples becomes d 10^6, b 16.
            if (r.samples > 0) {
                n.insert(0, "d ");
                n += ", b " + std::to_string(r.samples);
            }
            // A missing same_calls counter is NaN, not 1, and so prints NO.
            out << "| " << r.group << " | " << r.variant << " | " << r.build << " | " << n << " | " << power(r.mesh)
                << " | " << r.unit << " | " << number(row.measured) << " | " << number(row.floor) << " | "
                << number(ratio) << " | " << target << " | " << number(row.result->allocs) << " | "
                << number(row.result->kib) << " | " << (row.result->sameCalls == 1.0 ? "yes" : "NO") << " |\n";
        }
    }

    // Growth: each series' figure per unit at every size, and the last size's over the first's.
    const auto printGrowth = [&](const std::vector<Row> &rows, const char *title) {
        // The vector keeps the series in order of first appearance, while the set gathers the
        // sizes of all series in ascending order as shared columns.
        std::vector<std::string> series;
        std::map<std::string, std::map<long long, Row>> bySize;
        std::set<long long> sizes;
        for (const Row &row : rows) {
            if (row.info->series.empty()) {
                continue;
            }
            // Has to come before the assignment below, whose operator[] creates the entry this
            // test looks for.
            if (bySize.find(row.info->series) == bySize.end()) {
                series.push_back(row.info->series);
            }
            // If a series has two rows of one size, the later one stands.
            bySize[row.info->series][row.info->size] = row;
            sizes.insert(row.info->size);
        }
        if (series.empty()) {
            return;
        }
        out << "\n## " << title << ": ns per unit (ratio to the floor) by size\n\n| series |";
        for (long long size : sizes) {
            out << " " << power(size) << " |";
        }
        out << " largest / smallest |\n|---|";
        // Runs once more than there are sizes, for the closing growth column: 3 sizes give 4 here,
        // 5 with the series column.
        for (std::size_t i = 0; i <= sizes.size(); ++i) {
            out << "---|";
        }
        out << "\n";
        for (const std::string &name : series) {
            const auto &cells = bySize[name];
            out << "| " << name << " |";
            double first = kNone;
            double last = kNone;
            for (long long size : sizes) {
                const auto cell = cells.find(size);
                // A size this series was not run at leaves an empty cell, unlike the dash of a
                // failed run.
                if (cell == cells.end()) {
                    out << " |";
                    continue;
                }
                const double c = cell->second.measured;
                const double f = cell->second.floor;
                // first takes the smallest size with a usable figure, last the largest size
                // present. 2.0 ns at 10^3 and 3.0 ns at 10^6 give a growth of 1.50; a series with
                // one size gives 1.00.
                if (std::isnan(first)) {
                    first = c;
                }
                last = c;
                out << " " << number(c) << " (" << number(c / f) << ") |";
            }
            out << " " << number(last / first) << " |\n";
        }
    };
    printGrowth(commands, "Growth of the commands");

    if (!kernels.empty()) {
        out << "\n## Geometry kernels on arrays in memory, against a memory floor of the same bytes run by turns\n\n"
            << "| kernel | n | ns per | kernel | memory floor | ratio |\n|---|---|---|---|---|---|\n";
        for (const Row &row : kernels) {
            const RowInfo &r = *row.info;
            const double c = row.measured;
            const double f = row.floor;
            out << "| " << r.group << (r.variant.empty() ? "" : ", " + r.variant) << " | " << power(r.size) << " | "
                << r.unit << " | " << number(c) << " | " << number(f) << " | " << number(c / f) << " |\n";
        }
        printGrowth(kernels, "Growth of the kernels");
    }
    // Goes through the results rather than the rows, so a failed benchmark that was never
    // registered is reported too.
    for (const auto &[name, result] : results_) {
        if (result.error) {
            out << "\n" << name << " failed: " << result.message << "\n";
        }
    }
}

}  // namespace quorbel::bench
