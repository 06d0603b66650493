#!/usr/bin/env python3
"""Runs the vcomms tool as a process and checks its output and exit status.

Usage: vcomms_cli_test.py --vcomms PATH [--sim PATH] [--example PATH] CASE

Each CASE is one function below named case_<CASE>. The cases that need a
gateway start corvane-gatewaysim on a pty with a link at a temporary path.
"""
import argparse
import json
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time

ARGS = None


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


# --- cases that need no gateway -------------------------------------------

def case_usage():
    status, out, _ = run("--version", expect=0)
    check(re.fullmatch(r"vcomms \d+\.\d+\.\d+\n", out), f"version line: {out!r}")
    status, out, _ = run("--help", expect=0)
    for name in ("demo", "ports", "monitor", "info", "send", "set", "log-dump"):
        check(re.search(rf"^  {name} ", out, re.M), f"--help lists {name}:\n{out}")
        status, sub, _ = run(name, "--help", expect=0)
        check(sub.startswith(f"usage: vcomms {name}"), f"{name} --help:\n{sub}")
    status, _, err = run("monitor", expect=2)
    check("missing argument" in err and "--help" in err, f"usage error: {err!r}")
    status, _, err = run("frobnicate", expect=2)
    check("unknown command frobnicate" in err, err)
    status, _, err = run("monitor", "/dev/null", "--baud", "fast", expect=2)
    check("--baud needs a whole number" in err, err)


def case_linkage():
    # The tool must use the shared library's exports, not copies of its own
    # (corvane_core is linked into it for the platform layer and the codec).
    own = subprocess.run(["nm", "--defined-only", ARGS.vcomms], capture_output=True, text=True,
                         check=True).stdout
    copies = [line for line in own.splitlines() if re.search(r" [TtDdBb] VComms", line)]
    check(not copies, "vcomms defines exports of its own:\n" + "\n".join(copies))
    dynamic = subprocess.run(["readelf", "-d", ARGS.vcomms], capture_output=True, text=True,
                             check=True).stdout
    check("libcorvanecomms.so.1" in dynamic, "vcomms does not load libcorvanecomms.so.1")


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

        with open(path, "wb") as f:
            f.write(b"just some bytes")
        status, _, err = run("log-dump", path, expect=1)
        check("not a traffic log" in err, err)
        status, _, err = run("log-dump", os.path.join(tmp, "missing.ebl"), expect=1)
        check("missing.ebl: cannot be read" in err, err)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vcomms", required=True)
    parser.add_argument("--sim")
    parser.add_argument("--example")
    parser.add_argument("case")
    ARGS = parser.parse_args()
    test = globals().get("case_" + ARGS.case.replace("-", "_"))
    if test is None:
        print(f"no such case: {ARGS.case}", file=sys.stderr)
        return 2
    try:
        test()
    except Failure as failure:
        print(f"FAILED {ARGS.case}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {ARGS.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
