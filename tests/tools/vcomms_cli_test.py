#!/usr/bin/env python3
"""Runs the vcomms tool as a process and checks its output and exit status.

Usage: vcomms_cli_test.py --vcomms PATH [--sim PATH] [--example PATH] CASE

Each CASE is one function below named case_<CASE>. The cases that need a
gateway start corvane-gatewaysim on a pty with a link at a temporary path.
"""
import argparse
import grp
import json
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

ARGS = None
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(*argv, timeout=60, expect=None):
    """Runs vcomms with argv; returns (exit status, stdout, stderr)."""
    proc = subprocess.run([ARGS.vcomms, *argv], capture_output=True, text=True,
                          timeout=timeout)
    if expect is not None:
        check(proc.returncode == expect,
              f"vcomms {' '.join(argv)}: exit {proc.returncode}, wanted {expect}\n"
              f"stdout:\n{proc.stdout}\nstderr:\n{proc.stderr}")
    return proc.returncode, proc.stdout, proc.stderr


# --- building wire bytes and log files ------------------------------------

DLE, STX, ETX, ESC = 0x10, 0x02, 0x03, 0x1B


def bst_frame(content, corrupt=False):
    checksum = (-sum(content)) & 0xFF
    if corrupt:
        checksum ^= 0x55
    out = bytearray([DLE, STX])
    for b in list(content) + [checksum]:
        out += bytes([b, b]) if b == DLE else bytes([b])
    return bytes(out + bytes([DLE, ETX]))


def n2k_received(pgn, priority, source, destination, stamp, data):
    body = bytes([priority, pgn & 0xFF, (pgn >> 8) & 0xFF, (pgn >> 16) & 3, destination,
                  source]) + struct.pack("<I", stamp) + bytes([len(data)]) + bytes(data)
    return bytes([0x93, len(body)]) + body


def nmea(body):
    x = 0
    for c in body[1:]:
        x ^= ord(c)
    return f"{body}*{x:02X}\r\n".encode()


def log_escape(data):
    return data.replace(bytes([ESC]), bytes([ESC, ESC]))


def log_record(kind, payload):
    return bytes([ESC, 0x01, kind]) + log_escape(payload) + bytes([ESC, 0x0A])


def filetime(unix_seconds):
    return int((unix_seconds + 11644473600) * 10_000_000)


def log_timestamp(unix_seconds):
    return log_record(0x03, struct.pack("<Q", filetime(unix_seconds)))


LOG_HEADER = log_record(0x01, struct.pack("<I", 1001))


def can_frames(pgn, priority, source, data, sequence=0, destination=255, fast=None):
    """The CAN frames (29-bit id, data bytes) of one NMEA 2000 message, built
    here from the protocol: one frame for up to 8 bytes (unless `fast`), else
    fast packets (6 bytes in the first frame after the counter and the
    length, 7 in each further one, the last filled out with 0xFF)."""
    pf = (pgn >> 8) & 0xFF
    field = (pgn & 0x3FF00) | destination if pf < 240 else pgn
    can_id = (priority << 26) | (field << 8) | source
    if not fast and len(data) <= 8:
        return [(can_id, bytes(data))]
    frames = []
    chunks = [data[:6]] + [data[i:i + 7] for i in range(6, len(data), 7)]
    for counter, chunk in enumerate(chunks):
        head = bytes([(sequence << 5) | counter]) + (bytes([len(data)]) if counter == 0 else b"")
        frames.append((can_id, (head + bytes(chunk)).ljust(8, b"\xff")))
    return frames


FAST_PACKET_PGNS = None


def fast_packet(pgn):
    """Whether `pgn` travels as fast packets: by the decoder's table (vcomms
    pgns), else by the standard's proprietary fast-packet PGNs."""
    global FAST_PACKET_PGNS
    if FAST_PACKET_PGNS is None:
        table = json.loads(run("pgns", "--json", expect=0)[1])["pgns"]
        FAST_PACKET_PGNS = {p["pgn"] for p in table if p["transport"] == "fastPacket"}
    return pgn in FAST_PACKET_PGNS or pgn == 126720 or 130816 <= pgn <= 131071


def record_frames(records):
    """The candump lines of n2k records as monitor --json writes them."""
    return "\n".join(candump_line(1714564800, "can0", f) for o in records
                     for f in can_frames(o["pgn"], o["priority"], o["source"],
                                         bytes.fromhex(o["data"]),
                                         destination=o["destination"],
                                         fast=fast_packet(o["pgn"])))


def candump_line(seconds, interface, frame):
    """One line of candump's log format (candump -l)."""
    can_id, data = frame
    return f"({seconds:.6f}) {interface} {can_id:08X}#{data.hex().upper()}"


def without(obj, *keys):
    return {k: v for k, v in obj.items() if k not in keys}


# --- cases that need no gateway -------------------------------------------

def case_usage():
    status, out, _ = run("--version", expect=0)
    check(re.fullmatch(r"vcomms \d+\.\d+\.\d+\n", out), f"version line: {out!r}")
    _, out, _ = run("--help", expect=0)
    check(run("-h", expect=0)[1] == out, "-h and --help give the same overview")
    for name in COMMANDS:
        check(re.search(rf"^  {name} ", out, re.M), f"--help lists {name}:\n{out}")
        for flag in ("--help", "-h"):
            _, sub, _ = run(name, flag, expect=0)
            check(f"Usage: vcomms {name} " in sub, f"{name} {flag}:\n{sub}")
    for argv, message in [(["monitor"], "vcomms monitor: DEVICE is required"),
                          (["frobnicate"], "vcomms: The following argument was not expected: "
                                           "frobnicate"),
                          (["monitor", "/dev/null", "--baud", "fast"],
                           "vcomms monitor: --baud needs a whole number, not fast")]:
        _, _, err = run(*argv, expect=2)
        check(err == message + "\nRun with --help for more information.\n", err)


def help_options(argv):
    """The options a --help text lists, -h and --help left out."""
    text = subprocess.run(argv + ["--help"], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"^  (?:-\w, ?)?(--[a-z0-9-]+)", text, re.M)) - {"--help"}


def complete(words):
    """What the installed-style bash completion offers after `words`."""
    script = os.path.join(ROOT, "tools", "completion", "vcomms.bash")
    line = " ".join(words)
    proc = subprocess.run(
        ["bash", "--norc", "-c", f'source "{script}"; COMP_WORDS=({line}); '
         f'COMP_CWORD={len(words) - 1}; _vcomms; printf "%s\\n" "${{COMPREPLY[@]}}"'],
        capture_output=True, text=True, check=True)
    return set(proc.stdout.split())


COMMANDS = ("demo", "ports", "monitor", "stats", "info", "send", "set", "log-dump", "decode",
            "pgns", "serve")


def case_docs():
    # The man pages (as the build makes them from docs/man) render without
    # warnings, carry the version the tool reports, and name every option of
    # each command in that command's own section; the bash completion offers
    # exactly the options each command has; the Python package has the
    # project's version.
    pages = {"vcomms": os.path.join(ARGS.build_dir, "man", "vcomms.1"),
             "corvane-gatewaysim": os.path.join(ARGS.build_dir, "man", "corvane-gatewaysim.1")}
    version = subprocess.run([ARGS.vcomms, "--version"], capture_output=True, text=True,
                             check=True).stdout.split()[-1]
    for page in pages.values():
        lint = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page], capture_output=True,
                              text=True)
        check(lint.returncode == 0 and lint.stderr == "", f"groff on {page}: {lint.stderr}")
        if shutil.which("man"):
            shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                   env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING=""))
            check(shown.returncode == 0 and "SYNOPSIS" in shown.stdout, f"man -l {page}")
        with open(page) as f:
            heading = f.readline()
        check(f'"CorvaneComms {version}"' in heading, f"{page} gives the version: {heading}")
    python = os.path.join(ROOT, "python")
    with open(os.path.join(python, "pyproject.toml")) as f:
        check(f'version = "{version}"' in f.read(), "pyproject.toml gives the version")
    with open(os.path.join(python, "corvane", "__init__.py")) as f:
        check(f'__version__ = "{version}"' in f.read(), "corvane.__version__ is the version")
    with open(pages["vcomms"]) as f:
        vcomms_page = f.read().replace("\\-", "-")
    with open(pages["corvane-gatewaysim"]) as f:
        sim_page = f.read().replace("\\-", "-")
    check(complete(["vcomms", ""]) >= set(COMMANDS), complete(["vcomms", ""]))
    check(complete(["vcomms", "mon"]) == {"monitor"}, complete(["vcomms", "mon"]))
    sections = dict(re.findall(r'^\.SS "([^"]+)"\n(.*?)(?=^\.S[SH] |\Z)', vcomms_page,
                               re.M | re.S))
    for name in COMMANDS:
        options = help_options([ARGS.vcomms, name])
        check(name in sections, f"the man page describes {name}")
        missing = [o for o in options
                   if not re.search(re.escape(o) + r"(?![\w-])", sections.get(name, ""))]
        check(not missing, f"the man page lacks {name} {missing}")
        offered = complete(["vcomms", name, "--"]) - {"--help"}
        check(offered == options, f"completion of {name}: {sorted(offered ^ options)}")
    check(complete(["vcomms", "monitor", "--format", ""]) == {"text", "json", "raw", "candump"},
          "completion of --format")
    sim_options = help_options([ARGS.sim])
    check(sim_options and all(o in sim_page for o in sim_options), f"{sim_options}")


