#!/usr/bin/env python3
"""Checks that the project's includes follow its layers.

The library's parts are folders of src/, each allowed to include only the
public header, itself and the parts in lower layers:

    platform  <  codec  <  queue, log, names, ports  <  command, transport
              <  interface

Parts of one layer do not include each other. The programs built on the
library have rules of their own: the command-line tool (tools/) sees only the
public header, the pure codec and the development tools; the development
tools (devtools/) see the platform layer; the gateway simulator (sim/) sees
the platform, the codec, the command tables and the development tools.

Usage: check_layers.py SOURCE_DIR
Exits 1, listing every offending include, when a rule is broken.
"""
import os
import re
import sys

LIBRARY_LAYERS = {
    "platform": 0,
    "codec": 1,
    "queue": 2, "log": 2, "names": 2, "ports": 2,
    "command": 3, "transport": 3,
    "interface": 4,
}
PUBLIC = "corvane"

# Folders outside src/ and the parts each may include (besides its own
# headers and the public one).
PROGRAMS = {
    "tools": {"codec", "devtools"},
    "devtools": {"platform"},
    "sim": {"platform", "codec", "command", "devtools"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def allowed(owner, kind, target):
    """Whether a file of `owner` (a library part or a program folder) may
    include a header of the folder `target`."""
    if target in (owner, PUBLIC):
        return True
    if kind == "library":
        return target in LIBRARY_LAYERS and LIBRARY_LAYERS[target] < LIBRARY_LAYERS[owner]
    return target in PROGRAMS[owner]


def violations(files):
    """`files`: (path, owner, kind, text). Returns (bad includes, count of
    includes that name a folder)."""
    bad, seen = [], 0
    for path, owner, kind, text in files:
        for header in INCLUDE.findall(text):
            if "/" not in header:
                continue  # a header beside the file
            seen += 1
            target = header.split("/", 1)[0]
            if not allowed(owner, kind, target):
                bad.append(f"{path}: {owner} includes \"{header}\"")
    return bad, seen


def collect(root):
    files = []
    def walk(base, owner, kind):
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".h", ".cpp", ".c")):
                    path = os.path.join(dirpath, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        files.append((os.path.relpath(path, root), owner, kind, f.read()))
    for part in LIBRARY_LAYERS:
        walk(os.path.join(root, "src", part), part, "library")
    for program in PROGRAMS:
        walk(os.path.join(root, program), program, "program")
    return files


def self_test():
    """The rules themselves, on made-up files, so that a checker that found
    nothing to object to because it read nothing cannot pass."""
    cases = [
        ("codec", "library", '#include "interface/entry.h"', 1),
        ("codec", "library", '#include "platform/platform.h"', 0),
        ("queue", "library", '#include "log/traffic_log.h"', 1),  # same layer
        ("command", "library", '#include "transport/serial_link.h"', 1),
        ("interface", "library", '#include "transport/serial_link.h"', 0),
        ("platform", "library", '#include "codec/bst_frame.h"', 1),
        ("tools", "program", '#include "command/data_type_table.h"', 1),
        ("tools", "program", '#include "codec/stream_decoder.h"', 0),
        ("devtools", "program", '#include "queue/message_queue.h"', 1),
    ]
    for owner, kind, line, expected in cases:
        bad, _ = violations([("case", owner, kind, line + "\n")])
        if len(bad) != expected:
            sys.exit(f"self-test: {owner} with {line}: {len(bad)} violations, expected {expected}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    self_test()
    files = collect(sys.argv[1])
    bad, seen = violations(files)
    # The library alone has well over a hundred cross-folder includes; far
    # fewer means the tree was not found or not read.
    if seen < 100:
        sys.exit(f"only {seen} includes found under {sys.argv[1]}: wrong source folder?")
    for line in bad:
        print(line)
    print(f"{len(files)} files, {seen} includes of a folder's header, {len(bad)} against the layers")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
