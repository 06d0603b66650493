#!/usr/bin/env python3
"""The shared library exports exactly the functions the public header declares.

usage: export_set.py HEADER LIBRARY [NM]
"""
import re
import subprocess
import sys


def declared(header_path):
    text = open(header_path, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    # VCOMMS_API <return type and calling convention> VCommsName(
    return set(re.findall(r"\bVCOMMS_API\b[^;{}()]*?\b(VComms\w+)\s*\(", text))


def exported(library_path, nm):
    out = subprocess.run([nm, "-D", "--defined-only", library_path],
                         check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[1] not in ("a", "N"):
            names.add(fields[2].split("@")[0])
    return names


def main():
    header, library = sys.argv[1], sys.argv[2]
    nm = sys.argv[3] if len(sys.argv) > 3 else "nm"
    wanted, present = declared(header), exported(library, nm)
    if not wanted:
        print("no exports found in the header", file=sys.stderr)
        return 1
    missing, extra = sorted(wanted - present), sorted(present - wanted)
    for name in missing:
        print("declared but not exported:", name)
    for name in extra:
        print("exported but not declared:", name)
    print(f"{len(wanted)} declared, {len(present)} exported")
    return 1 if missing or extra else 0


if __name__ == "__main__":
    sys.exit(main())
