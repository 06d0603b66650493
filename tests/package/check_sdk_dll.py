#!/usr/bin/env python3
"""The DLL of the Windows SDK zip, as the mingw-w64 objdump reads it.

usage: check_sdk_dll.py OBJDUMP EXPORT_TABLE SDK_DIR

Checks bin/corvanecomms.dll of the unpacked zip SDK_DIR:
- it has a version resource (type 16 in its resource directory);
- it exports exactly the names of EXPORT_TABLE (src/interface/exports.def),
  undecorated, each with its ordinal;
- it imports only from DLLs that every Windows has;
- it carries no symbols or debug sections, and its debug link names
  debug/corvanecomms.dll.debug with that file's checksum, and that file holds
  the debug information.
Prints each finding and exits 1 if any check fails.
"""
import os
import re
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "windows"))
from dll_imports import imports  # noqa: E402

# DLLs of Windows itself; anything else (a compiler's runtime, a threads
# library) would have to be shipped with the application.
SYSTEM_DLLS = {"kernel32.dll", "advapi32.dll", "msvcrt.dll", "setupapi.dll", "cfgmgr32.dll",
               "user32.dll", "ntdll.dll", "ws2_32.dll"}
RT_VERSION = 0x10


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def table_exports(path):
    """{name: ordinal} of the export table."""
    exports = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = re.match(r"^\s+(VComms\w+)\s+@(\d+)\s*$", line)
            if match:
                exports[match.group(1)] = int(match.group(2))
    return exports


def dll_exports(dump):
    """{name: ordinal} from the [Ordinal/Name Pointer] table, whose indices
    objdump prints without the ordinal base."""
    base = int(re.search(r"^Ordinal Base\s+(\d+)", dump, re.M).group(1))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    exports = {}
    for line in table.splitlines()[1:]:
        match = re.match(r"^\s+\[\s*(\d+)\]\s+(\S+)$", line)
        if not match:
            break
        exports[match.group(2)] = int(match.group(1)) + base
    return exports


def resource_types(dump):
    """The ids of the top level (resource types) of the .rsrc directory."""
    section = dump.split("The .rsrc Resource Directory section:", 1)
    if len(section) < 2:
        return set()
    # Entries of the type table are indented by three spaces after the offset.
    return {int(m.group(1), 16)
            for m in re.finditer(r"^[0-9a-f]{3}   Entry: ID: 0x([0-9a-f]+)", section[1], re.M)}


def section_bytes(objdump, path, section):
    """The contents of a section, from the hex dump of objdump -s; empty
    when the file has no such section."""
    data = bytearray()
    for line in run(objdump, "-s", "-j", section, path, check=False).splitlines():
        match = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4})", line + " ")
        if match:
            data += bytes.fromhex(match.group(1).replace(" ", ""))
    return bytes(data)


def main():
    objdump, table, sdk = sys.argv[1:4]
    dll = os.path.join(sdk, "bin", "corvanecomms.dll")
    debug = os.path.join(sdk, "debug", "corvanecomms.dll.debug")
    failures = []

    def check(ok, finding):
        print(("ok      " if ok else "FAILED  ") + finding)
        if not ok:
            failures.append(finding)

    dump = run(objdump, "-p", dll)
    check(RT_VERSION in resource_types(dump), "version resource (type 16) present")

    want, have = table_exports(table), dll_exports(dump)
    check(len(want) > 0 and have == want,
          f"{len(have)} exports, the table's {len(want)} names with their ordinals")
    for name in sorted(set(want) | set(have)):
        if want.get(name) != have.get(name):
            print(f"        {name}: table @{want.get(name)}, DLL @{have.get(name)}")

    libraries = {name.lower() for name, names in imports(objdump, dll).items() if names}
    check(bool(libraries) and libraries <= SYSTEM_DLLS,
          "imports only from system DLLs: " + ", ".join(sorted(libraries)))

    sections = run(objdump, "-h", dll)
    check(not re.search(r"\s\.debug_", sections), "no debug sections in the DLL")
    check("no symbols" in run(objdump, "-t", dll), "no symbol table")
    content = section_bytes(objdump, dll, ".gnu_debuglink")
    name = content.split(b"\0", 1)[0].decode()
    with open(debug, "rb") as f:
        crc = zlib.crc32(f.read())
    check(name == "corvanecomms.dll.debug" and content[-4:] == crc.to_bytes(4, "little"),
          f"debug link names {name!r} with the checksum of debug/corvanecomms.dll.debug")
    check(re.search(r"\s\.debug_info\s", run(objdump, "-h", debug)) is not None,
          "debug/corvanecomms.dll.debug holds .debug_info")
    print(f"        sizes: DLL {os.path.getsize(dll)} bytes, debug information "
          f"{os.path.getsize(debug)} bytes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