def case_install():
    # Installed to a prefix of its own, vcomms starts without LD_LIBRARY_PATH
    # and finds the library by its runtime path; the man pages and the
    # completion land where man and bash-completion look.
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix],
                       capture_output=True, check=True)
        env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        vcomms = os.path.join(prefix, "bin", "vcomms")
        proc = subprocess.run([vcomms, "--version"], capture_output=True, text=True, env=env)
        check(proc.returncode == 0 and re.fullmatch(r"vcomms \d+\.\d+\.\d+\n", proc.stdout),
              f"installed vcomms --version: {proc.returncode} {proc.stdout}{proc.stderr}")
        proc = subprocess.run([os.path.join(prefix, "bin", "corvane-gatewaysim"), "--help"],
                              capture_output=True, text=True, env=env)
        check(proc.returncode == 0, f"installed corvane-gatewaysim: {proc.stderr}")
        for program in ("vcomms", "corvane-gatewaysim"):
            dynamic = subprocess.run(["readelf", "-d", os.path.join(prefix, "bin", program)],
                                     capture_output=True, text=True, check=True).stdout
            check(re.search(r"R(UN)?PATH.*\[\$ORIGIN/\.\./lib[^/\]]*\]", dynamic),
                  f"{program} has a runtime path relative to itself:\n{dynamic}")
        for path in ("share/man/man1/vcomms.1", "share/man/man1/corvane-gatewaysim.1",
                     "share/bash-completion/completions/vcomms"):
            check(os.path.isfile(os.path.join(prefix, path)), f"{path} is installed")
    with tempfile.TemporaryDirectory() as prefix:
        # The tools component alone: the programs, their pages, the completion
        # and the package's copyright file.
        subprocess.run([ARGS.cmake, "--install", ARGS.build_dir, "--prefix", prefix,
                        "--component", "tools"], capture_output=True, check=True)
        found = sorted(os.path.relpath(os.path.join(d, f), prefix)
                       for d, _, files in os.walk(prefix) for f in files)
        check(found == ["bin/corvane-gatewaysim", "bin/vcomms",
                        "share/bash-completion/completions/vcomms",
                        "share/doc/corvane-tools/copyright",
                        "share/man/man1/corvane-gatewaysim.1", "share/man/man1/vcomms.1"], found)


def case_linkage():
    # The tool must use the shared libraries' exports, not copies of its own
    # (the codec and the development code are linked into it statically).
    own = subprocess.run(["nm", "--defined-only", ARGS.vcomms], capture_output=True, text=True,
                         check=True).stdout
    copies = [line for line in own.splitlines() if re.search(r" [TtDdBb] VComms", line)]
    check(not copies, "vcomms defines exports of its own:\n" + "\n".join(copies))
    dynamic = subprocess.run(["readelf", "-d", ARGS.vcomms], capture_output=True, text=True,
                             check=True).stdout
    check("libcorvanecomms.so.1" in dynamic, "vcomms does not load libcorvanecomms.so.1")
    # Nor a decoder of its own: NMEA 2000 messages are decoded by libcorvane-n2k.
    decoder = [line for line in own.splitlines() if re.search(r" [TtDdBb] cvn2k_", line)]
    check(not decoder and "libcorvane-n2k.so.1" in dynamic,
          "vcomms decodes with libcorvane-n2k.so.1 alone:\n" + "\n".join(decoder))


def case_log_dump():
    heading = n2k_received(127250, 2, 5, 255, 0x1234,
                           [0xFF, 0x1B, 0x10, 0x00, 0x01, 0x02, 0x03, 0x04])
    t0 = 1714564800  # 2024-05-01T12:00:00Z
    traffic = (log_timestamp(t0) + LOG_HEADER +
               log_escape(bst_frame(heading)) +
               log_timestamp(t0 + 1.5) + log_escape(nmea("$GPRMC,1,2,3")) +
               log_escape(bst_frame(bytes([0x40, 0x01, 0x22]))) +
               log_escape(bst_frame(heading, corrupt=True)))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "link.rx.ebl")
        with open(path, "wb") as f:
            f.write(traffic)
        status, out, err = run("log-dump", path, expect=0)
        lines = out.splitlines()
        check(lines[0] == "2024-05-01T12:00:00.000Z  log header, format 1001", lines[0])
        check(lines[1] == "2024-05-01T12:00:00.000Z  N2K   pgn 127250 prio 2 src 5 dst 255 "
                          "len 8: FF 1B 10 00 01 02 03 04", lines[1])
        check(lines[2].startswith("2024-05-01T12:00:01.500Z  N183  $GPRMC,1,2,3*"), lines[2])
        check(lines[3] == "2024-05-01T12:00:01.500Z  BST   id 0x40 len 1: 22", lines[3])
        check("bad checksum" in lines[4], lines[4])
        check("1 NMEA 2000 messages, 1 NMEA 0183 sentences, 1 other BST messages, "
              "1 bad frames" in lines[5], lines[5])

        status, out, _ = run("log-dump", path, "--json", "--records", expect=0)
        objects = [json.loads(line) for line in out.splitlines()]
        kinds = [o["kind"] for o in objects]
        check(kinds == ["timestamp", "header", "n2k", "timestamp", "n183", "bst", "badFrame",
                        "summary"], kinds)
        n2k = objects[2]
        check(n2k["pgn"] == 127250 and n2k["source"] == 5 and n2k["gatewayTime"] == 0x1234
              and n2k["data"] == "FF1B100001020304", n2k)

        # --decode: the heading's fields (0x101B x 0.0001 rad, sid not
        # available), in JSON beside the record's own members and as text.
        _, out, _ = run("log-dump", path, "--decode", "--json", expect=0)
        decoded = [o for o in json_lines(out) if o["kind"] == "n2k"][0]
        check(without(decoded, "name", "fields") == without(n2k, "name", "fields")
              and decoded["name"] == "Vessel Heading" and decoded["fields"]["sid"] is None
              and abs(decoded["fields"]["heading"] - 0.4123) < 1e-9
              and decoded["fields"]["reference"] == "True", decoded)
        _, out, _ = run("log-dump", path, "--decode", expect=0)
        check(re.search(r"^2024-05-01T12:00:00\.000Z  N2K   pgn 127250 prio 2 src 5 dst 255: "
                        r"Vessel Heading: .*heading 23\.6", out, re.M), out)
        check("N183  $GPRMC,1,2,3*" in out and "BST   id 0x40 len 1: 22" in out, out)
        _, _, err = run("log-dump", path, "--decode", "--format", "candump", expect=2)
        check("--decode goes with the text and json formats" in err, err)

        with open(path, "wb") as f:
            f.write(b"just some bytes")
        status, _, err = run("log-dump", path, expect=1)
        check("not a traffic log" in err, err)
        status, _, err = run("log-dump", os.path.join(tmp, "missing.ebl"), expect=1)
        check("missing.ebl: cannot be read" in err, err)


HEADING = bytes.fromhex("2E8C5CFF7FA9FFFC")  # sid 46, heading 2.3692 rad, variation -0.0087


