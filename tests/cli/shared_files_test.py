#!/usr/bin/env python3
"""quorbel-host when other programs touch its files: nothing another program wrote is
lost, a run that finds its mesh changed says so and writes nothing, and nothing is said
or written before every target is staged.

    shared_files_test.py HOST [RUNNER]

HOST is quorbel-host; RUNNER, when given, starts it (the Windows build's wine-run), and
then only what needs no Linux process runs: the seam, standard streams named by /dev
paths, mounts and users are Linux's. A run is stopped at a named step with the tool's test
seam (QUORBEL_HOST_TEST_STOP, which makes it stop itself with SIGSTOP), so that a change
or a kill lands exactly there, not by timing. The tests that mount a file system or
change user need root, and are skipped without it.
"""

import contextlib
import functools
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HOST = None
RUNNER = []
CHANGED = "changed since it was read"


def write_grid(path, count):
    with open(path, "w") as mesh:
        mesh.writelines("v %d 0 0\n" % i for i in range(count))


def run(arguments, stop=None, **options):
    environment = dict(os.environ)
    if stop:
        environment["QUORBEL_HOST_TEST_STOP"] = stop
    return subprocess.Popen(RUNNER + [HOST, "run"] + arguments, env=environment, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **options)


def wait_stopped(process):
    """Waits until the run has stopped itself at its step."""
    for _ in range(3000):
        with open("/proc/%d/stat" % process.pid) as status:
            if status.read().rsplit(")", 1)[1].split()[0] in ("T", "t"):
                return
        if process.poll() is not None:
            raise AssertionError("the run ended before its step: %s" % process.stderr.read())
        time.sleep(0.01)
    raise AssertionError("the run never reached its step")


def edit(first, length):
    """A SetQuorbel run on the pair first, first + 1, in place on m.obj."""
    return ["SetQuorbel", "--mesh", "m.obj", "--select", "%d-%d" % (first, first + 1), "--panel",
            "set:Length=%g" % length, "--output", "m.obj"]


def line(path, number):
    with open(path) as mesh:
        return mesh.read().splitlines()[number]


def leftovers(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".tmp"))


def linux_only(test):
    """Skips a test of what only a Linux process has: the seam's stop, /dev names, mounts."""
    @functools.wraps(test)
    def checked(self):
        if RUNNER:
            self.skipTest("needs a Linux process")
        test(self)
    return checked


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorbel-shared-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.previous = os.getcwd()
        os.chdir(self.folder)
        self.addCleanup(os.chdir, self.previous)


class InPlace(Scratch):
    def test_two_runs_on_one_file_keep_both_edits_or_say_which_failed(self):
        write_grid("big.obj", 200000)
        for pair in range(100):
            shutil.copy("big.obj", "m.obj")
            runs = [run(edit(0, 1.5)), run(edit(2, 2.5))]
            outcomes = [(r.wait(), r.stderr.read()) for r in runs]
            for r in runs:
                r.stdout.close()
                r.stderr.close()
            kept = [line("m.obj", 1) == "v 1.5 0 0", line("m.obj", 3) == "v 4.5 0 0"]
            for (status, err), edited in zip(outcomes, kept):
                with self.subTest(pair=pair):
                    # A run that exits 0 has its edit in the file; one that failed says why.
                    if status == 0:
                        self.assertTrue(edited, "an edit reported done is lost: %s" % outcomes)
                    else:
                        self.assertEqual(status, 1, err)
                        self.assertIn(CHANGED, err)

    @linux_only
    def test_a_change_by_another_program_is_kept_whenever_it_comes(self):
        def replaced(path):  # as sed -i does: a new file renamed over the old
            with open(path) as old:
                text = old.read().replace("v 3 0 0\n", "v 9 9 9\n")
            with open(path + ".new", "w") as new:
                new.write(text)
            os.rename(path + ".new", path)

        def appended(path):  # written where it is
            with open(path, "a") as mesh:
                mesh.write("v 7 7 7\n")

        write_grid("big.obj", 20000)
        for step in ("read", "staged", "named", "exchanging"):
            for change in (replaced, appended):
                with self.subTest(step=step, change=change.__name__):
                    shutil.copy("big.obj", "m.obj")
                    process = run(edit(0, 1.5), stop=step)
                    wait_stopped(process)
                    change("m.obj")
                    with open("m.obj") as mesh:
                        theirs = mesh.read()
                    process.send_signal(signal.SIGCONT)
                    out, err = process.communicate()
                    self.assertEqual(process.returncode, 1, out + err)
                    self.assertIn("m.obj: " + CHANGED + ", so m.obj is not written from it", err)
                    with open("m.obj") as mesh:
                        self.assertEqual(mesh.read(), theirs)
                    self.assertEqual(leftovers("."), [])
                    # Said before the last check only where the report was already out.
                    self.assertEqual("point moved" in out, step in ("named", "exchanging"))

    @linux_only
    def test_a_kill_at_each_step_leaves_the_old_set_or_the_set_its_step_leaves(self):
        write_grid("big.obj", 20000)
        # Where the run is killed, and which of its files are new then: the mesh is put
        # in place first, then the picture, then the JSON.
        rows = [
            ("read", set(), []),
            ("staged", set(), []),
            ("reported", set(), []),
            # The staged mesh has its name beside the target, not yet swapped in.
            ("named", set(), [".m.obj"]),
            ("exchanging", set(), [".m.obj"]),
            # Swapped in; the old mesh still has the temporary name.
            ("exchanged", {"m.obj"}, [".m.obj"]),
            ("committed", {"m.obj"}, []),
        ]
        for step, new, left in rows:
            with self.subTest(step=step):
                for name in os.listdir("."):
                    if name != "big.obj":
                        os.remove(name)
                shutil.copy("big.obj", "m.obj")
                for name in ("p.svg", "r.json"):
                    with open(name, "w") as old:
                        old.write("old\n")
                process = run(edit(0, 1.5) + ["--svg", "p.svg", "--json=r.json"], stop=step)
                wait_stopped(process)
                process.kill()
                process.communicate()
                self.assertEqual(line("m.obj", 1) == "v 1.5 0 0", "m.obj" in new)
                for name in ("p.svg", "r.json"):
                    with open(name) as file:
                        self.assertEqual(file.read() == "old\n", name not in new, name)
                self.assertEqual([name.split(".tmp")[0].rsplit(".", 1)[0] for name in leftovers(".")], left)


