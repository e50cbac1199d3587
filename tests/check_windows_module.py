#!/usr/bin/env python3
"""Checks the built Windows module file: a 64-bit PE DLL named Quorbel.p in its export
table, exporting _mod_descrip alone, importing only Windows' own DLLs, and carrying the
version resource. Exits non-zero with one line per problem."""
import sys

import pefile

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll"}
VERSION_STRINGS = {
    "FileVersion": "0.1.1.3",
    "FileDescription": "Lightwave3D Plugin",
    "OriginalFilename": "Quorbel.dll",
}


def problems(path):
    pe = pefile.PE(path)
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
        yield "machine is not x86-64"
    if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS:
        yield "not PE32+"
    if not pe.is_dll():
        yield "not a DLL"

    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if exports is None:
        yield "no export table"
    else:
        name = pe.get_string_at_rva(exports.struct.Name).decode()
        if name != "Quorbel.p":
            yield f"export table names {name!r}, not 'Quorbel.p'"
        symbols = [(symbol.name or b"").decode() for symbol in exports.symbols]
        if symbols != ["_mod_descrip"]:
            yield f"exports {symbols}, not ['_mod_descrip']"

    imported = {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    if not imported <= SYSTEM_DLLS:
        yield f"imports from {sorted(imported - SYSTEM_DLLS)}, which are not Windows' own"

    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    if fixed is None:
        yield "no version resource"
        return
    if (fixed.FileVersionMS, fixed.FileVersionLS) != ((0 << 16) | 1, (1 << 16) | 3):
        yield "numeric file version is not 0.1.1.3"
    if (fixed.ProductVersionMS, fixed.ProductVersionLS) != ((1 << 16) | 0, 0):
        yield "numeric product version is not 1.0.0.0"

    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode().lower()] = {
                    key.decode(): value.decode() for key, value in table.entries.items()
                }
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                value = var.entry.get(b"Translation", "")
                translations.append(value.decode() if isinstance(value, bytes) else value)
    strings = tables.get("041103a4")
    if strings is None:
        yield f"no string table for language 0x0411, code page 932 (found {sorted(tables)})"
    else:
        for key, value in VERSION_STRINGS.items():
            if strings.get(key) != value:
                yield f"{key} is {strings.get(key)!r}, not {value!r}"
    if "0x0411 0x03a4" not in translations:
        yield f"translation is {translations}, not 0x0411 with code page 932"


def main():
    found = list(problems(sys.argv[1]))
    for problem in found:
        print(f"{sys.argv[1]}: {problem}")
    if not found:
        print(f"{sys.argv[1]}: a 64-bit DLL exporting _mod_descrip alone, with its version resource")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
