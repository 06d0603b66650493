#!/usr/bin/env python3
"""Checks that the project's includes follow its layers.

The library's parts are folders of src/, each allowed to include only the
public header, itself and the parts in lower layers:

    platform  <  codec  <  queue, log, names, ports  <  command, transport
              <  interface

Parts of one layer do not include each other, and the codec, pure protocol
code, includes no platform header: it reads no clock and calls no system
function, the time of what it decodes is passed in. The NMEA 2000 decoder
(src/n2k, libcorvane-n2k) is a library of its own: it includes only its own
headers and its public header corvane/n2k.h, nothing of the link library,
and no part of the link library includes it. The programs built on the
library have rules of their own: the command-line tool (tools/) sees only the
public header, the pure codec and the tools' support (toolsupport/), never
the development code (devtools/); the tools' support sees the platform layer
only; the development code sees the platform and the tools' support; the
gateway simulator (sim/) sees the platform, the codec, the command tables,
the tools' support and the development code.

Inside the tool, tools/vcomms/ has rooms of its own, named from there
("link/link.h"), and they too depend one way:

    output, web  <  input, link  <  gateway  <  serve  <  commands

main.cpp, beside the rooms, may include any of them. A room that is not in
TOOL_ROOMS is an error, so that a new folder comes with its rules.

Inside `vcomms serve` (tools/vcomms/serve) the hub hands the records to the
outputs, each a pair of files under serve/outputs/, and knows them only
through the output interface:

    shared pieces (session, clients, records, status, ...)  <  hub, outputs
                  <  server.cpp, which puts them together

The hub includes no output, an output neither another output nor the hub,
and the shared pieces include neither.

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
# The decoder library and the one public header it may include.
N2K = "n2k"
N2K_HEADER = "corvane/n2k.h"

# Folders outside src/ and the parts each may include (besides its own
# headers and the public one).
PROGRAMS = {
    "tools": {"codec", "toolsupport"},
    "toolsupport": {"platform"},
    "devtools": {"platform", "toolsupport"},
    "sim": {"platform", "codec", "command", "toolsupport", "devtools"},
}

# The rooms of tools/vcomms/ and the rooms each may include besides itself.
TOOL = os.path.join("tools", "vcomms")
TOOL_ROOMS = {
    "output": set(),
    "input": {"output"},
    "link": set(),
    "gateway": {"link", "output"},
    "web": set(),  # the web page's files, compiled in
    "serve": {"gateway", "input", "link", "output", "web"},
    "commands": {"gateway", "input", "link", "output", "serve"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

SERVE = "serve"  # the room of tools/vcomms/ that holds vcomms serve
SERVE_HUB = {"hub", "feed"}
SERVE_WIRING = {"server"}
# What a file of each role in serve may include of serve's own files.
SERVE_MAY_INCLUDE = {
    "wiring": {"wiring", "hub", "output", "shared"},
    "hub": {"hub", "shared"},
    "output": {"shared"},  # and its own header
    "shared": {"shared"},
}


def tool_room(path):
    """The room of tools/vcomms/ that holds `path`, "" for a file beside the
    rooms, None outside the tool."""
    parts = os.path.normpath(path).split(os.sep)
    if parts[:2] != TOOL.split(os.sep):
        return None
    return parts[2] if len(parts) > 3 else ""


def allowed(owner, kind, target, room=None, header=""):
    """Whether a file of `owner` (a library part or a program folder; in the
    tool, of `room`) may include `header`, a header of the folder `target`."""
    if owner == N2K:
        return target == N2K or header == N2K_HEADER
    if kind == "library" and (target == N2K or header == N2K_HEADER):
        return False
    if room is not None and target in TOOL_ROOMS:
        return room in ("", target) or target in TOOL_ROOMS.get(room, ())
    if target in (owner, PUBLIC):
        return True
    if kind == "library":
        if owner == "codec":
            return False
        return target in LIBRARY_LAYERS and LIBRARY_LAYERS[target] < LIBRARY_LAYERS[owner]
    return target in PROGRAMS[owner]


def violations(files):
    """`files`: (path, owner, kind, text). Returns (bad includes, count of
    includes that name a folder)."""
    bad, seen = [], 0
    for path, owner, kind, text in files:
        room = tool_room(path)
        if room and room not in TOOL_ROOMS:
            bad.append(f"{path}: the tool's room {room}/ has no rules in TOOL_ROOMS")
            continue
        for header in INCLUDE.findall(text):
            if "/" not in header:
                continue  # a header beside the file
            seen += 1
            target = header.split("/", 1)[0]
            if not allowed(owner, kind, target, room, header):
                bad.append(f"{path}: {owner} includes \"{header}\"")
    return bad, seen


def serve_role(path):
    """The role of a file of serve, `path` relative to serve's folder, and
    for an output the name its files share."""
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0]
    if folder == "outputs":
        return "output", stem
    if folder:
        return "shared", None
    if stem in SERVE_HUB:
        return "hub", None
    if stem in SERVE_WIRING:
        return "wiring", None
    return "shared", None


def serve_violations(files, exists):
    """`files`: (path relative to serve's folder, text) of serve's files;
    `exists(path)` whether serve has that file. A quoted include names a
    header beside the file or, from the tool's folder, "serve/..."; headers
    of other rooms are not serve's business here."""
    bad = []
    for path, text in files:
        role, stem = serve_role(path)
        for header in INCLUDE.findall(text):
            if header.startswith(SERVE + "/"):
                target = os.path.normpath(header[len(SERVE) + 1:])
            else:
                target = os.path.normpath(os.path.join(os.path.dirname(path), header))
            if not exists(target):
                continue
            target_role, target_stem = serve_role(target)
            if role == "output" and target_role == "output" and target_stem == stem:
                continue
            if target_role not in SERVE_MAY_INCLUDE[role]:
                bad.append(f"{SERVE}/{path}: the {role} includes the {target_role} \"{header}\"")
    return bad


def collect_serve(root):
    serve = os.path.join(root, TOOL, SERVE)
    files = []
    for dirpath, _, names in os.walk(serve):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    files.append((os.path.relpath(path, serve), f.read()))
    return serve, files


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
    walk(os.path.join(root, "src", N2K), N2K, "n2k")
    for program in PROGRAMS:
        walk(os.path.join(root, program), program, "program")
    return files


def self_test():
    """The rules themselves, on made-up files, so that a checker that found
    nothing to object to because it read nothing cannot pass."""
    cases = [
        ("codec", "library", '#include "interface/entry.h"', 1),
        ("codec", "library", '#include "platform/platform.h"', 1),
        ("queue", "library", '#include "platform/platform.h"', 0),
        ("queue", "library", '#include "log/traffic_log.h"', 1),  # same layer
        ("command", "library", '#include "transport/serial_link.h"', 1),
        ("interface", "library", '#include "transport/serial_link.h"', 0),
        ("platform", "library", '#include "codec/bst_frame.h"', 1),
        ("tools", "program", '#include "command/data_type_table.h"', 1),
        ("tools", "program", '#include "codec/stream_decoder.h"', 0),
        ("devtools", "program", '#include "queue/message_queue.h"', 1),
        ("n2k", "n2k", '#include "corvane/vcomms.h"', 1),
        ("n2k", "n2k", '#include "codec/n2k_codec.h"', 1),
        ("n2k", "n2k", '#include "platform/platform.h"', 1),
        ("n2k", "n2k", '#include "corvane/n2k.h"', 0),
        ("n2k", "n2k", '#include "n2k/table.h"', 0),
        ("codec", "library", '#include "corvane/n2k.h"', 1),
        ("interface", "library", '#include "n2k/decode.h"', 1),
        ("tools", "program", '#include "corvane/n2k.h"', 0),
        ("tools", "program", '#include "n2k/table.h"', 1),
        ("tools", "program", '#include "devtools/pty.h"', 1),
        ("tools", "program", '#include "toolsupport/device_info.h"', 0),
        ("toolsupport", "program", '#include "devtools/pty.h"', 1),
        ("toolsupport", "program", '#include "codec/bst_frame.h"', 1),
        ("toolsupport", "program", '#include "platform/serial.h"', 0),
        ("devtools", "program", '#include "toolsupport/stop_signal.h"', 0),
    ]
    tool_cases = [
        ("output/traffic.cpp", '#include "commands/commands.h"', 1),
        ("link/link.cpp", '#include "gateway/queries.h"', 1),
        ("gateway/queries.cpp", '#include "link/errors.h"', 0),
        ("serve/server.cpp", '#include "commands/receive.h"', 1),
        ("commands/send.cpp", '#include "serve/server.h"', 0),
        ("main.cpp", '#include "commands/commands.h"', 0),
        ("output/format.cpp", '#include "codec/protocol.h"', 0),
        ("output/format.cpp", '#include "queue/message_queue.h"', 1),
        ("web/page.cpp", '#include "output/value.h"', 1),  # a room without rules
    ]
    cases += [("tools", "program", line, expected, os.path.join(TOOL, path))
              for path, line, expected in tool_cases]
    for owner, kind, line, expected, *path in cases:
        bad, _ = violations([(path[0] if path else "case", owner, kind, line + "\n")])
        if len(bad) != expected:
            sys.exit(f"self-test: {owner} with {line}: {len(bad)} violations, expected {expected}")
    serve = {"hub.h", "hub.cpp", "server.cpp", "output.h", "tcp_session.h", "status.h",
             "outputs/nmea_tcp.h", "outputs/nmea_tcp.cpp", "outputs/json_tcp.h"}
    serve_cases = [
        ("hub.cpp", '#include "output.h"', 0),
        ("hub.cpp", '#include "outputs/nmea_tcp.h"', 1),
        ("server.cpp", '#include "serve/outputs/nmea_tcp.h"', 0),
        ("server.cpp", '#include "hub.h"', 0),
        ("outputs/nmea_tcp.cpp", '#include "nmea_tcp.h"', 0),
        ("outputs/nmea_tcp.cpp", '#include "serve/tcp_session.h"', 0),
        ("outputs/nmea_tcp.cpp", '#include "json_tcp.h"', 1),  # beside it, another output
        ("outputs/nmea_tcp.cpp", '#include "serve/outputs/json_tcp.h"', 1),
        ("outputs/nmea_tcp.cpp", '#include "serve/hub.h"', 1),
        ("tcp_session.h", '#include "status.h"', 0),
        ("tcp_session.h", '#include "hub.h"', 1),
        ("status.h", '#include "outputs/json_tcp.h"', 1),
        ("status.h", '#include "output/format.h"', 0),  # another room's
    ]
    for path, line, expected in serve_cases:
        bad = serve_violations([(path, line + "\n")], lambda p: p in serve)
        if len(bad) != expected:
            sys.exit(f"self-test: serve/{path} with {line}: {len(bad)} violations, "
                     f"expected {expected}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    self_test()
    root = sys.argv[1]
    files = collect(root)
    bad, seen = violations(files)
    serve, serve_files = collect_serve(root)
    bad += serve_violations(serve_files,
                            lambda p: os.path.isfile(os.path.join(serve, p)))
    outputs = sum(1 for path, _ in serve_files if serve_role(path)[0] == "output")
    if outputs < 2:
        sys.exit(f"only {outputs} output files found in {serve}: wrong folder?")
    # The library alone has well over a hundred cross-folder includes; far
    # fewer means the tree was not found or not read.
    if seen < 100:
        sys.exit(f"only {seen} includes found under {sys.argv[1]}: wrong source folder?")
    for line in bad:
        print(line)
    print(f"{len(files)} files, {seen} includes of a folder's header, {len(serve_files)} files of "
          f"vcomms serve ({outputs} of outputs), {len(bad)} against the layers")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