# A proprietary PGN of the fast-packet range, which the table does not know:
# reassembled by the standard's rule, shown as its bytes.
PROPRIETARY_FAST = 130820
LONG_DATA = bytes(range(0x30, 0x30 + 43))


def decoded_records(out):
    """The n2k records of decode --json output, and its summary."""
    objects = json_lines(out)
    check(objects and objects[-1]["kind"] == "summary", f"the summary comes last:\n{out}")
    return [o for o in objects if o["kind"] == "n2k"], objects[-1]


def case_decode():
    t0 = 1714564800
    frames = can_frames(PROPRIETARY_FAST, 3, 0x11, LONG_DATA, sequence=5)
    check(len(frames) == 7, frames)
    lines = [candump_line(t0, "can0", can_frames(127250, 2, 5, HEADING)[0])]
    # The fast packet's frames with a heading from another sender between them.
    lines += [candump_line(t0 + 0.1, "can0", f) for f in frames[:3]]
    lines += [candump_line(t0 + 0.1, "can0", can_frames(127250, 2, 6, HEADING)[0])]
    lines += [candump_line(t0 + 0.1, "can0", f) for f in frames[3:]]
    lines += ["this is no frame", "",
              # A proprietary single-frame PGN the table lacks.
              candump_line(t0 + 0.2, "can0", can_frames(65305, 7, 9, b"\x01\x02")[0])]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bus.log")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")

        _, out, err = run("decode", path, "--json", expect=0)
        records, summary = decoded_records(out)
        check([(r["pgn"], r["source"]) for r in records] ==
              [(127250, 5), (127250, 6), (PROPRIETARY_FAST, 0x11), (65305, 9)], records)
        check(without(summary, "file") == {"kind": "summary", "frames": 10, "messages": 4,
                                           "notFrames": 1, "outOfOrder": 0}, summary)
        check(f"{path}:10: not an NMEA 2000 CAN frame: this is no frame" in err, err)
        heading, _, long_one, unknown = records
        check(heading["time"] == "2024-05-01T12:00:00.000Z" and heading["priority"] == 2
              and heading["destination"] == 255 and heading["data"] == HEADING.hex().upper()
              and "gatewayTime" not in heading, heading)
        check(heading["name"] == "Vessel Heading" and heading["fields"]["sid"] == 46
              and abs(heading["fields"]["heading"] - 2.3692) < 1e-9
              and heading["fields"]["deviation"] is None, heading)
        check(long_one["length"] == 43 and long_one["data"] == LONG_DATA.hex().upper()
              and long_one["time"] == "2024-05-01T12:00:00.100Z", long_one)
        check(unknown["name"] is None and unknown["fields"] is None
              and unknown["data"] == "0102", unknown)

        _, text, _ = run("decode", path, expect=0)
        check(re.search(r"^2024-05-01T12:00:00\.000Z  N2K   pgn 127250 prio 2 src 5 dst 255: "
                        r"Vessel Heading: .*heading 135\.7", text, re.M), text)
        check(re.search(r"  N2K   pgn 65305 prio 7 src 9 dst 255 len 2: 01 02$", text, re.M),
              text)
        check(text.splitlines()[-1] == f"{path}: 10 CAN frames, 4 NMEA 2000 messages, 1 lines "
              "that are no frame, 0 fast-packet frames out of order", text)

        # From standard input, and filtered.
        with open(path) as f:
            piped = subprocess.run([ARGS.vcomms, "decode", "-", "--json", "--pgn",
                                    str(PROPRIETARY_FAST)],
                                   stdin=f, capture_output=True, text=True, timeout=60)
        got, summary = decoded_records(piped.stdout)
        check(piped.returncode == 0 and got == [long_one]
              and summary["file"] == "standard input", piped.stdout + piped.stderr)

        # What can-utils writes: log2long's screen form, and asc2log's log
        # read back from log2asc (stamped with today's date, and marked R).
        frame_lines = [l for l in lines if l.startswith("(")]
        long_form = subprocess.run(["log2long"], input="\n".join(frame_lines) + "\n",
                                   capture_output=True, text=True, check=True).stdout
        check(re.search(r"^\(\d+\.\d{6}\)  can0  09F11205   \[8\]  2E 8C 5C", long_form, re.M),
              long_form)
        converted = os.path.join(tmp, "long.txt")
        with open(converted, "w") as f:
            f.write(long_form)
        _, out, _ = run("decode", converted, "--json", expect=0)
        check(decoded_records(out)[0] == records, f"log2long's form:\n{long_form}\n{out}")
        asc = os.path.join(tmp, "bus.asc")
        with open(path, "w") as f:
            f.write("\n".join(frame_lines) + "\n")
        with open(asc, "w") as f:
            subprocess.run(["log2asc", "-I", path, "can0"], stdout=f, check=True)
        back = subprocess.run(["asc2log", "-I", asc], capture_output=True, text=True,
                              check=True).stdout
        converted = os.path.join(tmp, "back.log")
        with open(converted, "w") as f:
            f.write(back)
        _, out, _ = run("decode", converted, "--json", expect=0)
        check([without(r, "time") for r in decoded_records(out)[0]] ==
              [without(r, "time") for r in records], f"asc2log's log:\n{back}\n{out}")

        # A fast packet that lost a frame is dropped and counted.
        with open(path, "w") as f:
            f.write("\n".join(candump_line(t0, "can0", fr) for fr in frames[:2] + frames[3:]))
        _, out, _ = run("decode", path, "--json", expect=0)
        records, summary = decoded_records(out)
        check(records == [] and summary["outOfOrder"] >= 1, out)

        with open(path, "w") as f:
            f.write("no\nframes\n")
        _, _, err = run("decode", path, expect=1)
        check("not a candump log (no CAN frames in it)" in err, err)
        _, _, err = run("decode", os.path.join(tmp, "missing.log"), expect=1)
        check("missing.log: cannot be read" in err, err)


def case_log_candump_decode():
    # log-dump's candump form, fast packets split by the tool, decodes to
    # the fields log-dump itself shows.
    traffic = (log_timestamp(1714564800) + LOG_HEADER +
               log_escape(bst_frame(n2k_received(PROPRIETARY_FAST, 3, 0x11, 255, 1,
                                                 LONG_DATA))) +
               log_escape(bst_frame(n2k_received(127250, 2, 5, 255, 2, HEADING))))
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "link.rx.ebl")
        with open(path, "wb") as f:
            f.write(traffic)
        _, dump, _ = run("log-dump", path, "--format", "candump", expect=0)
        check(len(dump.splitlines()) == 8, dump)
        candump = os.path.join(tmp, "link.log")
        with open(candump, "w") as f:
            f.write(dump)
        _, out, _ = run("log-dump", path, "--decode", "--json", expect=0)
        logged = [o for o in json_lines(out) if o["kind"] == "n2k"]
        _, out, _ = run("decode", candump, "--json", expect=0)
        check([without(r, "gatewayTime") for r in logged] == decoded_records(out)[0],
              f"{logged}\n{out}")


def case_pgns():
    _, out, _ = run("pgns", expect=0)
    rows = re.findall(r"^(\d+) +(single frame|fast packet) +(\S.*)$", out, re.M)
    _, listing, _ = run("pgns", "--json", expect=0)
    table = json.loads(listing)["pgns"]
    check([(int(p), t, n) for p, t, n in rows] ==
          [(p["pgn"], "fast packet" if p["transport"] == "fastPacket" else "single frame",
            p["name"]) for p in table], out)
    check(("127250", "single frame", "Vessel Heading") in rows, out)

    _, out, _ = run("pgns", "127250", expect=0)
    check(out.startswith("127250  Vessel Heading (vesselHeading), single frame, 8 bytes\n"), out)
    check(re.search(r"^  8 +16 +heading +rad +0\.0001 +number$", out, re.M)
          and re.search(r"^  reference: 0 True, 1 Magnetic", out, re.M), out)
    _, out, _ = run("pgns", "0x1F112", "--json", expect=0)
    heading = json.loads(out)
    check(heading == next(p for p in table if p["pgn"] == 127250), heading)
    fields = {f["id"]: f for f in heading["fields"]}
    check(fields["heading"]["unit"] == "rad" and fields["heading"]["bitOffset"] == 8
          and fields["variation"]["signed"] and fields["reference"]["values"]["1"] == "Magnetic",
          fields)

    _, _, err = run("pgns", "130817", expect=1)
    check("PGN 130817 is not in the table" in err, err)
    _, _, err = run("pgns", "nine", expect=2)
    check("PGN 'nine' is not a number" in err, err)