@contextlib.contextmanager
def small_file_system(folder):
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], check=True)
    try:
        yield
    finally:
        subprocess.run(["umount", folder], check=True)


def root_only(test):
    @functools.wraps(test)
    def checked(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a file system and to change user")
        test(self)
    return linux_only(checked)


class NothingSaidBeforeStaged(Scratch):
    @root_only
    def test_a_full_disk_at_any_target_leaves_every_file_as_it_was(self):
        write_grid("m.obj", 20000)
        os.mkdir("full")
        with small_file_system("full"):
            for name in ("o.obj", "p.svg", "r.json"):
                with open(os.path.join("full", name), "w") as old:
                    old.write("old\n")
            # The rest of the file system filled.
            filler = os.open("full/filler", os.O_WRONLY | os.O_CREAT)
            with contextlib.suppress(OSError):
                while True:
                    os.write(filler, b"x" * 1024)
            os.close(filler)
            for target in (["--output", "full/o.obj"], ["--svg", "full/p.svg"], ["--json=full/r.json"]):
                with self.subTest(target=target):
                    others = [a for t in (["--output", "o.obj"], ["--svg", "p.svg"], ["--json=r.json"])
                              if t[0][:5] != target[0][:5] for a in t]
                    done = subprocess.run([HOST, "run"] + edit(0, 1.5)[:-2] + target + others,
                                          capture_output=True, text=True, stdin=subprocess.DEVNULL)
                    self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                    self.assertEqual(done.stdout, "")
                    self.assertIn("No space left on device", done.stderr)
                    self.assertNotIn("moved", done.stderr)
                    for name in ("o.obj", "p.svg", "r.json"):
                        with open(os.path.join("full", name)) as file:
                            self.assertEqual(file.read(), "old\n")
                        self.assertFalse(os.path.exists(name), name)

    @root_only
    def test_a_rename_a_sticky_folder_forbids_is_refused_before_the_run(self):
        os.chmod(self.folder, 0o755)
        os.mkdir("shared")
        os.chmod("shared", 0o1777)
        write_grid("shared/m.obj", 4)
        with open("shared/root.obj", "w") as theirs:
            theirs.write("v 0 0 0\n")
        os.chmod("shared/root.obj", 0o666)
        os.chmod("shared/m.obj", 0o644)
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        done = subprocess.run(as_nobody + [HOST, "run"] + edit(0, 1.5)[:-2] +
                              ["--svg", "shared/a.svg", "--json=shared/r.json", "--output", "shared/root.obj"],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertIn("--output: shared/root.obj: cannot be written: its folder shared lets only a file's owner "
                      "replace it, and it is another user's (Operation not permitted)", done.stderr)
        self.assertEqual(sorted(os.listdir("shared")), ["m.obj", "root.obj"])


class Streams(Scratch):
    def setUp(self):
        super().setUp()
        if RUNNER:
            self.skipTest("names standard streams by /dev paths")

    def test_standard_error_as_a_target_is_refused_and_its_log_kept(self):
        write_grid("m.obj", 4)
        with open("build.log", "w") as log:
            log.write("precious\n")
        with open("build.log", "a") as log:
            done = subprocess.run([HOST, "run"] + edit(0, 1.5)[:-2] + ["--svg", "/dev/stderr"],
                                  stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "")
        with open("build.log") as log:
            self.assertEqual(log.read(), "precious\nquorbel-host: --svg: /dev/stderr is standard error, where "
                             "messages go: give another file\n")

    def test_a_pipe_named_as_a_file_is_called_what_it_is(self):
        write_grid("m.obj", 4)
        for option in ("--svg", "--json", "--output"):
            with self.subTest(option=option):
                target = "/dev/stdout" if option != "--output" else "/dev/fd/1"
                done = subprocess.run([HOST, "run"] + edit(0, 1.5)[:-2] + [option + "=" + target],
                                      capture_output=True, text=True, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.stderr, "quorbel-host: %s: %s is standard output; use %s -\n" %
                                 (option, target, option))

    def test_a_closed_standard_output_fails_before_any_file_is_written(self):
        write_grid("m.obj", 4)
        done = subprocess.run("exec %s run %s --svg p.svg >&-" % (HOST, " ".join(edit(0, 1.5)[:-2])),
                              shell=True, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 1)
        self.assertIn("standard output: cannot be written", done.stderr)
        self.assertFalse(os.path.exists("p.svg"))


if __name__ == "__main__":
    HOST = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        RUNNER = [os.path.abspath(sys.argv.pop(1))]
    unittest.main(verbosity=2)
