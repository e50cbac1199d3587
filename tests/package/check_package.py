#!/usr/bin/env python3
"""Checks the release archive: one folder named after it holding exactly the module, the
Windows quorbel-host, the install text, the licence, the user guide and, in examples/, the
example meshes of EXAMPLES; the module passing the module file check, the tool a 64-bit
Windows program, neither binary carrying debug information, the texts in Windows line
ends, the install text naming this version, the licence the project's LICENSE, the guide
holding its pictures inside itself.
Usage: check_package.py ARCHIVE VERSION MODULE_CHECK EXAMPLES LICENSE. Exits non-zero with
one line per problem."""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import pefile


def section_names(pe, data):
    """The sections' names; a long one ("/4") is an offset into the COFF string table,
    which follows the symbol table."""
    header = pe.FILE_HEADER
    strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode("latin-1")
        if name.startswith("/") and name[1:].isdigit() and header.PointerToSymbolTable:
            start = strings + int(name[1:])
            name = data[start:data.index(b"\0", start)].decode("latin-1")
        yield name


def debug_problems(name, data):
    pe = pefile.PE(data=data)
    debug = sorted(n for n in section_names(pe, data) if n.startswith((".debug", ".zdebug")))
    if debug:
        yield f"{name}: carries debug information ({', '.join(debug)})"
    if pe.FILE_HEADER.NumberOfSymbols:
        yield f"{name}: carries a symbol table of {pe.FILE_HEADER.NumberOfSymbols} entries"


def example_meshes(examples):
    return sorted(name for name in os.listdir(examples) if name.endswith((".obj", ".lwo")))


def problems(archive, version, module_check, examples, licence):
    folder = os.path.basename(archive).removesuffix(".zip")
    if folder != f"Quorbel-{version}-win64":
        yield f"archive is named {folder!r}, not 'Quorbel-{version}-win64'"
    expected = {f"{folder}/{name}" for name in ("Quorbel.p", "quorbel-host.exe", "INSTALL.txt", "LICENSE.txt",
                                                          "guide.html")}
    expected |= {f"{folder}/examples/{name}" for name in example_meshes(examples)}
    with zipfile.ZipFile(archive) as zipped:
        files = {info.filename for info in zipped.infolist() if not info.is_dir()}
        for name in sorted(expected - files):
            yield f"missing {name}"
        for name in sorted(files - expected):
            yield f"holds {name}, which is not to be shipped"
        with tempfile.TemporaryDirectory() as scratch:
            module = f"{folder}/Quorbel.p"
            if module in files:
                extracted = zipped.extract(module, scratch)
                check = subprocess.run([sys.executable, module_check, extracted],
                                       capture_output=True, text=True, check=False)
                if check.returncode != 0:
                    yield f"Quorbel.p: the module check failed with status {check.returncode}"
                    for line in check.stdout.splitlines() + check.stderr.splitlines():
                        yield "Quorbel.p: " + line.removeprefix(f"{extracted}: ")
                yield from debug_problems("Quorbel.p", zipped.read(module))
            tool = f"{folder}/quorbel-host.exe"
            if tool in files:
                data = zipped.read(tool)
                yield from debug_problems("quorbel-host.exe", data)
                pe = pefile.PE(data=data)
                if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
                    yield "quorbel-host.exe: machine is not x86-64"
                if pe.is_dll() or not pe.is_exe():
                    yield "quorbel-host.exe: not a program"
        text_name = f"{folder}/INSTALL.txt"
        if text_name in files:
            text = zipped.read(text_name).decode("utf-8")
            if "\n" in text.replace("\r\n", ""):
                yield "INSTALL.txt: a line does not end in CR LF"
            if f"Release {version}," not in text:
                yield f"INSTALL.txt: does not name version {version}"
            if "@" in text:
                yield "INSTALL.txt: holds an unreplaced @ variable"
            # What someone who never used a command line needs, each under its heading.
            for heading in ("Before you start: unblock the zip, and extract it", "Opening a Command Prompt in this folder",
                            "If something goes wrong", "Uninstalling"):
                if heading not in text:
                    yield f"INSTALL.txt: has no part {heading!r}"
        licence_name = f"{folder}/LICENSE.txt"
        if licence_name in files:
            text = zipped.read(licence_name).decode("utf-8")
            if "\n" in text.replace("\r\n", ""):
                yield "LICENSE.txt: a line does not end in CR LF"
            with open(licence, encoding="utf-8") as source:
                if text.replace("\r\n", "\n") != source.read():
                    yield f"LICENSE.txt: is not {licence}"
        guide_name = f"{folder}/guide.html"
        if guide_name in files:
            guide = zipped.read(guide_name).decode("utf-8")
            sources = re.findall(r'<img src="([^"]*)"', guide)
            if not sources:
                yield "guide.html: shows no picture"
            if any(not source.startswith("data:image/svg+xml") for source in sources):
                yield "guide.html: a picture is not held inside the file"


def main():
    archive, version, module_check, examples, licence = sys.argv[1:6]
    found = list(problems(archive, version, module_check, examples, licence))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