# --- cases that talk to the gateway simulator ------------------------------

class Simulator:
    """corvane-gatewaysim with a link at `link`; collects what it prints."""

    def __init__(self, link, rate=1.0, scenario=None):
        self.link = link
        self.lines = []
        extra = ["--scenario", scenario] if scenario else []
        self.proc = subprocess.Popen([ARGS.sim, "--link", link, "--rate", str(rate), *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.device = self.proc.stdout.readline().strip()
        check(self.device and os.path.exists(link), f"the simulator did not start: "
              f"{self.device!r} {self.proc.stderr.read() if self.proc.poll() is not None else ''}")
        import threading
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=20)
        self.reader.join(timeout=5)

    def wait_for(self, predicate, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if any(predicate(line) for line in list(self.lines)):
                return True
            time.sleep(0.05)
        return False

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def sim_link(tmp, name="ttyGW0"):
    return os.path.join(tmp, name)


def background(*argv):
    return subprocess.Popen([ARGS.vcomms, *argv], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def wait_held(holder, link, seconds=10):
    """Waits until `holder`, a vcomms started in the background, shows the
    device in use; fails at once, with what it printed, if it ends first."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if holder.poll() is not None:
            out, err = holder.communicate()
            raise Failure(f"the holder of {link} ended with {holder.returncode} before the "
                          f"device showed as in use\nstdout:\n{out}\nstderr:\n{err}")
        _, out, _ = run("ports", "--include", link, "--json")
        ports = json.loads(out)["ports"]
        if any(p["device"] == link and p["status"].startswith("in use") for p in ports):
            return
        time.sleep(0.1)
    holder.kill()
    out, err = holder.communicate()
    raise Failure(f"{link} never showed as in use\nholder's stdout:\n{out}\n"
                  f"holder's stderr:\n{err}")


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def case_info():
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp)) as sim:
        _, out, _ = run("info", sim.link, expect=0)
        for heading in ("Hardware information (ddHardwareInfo", "NMEA 2000 product information",
                        "Operating mode", "CAN configuration", "Receive PGN enable list",
                        "Transmit PGN enable list"):
            check(heading in out, f"info shows {heading}:\n{out}")
        check(re.search(r"manufactured: +\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", out), out)
        _, out, _ = run("info", sim.link, "--json", "--all", expect=0)
        report = json.loads(out)
        check(report["unanswered"] == [], report)
        check(report["productInfo"]["modelId"], report["productInfo"])
        check(report["hardwareInfo"]["reply"]["name"] == "ddHardwareInfo", report["hardwareInfo"])
        check(report["rxPgnList"]["count"] == len(report["rxPgnList"]["entries"]), report)
        check(re.fullmatch(r"\d\d:\d\d:\d\d", report["hardwareInfo"]["upTime"]), report)


def case_monitor():
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=4) as sim:
        _, out, err = run("monitor", sim.link, "--json", "--seconds", "2.5", expect=0)
        lines = json_lines(out)
        kinds = {o["kind"] for o in lines}
        check(kinds == {"n2k", "n183", "bst"}, kinds)
        summary = json.loads(err.splitlines()[-1])  # the summary goes to standard error
        check(summary["kind"] == "summary" and summary["n2k"] > 0 and summary["n183"] > 0,
              summary)
        check(summary["rxLoadingPeak"] > 0, summary)
        check(summary["rxLoadingPercent"] == summary["rxLoading"] / 1000, summary)
        # The library's counters: every NMEA 0183 sentence counted was shown,
        # and nothing was dropped on a clean line.
        stats = summary["statistics"]
        check(stats["bstFrames"] >= summary["n2k"] and stats["n183Sentences"] == summary["n183"],
              stats)
        check(all(v == 0 for k, v in stats.items()
                  if k.endswith(("BadChecksum", "BadCharacter", "TooLong", "Malformed",
                                 "Overwritten", "Failed", "Failures"))), stats)
        check(any(o.get("pgn") == 127250 for o in lines), "no heading (127250) seen")
        check(all(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", o["time"])
                  for o in lines if "time" in o), "time stamps are ISO 8601 UTC")

        _, out, err = run("monitor", sim.link, "--pgn", "127250", "--count", "3", expect=0)
        shown = out.splitlines()
        check(len(shown) == 3 and all(" N2K   pgn 127250 " in l for l in shown), out)
        check(re.search(r"^received \d+ NMEA 2000 messages.*; shown 3$", err, re.M), err)
        _, out, _ = run("monitor", sim.link, "--n183", "--count", "2", expect=0)
        shown = out.splitlines()
        check(len(shown) == 2 and all(re.search(r" N183  [$!]", l) for l in shown), out)

        # --decode: the fields in JSON are those decode gives for the same
        # bytes as CAN frames; the text shows them for people.
        _, out, _ = run("monitor", sim.link, "--decode", "--n2k", "--json", "--count", "40",
                        expect=0)
        live = json_lines(out)
        check(all("fields" in o and "name" in o for o in live), out)
        check(any(o["pgn"] == 127250 and 0 <= o["fields"]["heading"] < 6.3 for o in live), out)
        again = subprocess.run([ARGS.vcomms, "decode", "-", "--json"],
                               input=record_frames(live), capture_output=True, text=True,
                               timeout=60)
        check([(o["pgn"], o["name"], o["fields"]) for o in live] ==
              [(o["pgn"], o["name"], o["fields"]) for o in decoded_records(again.stdout)[0]],
              f"{out}\n{again.stdout}{again.stderr}")
        _, out, _ = run("monitor", sim.link, "--decode", "--pgn", "127250", "--count", "2",
                        expect=0)
        check(all(re.fullmatch(r"\S+  N2K   pgn 127250 prio \d src \d+ dst 255: "
                               r"Vessel Heading: .*heading \d+\.\d.*", l)
                  for l in out.splitlines()) and len(out.splitlines()) == 2, out)
        _, _, err = run("monitor", sim.link, "--decode", "--raw", expect=2)
        check("--decode goes with the text and json formats" in err, err)

        base = os.path.join(tmp, "traffic")
        _, _, err = run("monitor", sim.link, "--log", base, "--seconds", "2", expect=0)
        check(f"logging to {base}.rx.ebl" in err, err)
        _, out, _ = run("log-dump", base + ".rx.ebl", expect=0)
        check(re.search(r"Z  N2K   pgn 127250 ", out), f"the receive log holds traffic:\n{out}")
        check(os.path.exists(base + ".tx.ebl"), "the transmit log exists")


def case_stats():
    # The counters once a second, growing with the traffic, and once more at
    # the end; as text, the dropped line names only what occurred.
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=4) as sim:
        _, out, _ = run("stats", sim.link, "--json", "--seconds", "2.5", expect=0)
        lines = json_lines(out)
        check(len(lines) == 3 and [o["kind"] for o in lines] == ["statistics"] * 3, out)
        received = [o["statistics"]["bytesReceived"] for o in lines]
        check(0 < received[0] < received[1] <= received[2], received)
        at = [o["seconds"] for o in lines]
        check(0.9 <= at[0] <= 1.3 and 1.9 <= at[1] <= 2.3 and 2.4 <= at[2] <= 3.0, at)
        # Each line's rates are over the time since the line before; the
        # loading is given as the library counts it and as a percentage.
        for before, line in zip([None] + lines, lines):
            seconds = line["seconds"] - (before["seconds"] if before else 0)
            grown = line["statistics"]["bytesReceived"] - (
                before["statistics"]["bytesReceived"] if before else 0)
            check(abs(line["rates"]["bytesReceived"] - grown / seconds) <= 1 + grown / seconds
                  * 0.02 and line["rates"]["bstFrames"] > 0, line)
            check(line["rxLoadingPercent"] == line["rxLoading"] / 1000, line)
        check(lines[-1]["rxLoading"] > 0, lines[-1])  # measured over the last second
        _, out, _ = run("stats", sim.link, "--seconds", "1.2", expect=0)
        check(re.search(r"^link: \d+ bytes received \(\d+ BST frames, \d+ NMEA 0183 sentences\)",
                        out, re.M), out)
        check("dropped or failed: nothing" in out, out)
        check(re.search(r"^rates: [1-9]\d* bytes/s in \(\d+\.\d{3} % of the line\), \d+ bytes/s "
                        r"out \(\d+\.\d{3} %\); [1-9]\d* BST frames/s, \d+ NMEA 0183 "
                        r"sentences/s$", out, re.M), out)

        # Traffic-log bytes that the file does not take (a file size limit
        # stands in for a full disk) are named, not silently lost.
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, resource.RLIM_INFINITY))
        base = os.path.join(tmp, "full")
        proc = subprocess.run([ARGS.vcomms, "stats", sim.link, "--seconds", "3", "--log", base],
                              capture_output=True, text=True, timeout=60, preexec_fn=small_files)
        check(proc.returncode == 0, proc.stderr)
        final = proc.stdout.split("-- ")[-1]
        check(re.search(r"dropped or failed: \d+ traffic-log bytes not written$", final, re.M),
              final)
        check(os.path.getsize(base + ".rx.ebl") == 100, os.path.getsize(base + ".rx.ebl"))
    run("stats", "/dev/no-such-gateway", expect=1)


def case_send():
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=0) as sim:
        _, out, err = run("send", sim.link, "--n2k", "127250,2,255,0102FF", "--n183",
                          "$PCVTS,1*00", "--bst", "0x55,AABB", expect=0)
        # The tool read the gateway's transmit list, and says the gateway
        # will drop 127250 and how to let it through.
        check(f"vcomms: {sim.link}: the gateway will not put PGN 127250 on the network: it is "
              f"not in its transmit PGN list (vcomms set {sim.link} --tx-pgn 127250=on "
              "--activate-lists adds it)" in err, err)
        check(re.search(r"^sent \S+Z  N2K   pgn 127250 prio 2 src 0 dst 255 len 3: 01 02 FF$",
                        out, re.M), out)
        _, out, _ = run("send", sim.link, "--json", "--n183", "$PCVTS,2", expect=0)
        check(json.loads(out) | {"time": None} == {"time": None, "kind": "n183",
                                                   "sentence": "$PCVTS,2", "sent": True}, out)
        hexes = lambda l: re.sub(r"[^0-9A-F]", "", l.upper())
        # 127250 is not in the factory transmit list: the gateway takes it
        # but does not put it on the network.
        check(sim.wait_for(lambda l: l == "NMEA 2000 PGN 127250 to 255 not sent (not in the "
                                          "transmit PGN list): 01 02 FF"),
              "the simulator got the NMEA 2000 message:\n" + "\n".join(sim.lines))
        check(sim.wait_for(lambda l: l.startswith("frame") and hexes(l).endswith("5502AABB")),
              "the simulator got the BST message:\n" + "\n".join(sim.lines))
        check(sim.wait_for(lambda l: "sentence $PCVTS,1*" in l),
              "the simulator got the sentence:\n" + "\n".join(sim.lines))
        # The cansend form: priority 6, PGN 59904 to 0x23 (in the factory list).
        _, out, err = run("send", sim.link, "--n2k", "18EA2310#00EE00", expect=0)
        check("N2K   pgn 59904 prio 6 src 0 dst 35 len 3: 00 EE 00" in out, out)
        check("transmit PGN list" not in err, err)
        _, out, _ = run("send", sim.link, "--json", "--n2k", "130306,2,255,00", expect=0)
        check("--tx-pgn 130306=on" in json.loads(out).get("note", ""), out)
        check(sim.wait_for(lambda l: l == "NMEA 2000 PGN 59904 to 35: 00 EE 00"),
              "the simulator sent the cansend-form message:\n" + "\n".join(sim.lines))
        for arg, message in [
                ("127250,9,255,00", "priority '9' out of range (0 to 7)"),
                ("127250,2,256,00", "destination '256' out of range (0 to 255)"),
                ("127250,2,5,00", "destination 5: PGN 127250 is broadcast (PDU2), its "
                                  "destination is 255"),
                ("59905,2,5,00", "PGN 59905 is addressed (PDU1) and must end in a zero byte "
                                 "(59904)"),
                ("262144,2,255,00", "PGN 262144 is out of range (0 to 262143)"),
                ("127250,2,255,0G", "data '0G': 0 to 224 bytes in hexadecimal"),
                ("127250,2", "--n2k needs PGN,PRIORITY,DESTINATION,HEX or IIIIIIII#HEX"),
                ("39F11205#00", "more than 29 bits"),
                ("09F11205#000102030405060708", "0 to 8 bytes in hexadecimal")]:
            _, _, err = run("send", sim.link, "--n2k", arg, expect=2)
            check(message in err.splitlines()[0], f"{arg}: {err}")
        for arg, message in [
                ("A1,00", "--bst needs ID,HEX: the id from 0 to 255, in decimal or as 0x.. "
                          "(0xA1), and the data in hexadecimal; not A1,00"),
                ("0xA1," + "00" * 237, "--bst: at most 236 data bytes")]:
            _, _, err = run("send", sim.link, "--bst", arg, expect=2)
            check(message in err.splitlines()[0], f"{arg}: {err}")


def case_set():
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=0) as sim:
        info = lambda: json.loads(run("info", sim.link, "--json", "--all", expect=0)[1])
        # Each setting, confirmed by set, then seen by info as a separate
        # reader: the arguments, the readable confirmation, and what info shows.
        cases = [
            (["--operating-mode", "0x0002"], "operating-mode 0x0002: confirmed",
             lambda r: r["operatingMode"]["mode"] == "0x0002"),
            (["--can-config", "7,0,2"], "can-config 07 00 02: confirmed",
             lambda r: r["canConfig"]["settings"] == "07 00 02"),
            (["--port-baud-codes", "3,3,7"], "port-baud-codes 3,3,7 (", 
             lambda r: [p["codeA"] for p in r["portBaudCodes"]["ports"]] == [3, 3, 7]),
            (["--hardware-baud-codes", "2,7"], "hardware-baud-codes 2,7 (",
             lambda r: [p["codeA"] for p in r["hardwareBaudCodes"]["ports"]] == [2, 7]),
            (["--port-p-codes", "1,0,2"], "port-p-codes 1,0,2: confirmed",
             lambda r: r["portPCodes"]["data"] == "03 01 00 02"),
            (["--port-dup-delete", "0,0,1"], "port-dup-delete 0,0,1: confirmed",
             lambda r: r["portDupDelete"]["data"] == "03 00 00 01"),
            (["--total-time", "4711"], "total-time 4711: confirmed",
             lambda r: r["totalTime"]["totalTime"] == 4711),
            (["--can-info1", "Chart table"], 'can-info1 "Chart table": confirmed',
             lambda r: r["canInfo1"]["text"] == "Chart table"),
            (["--can-info3", "x" * 38], 'can-info3 "' + "x" * 38 + '": confirmed',
             lambda r: r["canInfo3"]["text"] == "x" * 38),
            (["--rx-pgn", "130306=off", "--tx-pgn", "127250=on"],
             "rx-pgn 130306 off: confirmed",
             lambda r: 130306 not in [e["pgn"] for e in r["rxPgnList"]["entries"]]
             and 127250 in [e["pgn"] for e in r["txPgnList"]["entries"]]),
            (["--activate-lists"], "activate-lists (the PGN lists take effect): confirmed",
             lambda r: r["pgnListParams"]["param7"] == 1),
            (["--clear-rx-list"], "clear-rx-list: confirmed",
             lambda r: r["rxPgnList"]["count"] == 0),
            (["--default-lists", "rx"], "default-lists rx: confirmed (the gateway acknowledged",
             lambda r: 130306 in [e["pgn"] for e in r["rxPgnList"]["entries"]]),
            (["--commit", "--reinit"], "commit (settings stored in the gateway's EEPROM): "
                                       "confirmed", lambda r: True),
        ]
        for argv, confirmation, holds in cases:
            _, out, _ = run("set", sim.link, *argv, expect=0)
            check(confirmation in out, f"set {argv}:\n{out}")
            check(holds(info()), f"info after set {argv}")

        # The transmit list decides what the gateway sends on the network.
        _, out, _ = run("send", sim.link, "--n2k", "127250,2,255,0A0B", expect=0)
        check(sim.wait_for(lambda l: l == "NMEA 2000 PGN 127250 to 255: 0A 0B"),
              "127250, now in the transmit list, is sent:\n" + "\n".join(sim.lines))
        run("set", sim.link, "--tx-pgn", "127250=off", expect=0)
        run("send", sim.link, "--n2k", "127250,2,255,0C0D", expect=0)
        check(sim.wait_for(lambda l: l == "NMEA 2000 PGN 127250 to 255 not sent (not in the "
                                          "transmit PGN list): 0C 0D"),
              "127250, taken off the list, is not sent:\n" + "\n".join(sim.lines))

        _, out, _ = run("set", sim.link, "--rx-pgn", "130306=on", "--json", expect=0)
        result = json.loads(out.splitlines()[0])
        check(result == {"setting": "rx-pgn", "pgn": 130306, "enabled": True, "confirmed": True},
              result)
        for argv, message in [(["--rx-pgn", "130306=maybe"], "--rx-pgn needs PGN=on or PGN=off"),
                              (["--tx-pgn", "59905=on"], "--tx-pgn: PGN 59905 is addressed"),
                              (["--can-config", "1,2"], "--can-config needs three bytes"),
                              (["--default-lists", "all"], "--default-lists takes rx, tx or both"),
                              # A text longer than the gateway's field is refused, not cut.
                              (["--can-info1", "y" * 80], "--can-info1: the gateway's field "
                               "holds at most 70 characters, this text has 80"),
                              (["--can-info3", "y" * 50], "--can-info3: the gateway's field "
                               "holds at most 38 characters, this text has 50"),
                              ([], "nothing to set")]:
            _, _, err = run("set", sim.link, *argv, expect=2)
            check(message in err, f"{argv}: {err}")
        check(info()["canInfo3"]["text"] == "x" * 38, "a refused text changes nothing")


def case_formats():
    """The formats other programs read, read by those programs."""
    gpsdecode, log2asc, canplayer = (shutil.which(p) for p in ("gpsdecode", "log2asc",
                                                               "canplayer"))
    check(gpsdecode and log2asc and canplayer, "gpsdecode (gpsd-clients) and log2asc and "
          "canplayer (can-utils) are installed (scripts/deps)")
    with tempfile.TemporaryDirectory() as tmp:
        # GNSS position data (43 bytes, fast-packet) and a heading (8 bytes).
        scenario = os.path.join(tmp, "scenario.txt")
        with open(scenario, "w") as f:
            f.write("n2k 129029 3 0x11 255 100 " + " ".join(f"{i:02X}" for i in range(43)) +
                    "\nn2k 127250 2 0x05 255 100 00 5C 5D FF 7F 21 FF FC\n"
                    "nmea 100 $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W\n"
                    "nmea 100 $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\n")
        link = sim_link(tmp)
        sim = subprocess.Popen([ARGS.sim, "--link", link, "--scenario", scenario, "--quiet"],
                               stdout=subprocess.PIPE, text=True)
        try:
            check(sim.stdout.readline().strip(), "the simulator names its device")

            # vcomms monitor DEVICE --raw | gpsdecode -v: gpsdecode echoes every
            # NMEA 0183 packet it accepted, so its output is ours exactly.
            vc = subprocess.Popen([ARGS.vcomms, "monitor", link, "--raw", "--count", "6"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            gd = subprocess.run([gpsdecode, "-v"], stdin=vc.stdout, capture_output=True,
                                timeout=60)
            vc.stdout.close()
            err = vc.stderr.read().decode()
            check(vc.wait(timeout=30) == 0 and gd.returncode == 0, f"{err}{gd.stderr}")
            raw = subprocess.run([ARGS.vcomms, "monitor", link, "--raw", "--count", "4"],
                                 capture_output=True, timeout=60, check=True).stdout
            check(re.fullmatch(rb"(\$GP(RMC|GGA),[^\r\n]*\*[0-9A-F]{2}\r\n){4}", raw),
                  f"--raw writes bare sentences with CR LF: {raw!r}")
            decoded = gd.stdout.decode().splitlines()
            check(len(decoded) == 6 and all(re.fullmatch(r"\$GP(RMC|GGA),.*\*[0-9A-F]{2}", l)
                                             for l in decoded),
                  f"gpsdecode accepted every sentence:\n{gd.stdout!r}\n{gd.stderr!r}")
            check("received " in err and "shown 6" in err, f"the summary is on stderr: {err}")

            # --format candump: log2asc converts it, canplayer replays it.
            dump = os.path.join(tmp, "n2k.log")
            with open(dump, "w") as f:
                subprocess.run([ARGS.vcomms, "monitor", link, "--format", "candump", "--n2k",
                                "--can-name", "n2k0", "--count", "4"], stdout=f, check=True,
                               timeout=60)
            with open(dump) as f:
                lines = f.read().splitlines()
            frame = re.compile(r"\(\d+\.\d{6}\) n2k0 ([0-9A-F]{8})#([0-9A-F]*)")
            check(all(frame.fullmatch(l) for l in lines), "\n".join(lines))
            gnss = [frame.fullmatch(l).group(2) for l in lines
                    if frame.fullmatch(l).group(1) == "0DF80511"]
            # 43 bytes: 6 in the first frame, 7 in each of six more.
            check(len(gnss) >= 7, f"the fast-packet frames of 129029:\n{lines}")
            first = gnss.index(next(g for g in gnss if int(g[:2], 16) & 0x1F == 0))
            packet = gnss[first:first + 7]
            check([int(g[:2], 16) & 0x1F for g in packet] == [0, 1, 2, 3, 4, 5, 6]
                  and len({int(g[:2], 16) >> 5 for g in packet}) == 1, packet)
            data = bytes.fromhex(packet[0][4:] + "".join(g[2:] for g in packet[1:]))
            check(packet[0][2:4] == "2B" and data[:43] == bytes(range(43))
                  and data[43:] == b"\xff" * 5, f"frames carry the message: {packet}")

            asc = subprocess.run([log2asc, "-I", dump, "n2k0"], capture_output=True, text=True,
                                 timeout=60)
            rows = re.findall(r"^\s*\d+\.\d+ 1\s+([0-9A-F]+)x\s+Rx\s+d (\d) ((?:[0-9A-F]{2} ?)*)$",
                              asc.stdout, re.M)
            check(asc.returncode == 0 and len(rows) == len(lines),
                  f"log2asc read every frame:\n{asc.stdout}{asc.stderr}")
            check(("DF80511", "8", " ".join(packet[0][i:i + 2] for i in range(0, 16, 2)))
                  in [(i, n, d.strip()) for i, n, d in rows], asc.stdout)

            # No CAN interface can be made here (no PF_CAN, no vcan): the
            # shim takes canplayer's socket calls; canplayer parses each line
            # and prints the frame it sends.
            played = subprocess.run([canplayer, "-I", dump, "-v", "-t", "-g", "0", "vcan0=n2k0"],
                                    capture_output=True, text=True, timeout=60,
                                    env=dict(os.environ, LD_PRELOAD=ARGS.can_shim))
            sent = re.findall(r"^vcan0 \(n2k0\) ([0-9A-F]{8}) +\[(\d)\]  ((?:[0-9A-F]{2} ?)*)$",
                              played.stdout, re.M)
            check(played.returncode == 0 and
                  [(i, d.replace(" ", "")) for i, _, d in sent] ==
                  [frame.fullmatch(l).groups() for l in lines],
                  f"canplayer replayed every frame as written:\n{played.stdout}{played.stderr}")
        finally:
            sim.send_signal(signal.SIGTERM)
            sim.wait(timeout=20)


def case_output_closed():
    # When nobody reads its output any more the monitor ends with status 1,
    # names the cause, gives its summary and lets the device go: a reader
    # that goes away (| head, where SIGPIPE would end it silently; and under
    # daemons that ignore SIGPIPE), and a full disk.
    def reader_goes(monitor):
        check(monitor.stdout.readline(), "the monitor shows traffic")
        monitor.stdout.close()

    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=4) as sim:
        full = open("/dev/full", "w")
        for label, stdout, sigpipe, before, cause in [
                ("reader gone, SIGPIPE as a shell leaves it", subprocess.PIPE, signal.SIG_DFL,
                 reader_goes, "the reader has gone"),
                ("reader gone, SIGPIPE ignored", subprocess.PIPE, signal.SIG_IGN, reader_goes,
                 "the reader has gone"),
                ("full disk", full, signal.SIG_DFL, lambda monitor: None,
                 "no space left on the device")]:
            monitor = subprocess.Popen(
                [ARGS.vcomms, "monitor", sim.link], stdout=stdout, stderr=subprocess.PIPE,
                text=True, restore_signals=False,
                preexec_fn=lambda sigpipe=sigpipe: signal.signal(signal.SIGPIPE, sigpipe))
            try:
                before(monitor)
                started = time.time()
                status = monitor.wait(timeout=20)
                err = monitor.stderr.read()
            finally:
                if monitor.poll() is None:
                    monitor.kill()
            check(status == 1 and f"writing to standard output failed ({cause})" in err
                  and re.search(r"^received \d+ NMEA 2000 messages", err, re.M),
                  f"{label}: {status}: {err}")
            print(f"{label}: the monitor ended {time.time() - started:.2f} s after")
            run("info", sim.link, expect=0)  # the device is free again
        full.close()


def case_transmit_log():
    # A transmit log made by the library itself holds device commands, by
    # BST frame and over NMEA 2000; log-dump shows them as commands.
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=0) as sim:
        for argv, route, commands in [
                (["info", sim.link, "--all"], "BST frame", 15),
                (["set", sim.link, "--n2k-address", "35", "--operating-mode", "1"], "NMEA 2000", 2)]:
            base = os.path.join(tmp, argv[0])
            run(*argv, "--log", base, expect=0)
            _, out, _ = run("log-dump", base + ".tx.ebl", "--json", expect=0)
            lines = json_lines(out)
            summary = lines[-1]
            check(summary["direction"] == "tx" and summary["badFrames"] == 0
                  and summary["commands"] == commands, summary)
            shown = [o for o in lines if o["kind"] == "command"]
            check(all(o["route"] == route for o in shown)
                  and {"ddHardwareInfo" if route == "BST frame" else "ddOperatingMode"}
                  <= {o["name"] for o in shown}, shown)
        _, out, _ = run("log-dump", os.path.join(tmp, "set.tx.ebl"), expect=0)
        check(re.search(r"Z  CMD   0xA011 ddOperatingMode via NMEA 2000 to 35: 11 01 00$", out,
                        re.M), out)
        # Read as a receive log, the commands break the reply rules.
        _, out, _ = run("log-dump", os.path.join(tmp, "info.tx.ebl"), "--direction", "rx",
                        expect=0)
        check("15 bad frames" in out, out)


def case_ports():
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=0) as sim:
        _, out, _ = run("ports", "--include", sim.link, expect=0)
        rows = [l for l in out.splitlines() if sim.link in l]
        check(out.startswith("COM") and len(rows) == 1 and "available" in rows[0], out)
        holder = background("monitor", sim.link, "--seconds", "30")
        try:
            wait_held(holder, sim.link)
            ports = json.loads(run("ports", "--include", sim.link, "--json", expect=0)[1])["ports"]
            mine = [p for p in ports if p["device"] == sim.link]
            check(mine and mine[0]["status"] == f"in use (vcomms, pid {holder.pid})"
                  and mine[0]["byId"] == [], mine)
        finally:
            holder.send_signal(signal.SIGINT)
            holder.wait(timeout=20)


def case_failures():
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=0) as sim:
        missing = os.path.join(tmp, "no-such-device")
        _, _, err = run("info", missing, expect=1)
        check(err.strip() == f"vcomms: {missing}: not found; vcomms ports lists the serial "
              "devices of this machine", err)
        _, _, err = run("info", "/dev/null", expect=1)
        check(err.strip() == "vcomms: /dev/null: not a serial device: its line settings cannot "
              "be read; vcomms ports lists the serial devices of this machine", err)
        _, _, err = run("monitor", sim.link, "--baud", "0", expect=1)
        check(err.strip() == f"vcomms: {sim.link}: baud rate 0 refused", err)
        holder = background("monitor", sim.link, "--seconds", "30")
        try:
            wait_held(holder, sim.link)
            _, _, err = run("info", sim.link, expect=1)
            check(re.fullmatch(rf"vcomms: {re.escape(sim.link)}: held by another program "
                               rf"\(vcomms, pid {holder.pid}\)\n", err), err)
        finally:
            holder.send_signal(signal.SIGINT)
            holder.wait(timeout=20)
        # A program that opens the device without taking its lock (a terminal
        # program, cat): the library could open it too, and both would read.
        with open(os.path.realpath(sim.link), "rb") as device:
            plain = subprocess.Popen(["sleep", "30"], stdin=device)
        try:
            _, _, err = run("info", sim.link, expect=1)
            check(err == f"vcomms: {sim.link}: held by another program (sleep, pid {plain.pid}) "
                         "that has it open without taking its lock: it would take part of the "
                         "traffic; close it first\n", err)
        finally:
            plain.kill()
            plain.wait()
        run("info", sim.link, expect=0)
        if os.geteuid() == 0 and shutil.which("setpriv"):
            # A user outside the device's group: the advice names the group
            # only when joining it would let the user open the device.
            device = os.path.realpath(sim.link)
            udev = (f"vcomms: {device}: permission denied; no group a user could join may open "
                    "it (owned by group '{group}'): give it one with a udev rule, for example "
                    f'KERNEL=="{os.path.basename(device)}", GROUP="dialout", MODE="0660"')
            join = (f"vcomms: {device}: permission denied; join the group '{{group}}' that owns "
                    "the device (sudo usermod -aG {group} $USER")
            for group, mode, advice in [("tty", 0o620, udev),      # a pty: the group only writes
                                        ("dialout", 0o660, join),  # what a serial adapter has
                                        ("root", 0o660, udev)]:    # never advise joining root
                os.chown(device, -1, grp.getgrnam(group).gr_gid)
                os.chmod(device, mode)
                proc = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup",
                                       "--clear-groups", ARGS.vcomms, "info", device],
                                      capture_output=True, text=True, timeout=60)
                check(proc.returncode == 1 and
                      proc.stderr.startswith(advice.format(group=group)), proc.stderr)


def case_silent_gateway():
    # A device that never answers: every command times out and info names
    # each of them.
    master, slave = os.openpty()
    try:
        device = os.ttyname(slave)
        os.close(slave)
        _, out, err = run("info", device, expect=1)
        commands = ["VCommsCommand_GetHardwareInfo", "VCommsCommand_GetProductInfoN2K",
                    "VCommsCommand_GetOperatingMode", "VCommsCommand_GetCanConfig",
                    "VCommsCommand_GetRxPGNList", "VCommsCommand_GetTxPGNList"]
        check(err.strip() == f"vcomms: {device}: no reply to " + ", ".join(commands), err)
        check(out.count("no reply (timed out)") == len(commands), out)
        # The monitor says what to check when nothing arrives.
        _, out, err = run("monitor", device, "--count", "1", "--seconds", "5.8", expect=0)
        check(out == "" and f"vcomms: {device}: nothing received in 5 s; check the baud rate "
              "(--baud, now 115200, must be the gateway's), the cable" in err, err)
    finally:
        os.close(master)


def case_reconnect():
    with tempfile.TemporaryDirectory() as tmp:
        link = sim_link(tmp)
        first = Simulator(link, rate=4)
        monitor = background("monitor", link, "--json", "--reconnect", "--seconds", "30")
        try:
            time.sleep(2)
            first.stop()  # the device vanishes, and with it the link
            time.sleep(1)
            with Simulator(link, rate=4):
                deadline = time.time() + 15
                lines = []
                while time.time() < deadline:
                    line = monitor.stdout.readline()
                    if not line:
                        break
                    lines.append(json.loads(line))
                    events = [o.get("event") for o in lines if o["kind"] == "event"]
                    after = lines[[o.get("event") for o in lines].index("reconnected"):] \
                        if "reconnected" in events else []
                    if sum(1 for o in after if o["kind"] == "n2k") >= 3:
                        break
                monitor.send_signal(signal.SIGINT)
                out, err = monitor.communicate(timeout=20)
        finally:
            if monitor.poll() is None:
                monitor.kill()
            first.stop()
        lines += json_lines(out)
        events = [o["event"] for o in lines if o["kind"] == "event"]
        check(events[:3] == ["vanished", "waiting", "reconnected"], f"events {events}; {err}")
        check("device vanished" in err and "reconnected" in err, err)
        check(monitor.returncode == 0, f"exit {monitor.returncode}")
        summary = json.loads(err.splitlines()[-1])
        check(summary["kind"] == "summary" and summary["reconnects"] == 1, summary)

        # Without --reconnect, a vanishing device ends the monitor with an error.
        sim = Simulator(link, rate=4)
        monitor = background("monitor", link, "--seconds", "30")
        time.sleep(1.5)
        sim.stop()
        out, err = monitor.communicate(timeout=20)
        check(monitor.returncode == 1 and f"vcomms: {link}: device vanished" in err, err)


def case_demo():
    _, out, _ = run("demo", "--seconds", "2", expect=0)
    for text in ("CorvaneComms demo: simulated gateway on ", "Hardware information (ddHardwareInfo",
                 "Transmit PGN enable list", "Live traffic for 2 s", "N2K   pgn 127250 ",
                 ": Vessel Heading: sid ", ": Wind Data: ",
                 "-- 1 s: loading receive ", "loading: receive "):
        check(text in out, f"demo shows {text!r}:\n{out}")
    check(re.search(r"manufactured: +\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", out), out)
    _, out, _ = run("demo", "--seconds", "1", "--json", expect=0)
    lines = json_lines(out)
    check(lines[0]["kind"] == "configuration" and "modelId" in lines[0]["hardwareInfo"]
          and "timedOut" not in lines[0]["productInfo"], lines[0])
    check(lines[-1]["kind"] == "summary" and lines[-1]["n2k"] > 0, lines[-1])
    check(any(o.get("name") == "Vessel Heading" and "heading" in o["fields"] for o in lines),
          "the demo decodes NMEA 2000 messages")
    # The demo's simulator plays a boat under way: its instruments and AIS.
    names = {o.get("name") for o in lines}
    check({"Wind Data", "Water Depth", "Position, Rapid Update", "Battery Status"} <= names,
          f"the demo shows a boat's instruments: {sorted(n for n in names if n)}")


def process_stat(pid):
    """The fields of /proc/PID/stat after the command name, or None when gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    return text[text.rindex(")") + 2:].split()


def ended(pid):
    """True when process `pid` is gone or has ended (a zombie nobody reaped)."""
    stat = process_stat(pid)
    return stat is None or stat[0] == "Z"


def wait_ended(pid, seconds):
    deadline = time.time() + seconds
    while not ended(pid) and time.time() < deadline:
        time.sleep(0.05)
    return ended(pid)


def simulators_of(pid):
    """The corvane-gatewaysim processes that `pid` started."""
    found = []
    for entry in os.listdir("/proc"):
        stat = process_stat(entry) if entry.isdigit() else None
        if stat and int(stat[1]) == pid:
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() == "corvane-gateway":  # the name, cut to 15 characters
                    found.append(int(entry))
    return found


def case_demo_stop():
    # Ctrl+C and SIGTERM end the demo with its summary and stop the simulator;
    # a vcomms killed outright still takes the simulator with it.
    for how in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
        demo = background("demo", "--seconds", "60")
        lines = []
        import threading
        reader = threading.Thread(target=lambda: lines.extend(demo.stdout), daemon=True)
        reader.start()
        deadline = time.time() + 20
        while not any(line.startswith("-- 1 s: loading") for line in list(lines)):
            check(time.time() < deadline and demo.poll() is None,
                  f"{how.name}: no live traffic shown:\n{''.join(lines)}")
            time.sleep(0.05)
        sims = simulators_of(demo.pid)
        check(len(sims) == 1, f"{how.name}: simulators started by vcomms: {sims}")
        demo.send_signal(how)
        demo.wait(timeout=30)
        reader.join(timeout=5)
        out = "".join(lines)
        if how == signal.SIGKILL:
            check(wait_ended(sims[0], 10), "the simulator outlived a killed vcomms")
        else:
            check(demo.returncode == 0, f"{how.name}: exit {demo.returncode}\n{out}"
                  f"{demo.stderr.read()}")
            check("loading: receive " in out, f"{how.name}: no summary:\n{out}")
            check(ended(sims[0]), f"{how.name}: the simulator still runs after the demo")


def case_demo_failures():
    # Whatever goes wrong, the demo says what and leaves no simulator behind.
    with tempfile.TemporaryDirectory() as tmp:
        vcomms = os.path.join(tmp, "vcomms")
        shutil.copy(ARGS.vcomms, vcomms)
        env = dict(os.environ, PATH="/usr/bin:/bin")

        def demo():
            proc = subprocess.run([vcomms, "demo", "--seconds", "1"], capture_output=True,
                                  text=True, timeout=60, env=env)
            check(proc.returncode == 1, f"exit {proc.returncode}\n{proc.stdout}{proc.stderr}")
            return proc.stderr

        err = demo()
        check("corvane-gatewaysim is neither next to vcomms nor on PATH" in err, err)

        fake = os.path.join(tmp, "corvane-gatewaysim")
        pidfile = os.path.join(tmp, "sim.pid")
        scripts = [
            # Names a device that cannot be opened, and ignores SIGTERM.
            ("trap '' TERM\necho /nonexistent/ttyGW\nexec sleep 60", "/nonexistent/ttyGW"),
            ("exit 4", "the gateway simulator exited with status 4 before it named its device"),
            ("echo", "the gateway simulator named no device"),
        ]
        for script, message in scripts:
            with open(fake, "w") as f:
                f.write(f"#!/bin/sh\necho $$ >{pidfile}\n{script}\n")
            os.chmod(fake, 0o755)
            err = demo()
            check(message in err, f"{script!r}: {err}")
            with open(pidfile) as f:
                pid = int(f.read())
            check(ended(pid), f"{script!r}: the simulator still runs after the demo")


def case_example():
    with tempfile.TemporaryDirectory() as tmp, Simulator(sim_link(tmp), rate=4) as sim:
        proc = subprocess.run([ARGS.example, sim.link], capture_output=True, text=True,
                              timeout=60)
        check(proc.returncode == 0, f"exit {proc.returncode}: {proc.stdout}{proc.stderr}")
        check(re.search(r"^PGN \d+ from \d+, \d+ bytes$", proc.stdout, re.M), proc.stdout)
        check(re.search(r"^model .+, made \d{4}-\d\d-\d\d$", proc.stdout, re.M), proc.stdout)


def case_readme():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "README.md")) as f:
        readme = f.read()
    commands = re.findall(r"^    (\S.*)$", readme, re.M)
    check(commands[:2] == ["scripts/demo", "scripts/test"], f"first commands: {commands[:2]}")
    with open(os.path.join(root, "examples", "minimal.c")) as f:
        example = f.read()
    check("```c\n" + example + "```" in readme, "README shows examples/minimal.c as it is")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vcomms", required=True)
    parser.add_argument("--sim")
    parser.add_argument("--example")
    parser.add_argument("--can-shim")
    parser.add_argument("--cmake")
    parser.add_argument("--build-dir")
    parser.add_argument("case")
    ARGS = parser.parse_args()
    return run_case(globals(), ARGS.case)


def run_case(cases, case, precondition=None):
    """Runs the function case_<case> of `cases` (a module's globals): 0 when
    it passed, 1 with the reason when it failed, 2 when there is no such case.
    `precondition`, when given, is what is missing for the case, or None."""
    test = cases.get("case_" + case.replace("-", "_"))
    if test is None:
        print(f"no such case: {case}", file=sys.stderr)
        return 2
    missing = precondition() if precondition else None
    if missing:
        print(f"FAILED {case}: {missing}", file=sys.stderr)
        return 1
    try:
        test()
    except Failure as failure:
        print(f"FAILED {case}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
