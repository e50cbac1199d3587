#!/usr/bin/env python3
"""Unpacks the release archive into an empty folder away from the build tree and runs its
quorbel-host's demo under Wine from another empty folder, as a user who has only the
archive would: the demo must find the examples shipped beside the tool and draw every
picture it names. Usage: run_unpacked_demo.py ARCHIVE WINE_RUN. Exits non-zero with one
line per problem."""
import os
import re
import subprocess
import sys
import tempfile
import zipfile


def problems(archive, wine_run):
    folder = os.path.basename(archive).removesuffix(".zip")
    with tempfile.TemporaryDirectory() as scratch:
        unpacked = os.path.join(scratch, "unpacked")
        work = os.path.join(scratch, "work")
        os.mkdir(work)
        with zipfile.ZipFile(archive) as zipped:
            zipped.extractall(unpacked)
        tool = os.path.join(unpacked, folder, "quorbel-host.exe")
        demo = subprocess.run([wine_run, tool, "demo", "--out", "pictures"], cwd=work,
                              capture_output=True, text=True, check=False)
        if demo.returncode != 0:
            yield f"the demo failed with status {demo.returncode}: {demo.stdout.strip()} {demo.stderr.strip()}"
            return
        lines = demo.stdout.splitlines()
        if any("no example" in line for line in lines):
            yield "a command had no example: " + demo.stdout.strip()
        named = [re.sub(r".* -> ", "", line) for line in lines if " -> " in line]
        if len(named) < 7:
            yield f"the demo drew {len(named)} pictures, fewer than one a command"
        drawn = sorted(os.listdir(os.path.join(work, "pictures"))) if os.path.isdir(
            os.path.join(work, "pictures")) else []
        for picture in named:
            name = re.split(r"[\\/]", picture)[-1]
            if name not in drawn:
                yield f"the demo names {picture}, which is not in the folder it ran in"
        if len(drawn) != len(named):
            yield f"the demo named {len(named)} pictures and drew {len(drawn)}"


def main():
    archive, wine_run = sys.argv[1:3]
    found = list(problems(archive, wine_run))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
