#!/usr/bin/env python3
"""Runs quorbel-host on the commands that copy to the clipboard, and one that does not,
several at a time, and checks that every report is true: no run reports another run's
text as its own, nor text where it copied none, and a copy it made shows as its own or
as changed by another program since.

A copy may still fail, with "ClipBoardErr", where another run held the clipboard for
longer than the module's retry. That is what the tool promises under a long hold, and
its report is true if it shows no text and no change of its own; how many fail depends
on the machine's load, so they are counted and told, never judged. So are the runs that
Wine failed to start, which are started again.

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

# A run takes about a tenth of a second alone: only a hang takes this long, even on a
# machine many times busier than its cores.
RUN_TIMEOUT_SECONDS = 300
# Wine now and then fails to start a process at all (it cannot map the shared user data
# where it must, c0000018): the run exits 1 with nothing written, which the tool never
# does, as each failure of its own says why. It is started again, as validate starts a
# worker again, up to this many times in all.
START_ATTEMPTS = 3

DONE = 0
REFUSED = 5
CHANGES = ("none", "command", "other")

Case = collections.namedtuple("Case", "arguments copies measuring")

# Each copy gives a text no other case gives, so a report of another run's text shows. A
# measuring command is done only once its value is on the clipboard; SetQuorbel keeps
# its edit whatever its button's copy did.
CASES = [
    Case(["GetAngle", "--mesh", "corner.obj", "--select-edges", "1-0,1-2"], "108.434948822922", True),
    Case(["GetAngle", "--mesh", "corner.obj", "--select", "1,2,3"], "75.96375653207352", True),
    Case(["GetLength", "--mesh", "corner.obj", "--select", "0,1,2,3"], "6.505047558182087", True),
    Case(["GetLength", "--mesh", "curve.lwo", "--select-set", "ends"], "6", True),
    Case(["SetQuorbel", "--mesh", "pairs.obj", "--select", "0,1", "--panel", "set:Length=3;press:ToClipBoard"], "3",
         False),
    Case(["SetRightAngle", "--mesh", "corner.obj", "--select", "0,1,2"], None, False),
]


def judge(case, status, stdout, stderr=""):
    """What a run's report says of the clipboard ("none", "command", "other", or "busy"
    for a copy that failed for a held clipboard, None without a report), and what in it
    is untrue."""
    try:
        report = json.loads(stdout)
        change, text = report["clipboardChange"], report["clipboard"]
        messages = [(m["first"], m["second"]) for m in report["messages"]]
    except (ValueError, KeyError, TypeError):
        return None, ["exit status %d, no report: %r, %r" % (status, stdout.strip()[:200], stderr.strip()[:400])]
    faults = []
    if change not in CHANGES:
        faults.append("a clipboard change of %r" % (change,))
    if text is not None and (change != "command" or text != case.copies):
        faults.append("reports %r (%s), not a text of its own" % (text, change))
    busy = case.copies is not None and messages == [(case.copies, "ClipBoardErr")]
    if case.copies is None:
        if messages:
            faults.append("a run that copies nothing shows %r" % messages)
        if change == "command":
            faults.append("a run that copies nothing reports a change of its own")
    elif busy:
        if change == "command":
            faults.append("a copy that failed reports a change of its own")
    elif messages != [(case.copies, "Copied")]:
        faults.append("messages %r, not the one \"Copied\" or \"ClipBoardErr\" of %r" % (messages, case.copies))
    else:
        if change == "none":
            faults.append("a copy of %r left the clipboard unchanged" % case.copies)
        if change == "command" and text is None:
            faults.append("reports a change of its own with no text")
    expected = REFUSED if busy and case.measuring else DONE
    if status != expected:
        faults.append("exit status %d, not %d" % (status, expected))
    return "busy" if busy else change, faults


def never_started(done):
    return done.returncode == 1 and not done.stdout and not done.stderr


def run_case(runner, host, examples, index):
    """The run's name, what its report says of the clipboard, what in it is untrue, and
    how many times it was started again."""
    case = CASES[index % len(CASES)]
    command = [runner, host, "run"] + [
        "Z:" + os.path.join(examples, a) if a.endswith((".obj", ".lwo")) else a for a in case.arguments
    ] + ["--json"]
    name = " ".join(case.arguments)
    for attempt in range(START_ATTEMPTS):
        try:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=RUN_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return name, None, ["no end after %d s" % RUN_TIMEOUT_SECONDS], attempt
        if not never_started(done):
            change, faults = judge(case, done.returncode, done.stdout, done.stderr)
            return name, change, faults, attempt
    return name, None, ["not started in %d attempts: exit status 1, nothing written" % START_ATTEMPTS], attempt


def main(arguments=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("runner")
    parser.add_argument("host")
    parser.add_argument("examples")
    parser.add_argument("--runs", type=int, default=240)
    parser.add_argument("--jobs", type=int, default=8)
    options = parser.parse_args(arguments)

    changes = collections.Counter()
    wrong = 0
    again = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        runs = [pool.submit(run_case, options.runner, options.host, options.examples, i) for i in range(options.runs)]
        for run in concurrent.futures.as_completed(runs):
            name, change, faults, restarts = run.result()
            changes[change] += 1
            again += restarts
            for fault in faults:
                wrong += 1
                print("%s: %s" % (name, fault))
    print("%d runs, %d at a time: %s; %d started again; %d wrong" % (
        options.runs, options.jobs, ", ".join("%s %d" % (c, n) for c, n in sorted(changes.items(), key=str)), again,
        wrong))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
