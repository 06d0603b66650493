#!/usr/bin/env python3
"""The DLL imports no console function.

usage: dll_imports.py OBJDUMP DLL

An application's DLL must leave the console to the application: a console
control handler (SetConsoleCtrlHandler) or any other console call comes from
development code that does not belong in it. Reads the import tables that
`objdump -p` prints and fails on every imported name that contains "Console".
"""
import re
import subprocess
import sys


def imports(objdump, dll):
    """{dll name: [imported function names]}"""
    out = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                         text=True).stdout
    tables, current = {}, None
    for line in out.splitlines():
        match = re.match(r"^\s*DLL Name:\s*(\S+)", line)
        if match:
            current = tables.setdefault(match.group(1), [])
            continue
        # "\t<vma>\t <hint> <name>" in a table; anything else ends it.
        match = re.match(r"^\t[0-9a-fA-F]+\t\s*\d+\s+(\S+)", line)
        if match and current is not None:
            current.append(match.group(1))
        elif not line.strip() or not line.startswith("\t"):
            current = None
    return tables


def main():
    objdump, dll = sys.argv[1], sys.argv[2]
    tables = imports(objdump, dll)
    if not any(tables.values()):
        print(f"no imports read from {dll}", file=sys.stderr)
        return 2
    console = sorted(f"{library}: {name}" for library, names in tables.items()
                     for name in names if "console" in name.lower())
    for entry in console:
        print("imports", entry)
    if console:
        return 1
    total = sum(len(names) for names in tables.values())
    print(f"{dll}: {total} imports from {len(tables)} DLLs, none of the console")
    return 0


if __name__ == "__main__":
    sys.exit(main())
