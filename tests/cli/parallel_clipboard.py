#!/usr/bin/env python3
"""Runs quorbel-host on the commands that copy to the clipboard, and one that does not,
several at a time, and checks that every report is true: no run reports another run's
text as its own, nor text where it copied none, and a copy it made shows as its own or
as changed by another program since.

A copy may still fail, with "ClipBoardErr", where another run held the clipboard for
longer than the module's retry; its report is true if the clipboard shows no change of
its own. On a loaded machine a few in a thousand do; without the retry, one in ten did.
More than MAX_BUSY_FAILURES of them fails the test too.

    parallel_clipboard.py RUNNER HOST EXAMPLES [--runs N] [--jobs J]

RUNNER runs a Windows program (the build's wine-run); HOST is quorbel-host.exe.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import subprocess
import sys

MAX_BUSY_FAILURES = 5

# Each copy gives a text no other case gives, so a report of another run's text shows.
CASES = [
    (["GetAngle", "--mesh", "corner.obj", "--select-edges", "1-0,1-2"], "108.434948822922"),
    (["GetAngle", "--mesh", "corner.obj", "--select", "1,2,3"], "75.96375653207352"),
    (["GetLength", "--mesh", "corner.obj", "--select", "0,1,2,3"], "6.505047558182087"),
    (["GetLength", "--mesh", "curve.lwo", "--select-set", "ends"], "6"),
    (["SetQuorbel", "--mesh", "pairs.obj", "--select", "0,1", "--panel", "set:Length=3;press:ToClipBoard"], "3"),
    (["SetRightAngle", "--mesh", "corner.obj", "--select", "0,1,2"], None),
]


def run_case(runner, host, examples, index):
    arguments, expected = CASES[index % len(CASES)]
    command = [runner, host, "run"] + [
        "Z:" + os.path.join(examples, a) if a.endswith((".obj", ".lwo")) else a for a in arguments
    ] + ["--json"]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    name = " ".join(arguments)
    try:
        report = json.loads(done.stdout)
    except ValueError:
        return name, None, ["exit status %d, no report: %s" % (done.returncode, done.stderr.strip())]
    change, text = report["clipboardChange"], report["clipboard"]
    copied = [m["first"] for m in report["messages"] if m["second"] == "Copied"]
    faults = []
    busy = False
    if expected is None:
        if text is not None or change == "command":
            faults.append("a run that copies nothing reports %r (%s)" % (text, change))
    elif [m["first"] for m in report["messages"] if m["second"] == "ClipBoardErr"] == [expected] and not copied:
        busy = True
        if change == "command" or text is not None:
            faults.append("a copy that failed reports %r (%s)" % (text, change))
    else:
        if copied != [expected]:
            faults.append("messages %r, not the one \"Copied\" of %r" % (report["messages"], expected))
        if change == "none":
            faults.append("a copy of %r left the clipboard unchanged" % expected)
        if change == "command" and text != expected:
            faults.append("reports %r as its own, not %r" % (text, expected))
    if change == "other" and text is not None:
        faults.append("reports %r though another program changed the clipboard" % text)
    # A failed copy refuses a measurement (SetQuorbel keeps its edit); every other run is done.
    if done.returncode not in ((0, 5) if busy else (0,)):
        faults.append("exit status %d: %s" % (done.returncode, done.stdout.strip()))
    return name, "busy" if busy else change, faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("host")
    parser.add_argument("examples")
    parser.add_argument("--runs", type=int, default=240)
    parser.add_argument("--jobs", type=int, default=8)
    options = parser.parse_args()

    changes = collections.Counter()
    wrong = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        runs = [pool.submit(run_case, options.runner, options.host, options.examples, i) for i in range(options.runs)]
        for run in concurrent.futures.as_completed(runs):
            name, change, faults = run.result()
            changes[change] += 1
            for fault in faults:
                wrong += 1
                print("%s: %s" % (name, fault))
    print("%d runs, %d at a time: %s; %d wrong" % (
        options.runs, options.jobs, ", ".join("%s %d" % (c, n) for c, n in sorted(changes.items(), key=str)), wrong))
    if changes["busy"] > MAX_BUSY_FAILURES:
        print("%d copies failed for a busy clipboard: more than %d" % (changes["busy"], MAX_BUSY_FAILURES))
        return 1
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
