#!/usr/bin/env python3
"""The parallel clipboard check's judgement, without Wine: true reports pass, whatever the
load made of them, and a report of another run's text, or of text where none was copied,
fails the check."""

import contextlib
import io
import json
import os
import stat
import sys
import tempfile
import textwrap
import unittest

import parallel_clipboard

GET_ANGLE = parallel_clipboard.CASES[0]
SET_QUORBEL = parallel_clipboard.CASES[4]
SET_RIGHT_ANGLE = parallel_clipboard.CASES[5]
OWN = GET_ANGLE.copies
ANOTHER_RUNS = parallel_clipboard.CASES[2].copies


def report(change, text, *messages):
    return json.dumps({
        "clipboardChange": change,
        "clipboard": text,
        "messages": [{"service": "info", "first": first, "second": second} for first, second in messages],
    })


class Judgement(unittest.TestCase):
    def test_true_reports_pass_and_untrue_ones_fail(self):
        # (what the run did, case, exit status, its output, what it is told as, a word of the fault or None)
        rows = [
            ("its own text", GET_ANGLE, 0, report("command", OWN, (OWN, "Copied")), "command", None),
            ("its copy replaced by another run", GET_ANGLE, 0, report("other", None, (OWN, "Copied")), "other", None),
            # A hold past the retry is what the tool promises to tell, at any load.
            ("a copy failed for a held clipboard", GET_ANGLE, 5, report("none", None, (OWN, "ClipBoardErr")), "busy",
             None),
            ("a copy failed while another run copied", GET_ANGLE, 5, report("other", None, (OWN, "ClipBoardErr")),
             "busy", None),
            ("SetQuorbel's copy failed, its edit kept", SET_QUORBEL, 0, report("none", None, ("3", "ClipBoardErr")),
             "busy", None),
            ("no copy, no change", SET_RIGHT_ANGLE, 0, report("none", None), "none", None),
            ("no copy while another run copied", SET_RIGHT_ANGLE, 0, report("other", None), "other", None),

            ("another run's text as its own", GET_ANGLE, 0, report("command", ANOTHER_RUNS, (OWN, "Copied")),
             "command", "not a text of its own"),
            ("another run's text, told as another's change", GET_ANGLE, 0,
             report("other", ANOTHER_RUNS, (OWN, "Copied")), "other", "not a text of its own"),
            ("its own text though another changed it since", GET_ANGLE, 0, report("other", OWN, (OWN, "Copied")),
             "other", "not a text of its own"),
            ("a failed copy with another run's text", GET_ANGLE, 5,
             report("command", ANOTHER_RUNS, (OWN, "ClipBoardErr")), "busy", "not a text of its own"),
            ("a failed copy told as its own change", GET_ANGLE, 5, report("command", None, (OWN, "ClipBoardErr")),
             "busy", "a change of its own"),
            ("no copy, another run's text", SET_RIGHT_ANGLE, 0, report("command", "3"), "command",
             "not a text of its own"),
            ("no copy, told as its own change", SET_RIGHT_ANGLE, 0, report("command", None), "command",
             "a change of its own"),
            ("no copy, yet a message", SET_RIGHT_ANGLE, 0, report("none", None, ("3", "Copied")), "none", "shows"),
            ("a copy that changed nothing", GET_ANGLE, 0, report("none", None, (OWN, "Copied")), "none",
             "unchanged"),
            ("its own change with no text", GET_ANGLE, 0, report("command", None, (OWN, "Copied")), "command",
             "no text"),
            ("another run's value in its message", GET_ANGLE, 0,
             report("command", ANOTHER_RUNS, (ANOTHER_RUNS, "Copied")), "command", "not the one"),
            ("no message", GET_ANGLE, 0, report("command", OWN), "command", "not the one"),
            ("a measurement done without its value", GET_ANGLE, 0, report("none", None, (OWN, "ClipBoardErr")),
             "busy", "exit status 0, not 5"),
            ("a measurement refused though copied", GET_ANGLE, 5, report("command", OWN, (OWN, "Copied")),
             "command", "exit status 5, not 0"),
            ("a change of no known kind", GET_ANGLE, 0, report("mine", None, (OWN, "Copied")), "mine",
             "clipboard change"),
            ("no report", GET_ANGLE, 1, "wine: could not load kernel32.dll\n", None, "no report"),
        ]
        for name, case, status, stdout, told, fault in rows:
            with self.subTest(name):
                change, faults = parallel_clipboard.judge(case, status, stdout)
                self.assertEqual(change, told)
                if fault is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertTrue(any(fault in f for f in faults), faults)


# Stands in for wine-run and quorbel-host: HOST names what every run reports, or that
# the first start of all, or every start, fails as Wine's does.
FAKE_RUNNER = textwrap.dedent("""\
    import json, os, sys
    sys.path.insert(0, %r)
    import parallel_clipboard
    mode, arguments = sys.argv[1], [os.path.basename(a) if a.startswith("Z:") else a for a in sys.argv[3:-1]]
    if mode == "unstarted":
        sys.exit(1)
    if mode == "first unstarted":
        try:
            os.close(os.open(os.path.join(os.path.dirname(sys.argv[0]), "started"), os.O_CREAT | os.O_EXCL))
            sys.exit(1)
        except FileExistsError:
            pass
    case = next(c for c in parallel_clipboard.CASES if c.arguments == arguments)
    copies = parallel_clipboard.CASES[2].copies if mode == "swapped" and case.copies else case.copies
    said = "ClipBoardErr" if mode == "busy" else "Copied"
    print(json.dumps({
        "clipboardChange": "command" if copies and said == "Copied" else "none",
        "clipboard": copies if said == "Copied" else None,
        "messages": [{"service": "info", "first": case.copies, "second": said}] if copies else [],
    }))
    sys.exit(5 if case.measuring and said == "ClipBoardErr" else 0)
""")


class WholeCheck(unittest.TestCase):
    def check(self, mode):
        with tempfile.TemporaryDirectory() as directory:
            runner = os.path.join(directory, "runner")
            with open(runner, "w") as file:
                file.write("#!%s\n" % sys.executable)
                file.write(FAKE_RUNNER % os.path.dirname(os.path.abspath(parallel_clipboard.__file__)))
            os.chmod(runner, stat.S_IRWXU)
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                status = parallel_clipboard.main([runner, mode, "/examples", "--runs", "12", "--jobs", "3"])
            return status, printed.getvalue()

    def test_every_copy_failing_for_a_held_clipboard_passes(self):
        status, printed = self.check("busy")
        self.assertEqual(status, 0, printed)
        self.assertIn("busy 10, none 2; 0 started again; 0 wrong", printed)

    def test_a_run_wine_did_not_start_is_started_again(self):
        status, printed = self.check("first unstarted")
        self.assertEqual(status, 0, printed)
        self.assertIn("command 10, none 2; 1 started again; 0 wrong", printed)

        status, printed = self.check("unstarted")
        self.assertEqual(status, 1, printed)
        self.assertIn("GetLength --mesh curve.lwo --select-set ends: not started in 3 attempts", printed)

    def test_a_run_reporting_another_runs_text_fails(self):
        status, printed = self.check("swapped")
        self.assertEqual(status, 1, printed)
        self.assertIn("GetAngle --mesh corner.obj --select 1,2,3: reports '6.505047558182087' (command)", printed)


if __name__ == "__main__":
    unittest.main()
