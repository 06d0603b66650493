#!/usr/bin/env python3
"""A module-definition file for a system DLL, from mingw-w64's import library.

usage: msvc_import_def.py NM MINGW_IMPORT_LIBRARY DLL_NAME 32|64 > NAME.def

The test programs built in MSVC mode need the import libraries of the system
DLLs in the short format that MSVC-style linkers read (and that /SAFESEH
accepts); Microsoft's own are not had here. mingw-w64's import libraries
name every function with its decoration, which the short format needs, so
each function they import becomes one line of the file, for
llvm-dlltool -k to make the library from. Static helpers of mingw-w64's
libraries, which import nothing, are left out.
"""
import subprocess
import sys


def main():
    nm, library, dll, bits = sys.argv[1:5]
    out = subprocess.run([nm, library], check=True, capture_output=True, text=True).stdout
    # 32-bit C symbols carry a leading underscore that the file leaves out.
    prefix = "__imp__" if bits == "32" else "__imp_"
    names = set()
    for line in out.splitlines():
        fields = line.split()
        # "<address> I __imp_<name>": the import of <name>.
        if len(fields) == 3 and fields[1] == "I" and fields[2].startswith(prefix):
            names.add(fields[2][len(prefix):])
    if not names:
        print(f"{library} imports nothing", file=sys.stderr)
        return 1
    print(f"LIBRARY {dll}\nEXPORTS")
    for name in sorted(names):
        print(f"  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
