#!/usr/bin/env python3
"""Instructions per unit of the suite's benchmarks and of their floors, counted by callgrind.

Runs each benchmark whose name matches FILTER alone under valgrind --tool=callgrind, twice: once with collection on
only around the measured runs (a command's activation, or one kernel call), once only around its floor's, and
divides the instructions collected by the units (points, edges, samples) those runs handled. The counts repeat
exactly from run to run, unlike times on a shared machine.

    bench/instructions.py [--bench build/bench/bin/quorbel_bench] [--keep DIR] FILTER
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def count(bench, name, side, out):
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out, bench,
         "--quorbel_no_check", "--quorbel_no_table", "--quorbel_count=" + side,
         "--benchmark_filter=^" + re.escape(name) + "$", "--benchmark_min_time=0.001", "--benchmark_repetitions=1"],
        capture_output=True, text=True)
    units = re.search(r"quorbel-bench counted units: (\d+)", run.stderr)
    totals = None
    if os.path.exists(out):
        with open(out) as f:
            for line in f:
                if line.startswith(("totals:", "summary:")):
                    totals = int(line.split()[1])
    if run.returncode != 0 or units is None or totals is None or int(units.group(1)) == 0:
        sys.stderr.write(run.stderr[-2000:])
        return None
    return totals / int(units.group(1))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("filter", help="a --benchmark_filter regular expression, e.g. '^kernel/.*/n:100000$'")
    parser.add_argument("--bench", default=os.path.join(here, "..", "build", "bench", "bin", "quorbel_bench"))
    parser.add_argument("--keep", help="keep the callgrind output files in this folder, for callgrind_annotate")
    args = parser.parse_args()

    # Google Benchmark names the runs ".../manual_time"; a filter anchored at the end still matches.
    pattern = args.filter[:-1] + "(/manual_time)?$" if args.filter.endswith("$") else args.filter
    listed = subprocess.run([args.bench, "--quorbel_no_check", "--benchmark_list_tests=true",
                             "--benchmark_filter=" + pattern], check=True, capture_output=True, text=True)
    names = [line.strip() for line in listed.stdout.splitlines() if line.strip()]
    if not names:
        sys.exit("no benchmark matches " + args.filter)

    folder = args.keep or tempfile.mkdtemp(prefix="quorbel-callgrind-")
    os.makedirs(folder, exist_ok=True)
    print("| benchmark | instructions per unit | floor | ratio |")
    print("|---|---|---|---|")
    for name in names:
        stem = os.path.join(folder, re.sub(r"[^A-Za-z0-9.]+", "_", name))
        measured = count(args.bench, name, "measured", stem + ".callgrind")
        floor = count(args.bench, name, "floor", stem + ".floor.callgrind")
        cells = ["%.1f" % v if v is not None else "failed" for v in (measured, floor)]
        ratio = "%.2f" % (measured / floor) if measured and floor else "-"
        print("| %s | %s | %s | %s |" % (name.replace("/manual_time", ""), cells[0], cells[1], ratio))
        sys.stdout.flush()
    if not args.keep:
        for entry in os.listdir(folder):
            os.remove(os.path.join(folder, entry))
        os.rmdir(folder)


if __name__ == "__main__":
    main()
