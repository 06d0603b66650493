#!/usr/bin/env python3
"""Compares our NMEA 2000 decoder with gpsd's, an independent one.

The gateway simulator sends NMEA 2000 traffic; `vcomms monitor --format
candump` writes it as CAN frames; gpsd reads the frames through its SocketCAN
driver (nmea2000://), which the preloaded CAN socket shim feeds from the
candump log; gpspipe gives gpsd's reports. Our decoder reads the same log
(`vcomms decode --json`).
Every report gpsd makes is held against our fields, within the resolution of
each field and of gpsd's own rounding:
  TPV  time, latitude, longitude, altitude, track, speed;
  SKY  DOPs and satellites;
  ATT  heading and depth;
  AIS  MMSI, position, course, speed, heading, names and texts.

Usage: gpsd_compare_test.py --vcomms PATH --sim PATH --shim PATH CASE

CASE fixture: the simulator sends messages built here by hand from their
layouts (every PGN gpsd decodes, several values each, not-available values
among them). CASE voyage: the simulator's own traffic of a boat under way.

How gpsd's driver reads the bus shapes the test: a device takes the frames
of one source address, and of one group of PGNs (GNSS, AIS or navigation),
the group of the first PGN of a group it hears; a frame from another source
makes gpsd add a device for it. So the log is split by source and group, and
each part goes to a device of its own (nmea2000://<part>), at most four to
one gpsd. gpsd answers every message of its groups with one report, in order
(GNSS: a TPV, or a SKY for the satellites; navigation: an ATT; AIS: an AIS
report), which lets each report be held against the message that caused it
and the ones before it.
"""
import argparse
import collections
import json
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
from datetime import datetime, timezone

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import vcomms_cli_test as cli  # noqa: E402  the case runner
from vcomms_cli_test import Failure, check  # noqa: E402

HOST = "127.0.0.1"
GPSD = shutil.which("gpsd") or "/usr/sbin/gpsd"  # sbin is not on every PATH
ARGS = None
DEG = 180 / math.pi
KNOTS = 3600 / 1852  # knots per m/s

# The PGNs gpsd reports on, by its groups, and the report each one gives.
GNSS = {126992: "TPV", 129025: "TPV", 129026: "TPV", 129029: "TPV", 129539: "TPV", 129540: "SKY"}
NAV = {127250: "ATT", 128267: "ATT"}
AIS = {p: "AIS" for p in (129038, 129039, 129040, 129793, 129794, 129798, 129802, 129809, 129810)}
GROUPS = {"gnss": GNSS, "nav": NAV, "ais": AIS}


# ---- Messages built by hand -------------------------------------------------


def rad(degrees):
    return round(math.radians(degrees) * 1e4)


def text(value, width):
    return value.encode("ascii").ljust(width, b"@")


def ais_position(message_id, mmsi, lon, lat, accuracy, raim, second):
    return struct.pack("<BIiiB", message_id, mmsi, round(lon * 1e7), round(lat * 1e7),
                       accuracy | raim << 1 | second << 2)


def ais_motion(cog, sog):
    return struct.pack("<HH", 0xFFFF if cog is None else rad(cog),
                       0xFFFF if sog is None else round(sog / 0.01))


def ais_radio(state, transceiver):
    bits = state | transceiver << 19
    return bits.to_bytes(3, "little")


def heading16(value):
    return struct.pack("<H", 0xFFFF if value is None else rad(value))


DAY = 20450  # 2025-12-28


def fixture():
    """(pgn, source, data) of the messages the simulator is to send."""
    gnss, nav, ais = 3, 12, 43
    out = []
    # GNSS: the fix mode first, so that gpsd shows positions from the start.
    for sid, (mode, hdop, vdop, tdop) in enumerate([(1, 95, 0x7FFF, 120), (2, 110, 150, 99)]):
        out.append((129539, gnss, struct.pack("<BBhhh", sid, mode << 3 | mode, hdop, vdop, tdop)))
    for sid, seconds in enumerate([45296.5, 86399.9999, 0.25]):
        out.append((126992, gnss, struct.pack("<BBHI", sid, 0xF0, DAY + sid, round(seconds * 1e4))))
    for lat, lon in [(50.7651234, -1.2951234), (-33.8567844, 151.2152967),
                     (0.0000001, -179.9999999)]:
        out.append((129025, gnss, struct.pack("<ii", round(lat * 1e7), round(lon * 1e7))))
    for sid, (cog, sog) in enumerate([(123.4, 3.21), (359.99, 0.0), (0.01, 25.5)]):
        out.append((129026, gnss,
                    struct.pack("<BBHHH", sid, 0xFC, rad(cog), round(sog / 0.01), 0xFFFF)))
    for sid, (seconds, lat, lon, alt, used, hdop, pdop) in enumerate(
            [(45300.1234, 50.76501234567, -1.29504567891, 12.345678, 8, 123, 210),
             (3600.0, -45.5, 170.25, -3.5, 11, 80, 140)]):
        out.append((129029, gnss, struct.pack(
            "<BHIqqqBBBhhiB", sid, DAY, round(seconds * 1e4), round(lat * 1e16), round(lon * 1e16),
            round(alt * 1e6), 0x10, 0xFC, used, hdop, pdop, 4711, 0)))
    sats = [(5, 30, 120, 42.5, 2), (12, 60, 250, 38.25, 5), (20, 10, 45, 20.0, 0),
            (29, -2, 359, 0.5, 1)]
    body = struct.pack("<BBB", 9, 0xFC, len(sats))
    for prn, elevation, azimuth, snr, status in sats:
        body += struct.pack("<BhHhiB", prn, rad(elevation), rad(azimuth), round(snr * 100),
                            0x7FFFFFFF, 0xF0 | status)
    out.append((129540, gnss, body))
    # Navigation: a magnetic heading with deviation and variation, true ones without.
    for sid, (heading, deviation, variation) in enumerate(
            [(135.7, None, None), (350.0, 1.5, -2.25), (0.5, None, 3.0)]):
        def signed(v):
            return 0x7FFF if v is None else rad(v)
        out.append((127250, nav, struct.pack("<BHhhB", sid, rad(heading), signed(deviation),
                                             signed(variation), 0xFC | (1 if deviation else 0))))
    for sid, (depth, offset) in enumerate([(23.45, 300), (0.5, -1500), (1234.56, 0x7FFF)]):
        out.append((128267, nav, struct.pack("<BIhB", sid, round(depth * 100), offset, 0xFF)))
    # AIS: class A (a known heading, and one not available).
    for message_id, mmsi, lon, lat, cog, sog, heading, status in [
            (1, 235001234, -1.3, 50.8, 87.6, 6.1, 89.0, 5),
            (3, 366123456, -122.4194155, 37.7749295, 359.9, 12.35, None, 0)]:
        out.append((129038, ais, ais_position(message_id, mmsi, lon, lat, 1, 0, 34) +
                    ais_motion(cog, sog) + ais_radio(0x1234, 1) + heading16(heading) +
                    struct.pack("<hB", 0, 0xF0 | status) + b"\xff\xff"))
    # Class B and class B extended.
    out.append((129039, ais, ais_position(18, 338123456, -1.31, 50.81, 0, 1, 12) +
                ais_motion(200.5, 2.5) + ais_radio(0, 0) + heading16(201) + b"\x00\x74\xff\xff"))
    out.append((129040, ais, ais_position(19, 338999888, 4.8999, 52.3702, 0, 0, 20) +
                ais_motion(10.2, 1.5) + b"\x00\x00" + bytes([37]) + heading16(11) + b"\x10" +
                struct.pack("<HHHH", 120, 40, 20, 80) + text("SEA BREEZE", 20) + b"\x00\x08\xff"))
    # UTC and date report of a base station.
    out.append((129793, ais, ais_position(4, 2320123, -0.9, 50.7, 1, 0, 0)[:14] +
                struct.pack("<I", round(43210.5 * 1e4)) + ais_radio(0, 0) +
                struct.pack("<H", DAY) + b"\x10\xff"))
    # Class A static and voyage related data.
    out.append((129794, ais, struct.pack("<BII", 5, 235001234, 9876543) + text("GBAB1", 7) +
                text("ENDEAVOUR", 20) + bytes([70]) +
                struct.pack("<HHHHHIH", 1500, 250, 100, 1200, DAY, round(15 * 3600 * 1e4), 85) +
                text("SOUTHAMPTON", 20) + bytes([0x04 | 1 << 2]) + b"\x00\xff"))
    # SAR aircraft.
    out.append((129798, ais, ais_position(9, 111232511, -2.1, 50.5, 1, 0, 40) +
                ais_motion(270.0, 51.44) + ais_radio(0, 0) + struct.pack("<QBB", 304800000, 0, 0)))
    # Safety related broadcast: gpsd reads the text as bytes from byte 6.
    out.append((129802, ais, struct.pack("<BIB", 14, 235001234, 0) + b"MOB ALERT TEST"))
    # Class B static data, part A and part B.
    out.append((129809, ais, struct.pack("<BI", 24, 338123456) + text("LITTLE WING", 20) + b"\x00"))
    out.append((129810, ais, struct.pack("<BIB", 24, 338123456, 37) + text("ABC1234", 7) +
                text("MB1234", 7) + struct.pack("<HHHHI", 95, 30, 15, 70, 0) + b"\x00\x00"))
    return out


def scenario_file(messages, path, interval_ms=200):
    with open(path, "w") as f:
        for pgn, source, data in messages:
            f.write(f"n2k {pgn} 3 {source} 255 {interval_ms} {data.hex(' ')}\n")


# ---- The simulator and the capture -------------------------------------------


def capture(tmp, seconds, scenario=None, rate=1):
    """The simulator's NMEA 2000 traffic as candump lines, by `vcomms monitor`."""
    link = os.path.join(tmp, "ttyGW0")
    argv = [ARGS.sim, "--link", link, "--quiet", "--rate", str(rate)]
    if scenario:
        argv += ["--scenario", scenario]
    sim = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        device = sim.stdout.readline().strip()
        if not (device and os.path.exists(link)):
            raise Failure(f"the simulator did not start: {sim.stderr.read()}")
        monitor = subprocess.run([ARGS.vcomms, "monitor", link, "--n2k", "--format", "candump",
                                  "--seconds", str(seconds)],
                                 capture_output=True, text=True, timeout=seconds + 30)
        check(monitor.returncode == 0, f"vcomms monitor failed: {monitor.stderr}")
    finally:
        sim.send_signal(signal.SIGTERM)
        sim.wait(timeout=20)
    lines = [line for line in monitor.stdout.splitlines() if line.strip()]
    check(lines, f"vcomms monitor captured nothing: {monitor.stderr}")
    return lines


def frame_header(line):
    """(source, pgn) of a candump line."""
    identifier = int(line.split()[2].split("#")[0], 16)
    pgn = (identifier >> 8) & 0x3FFFF
    if (pgn >> 8) & 0xFF < 240:
        pgn &= 0x3FF00
    return identifier & 0xFF, pgn


def part_of(source, pgn):
    for group, pgns in GROUPS.items():
        if pgn in pgns:
            return f"s{source}{group}"
    return None


def split(lines):
    """The frames gpsd reports on, by part (source and group), in order."""
    parts = collections.defaultdict(list)
    for line in lines:
        part = part_of(*frame_header(line))
        if part:
            parts[part].append(line)
    return parts


# ---- gpsd --------------------------------------------------------------------


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def gpsd_reports(tmp, parts, expected, quiet=5.0, limit=90):
    """gpsd's reports for each part, in the order it made them: read until
    each part has the `expected` count and a moment more has passed (so that
    reports beyond it are seen too), or until gpsd falls quiet."""
    reports = collections.defaultdict(list)
    names = sorted(parts)
    # gpsd gives up root before it opens its devices: the logs must be
    # readable to the user it becomes.
    os.chmod(tmp, 0o755)
    for batch in (names[i:i + 4] for i in range(0, len(names), 4)):
        for name in batch:
            with open(os.path.join(tmp, name + ".log"), "w") as f:
                f.write("\n".join(parts[name]) + "\n")
        port = free_port()
        env = dict(os.environ, LD_PRELOAD=ARGS.shim, CAN_SHIM_REPLAY=os.path.join(tmp, "%s.log"))
        argv = [GPSD, "-N", "-S", str(port), "-F", os.path.join(tmp, "gpsd.sock")]
        gpsd = subprocess.Popen(argv + [f"nmea2000://{name}" for name in batch], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines = []
        try:
            pipe = None
            for _ in range(100):  # until gpsd takes connections
                pipe = subprocess.Popen(["gpspipe", "-w", "-S", "-2", f"{HOST}:{port}"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                first = pipe.stdout.readline()
                if first:
                    lines.append(first)
                    break
                pipe.wait()
                time.sleep(0.1)
            if not lines:
                raise Failure(f"gpspipe cannot reach gpsd: {pipe.stderr.read()}")
            last = [time.time()]
            counts = collections.Counter()

            def read():
                for line in pipe.stdout:
                    lines.append(line)
                    counts[json.loads(line).get("device", "")] += 1
                    last[0] = time.time()
            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            deadline = time.time() + limit
            while time.time() < deadline:
                idle = time.time() - last[0]
                done = all(counts["nmea2000://" + name] >= expected.get(name, 0) for name in batch)
                if idle >= quiet or (done and idle >= 0.5):
                    break
                time.sleep(0.1)
            pipe.terminate()
            pipe.wait(timeout=10)
            reader.join(timeout=10)
        finally:
            gpsd.terminate()
            log = gpsd.communicate(timeout=20)[0]
        for line in lines:
            report = json.loads(line)
            device = report.get("device", "")
            if (report.get("class") in ("TPV", "SKY", "ATT", "AIS")
                    and device.startswith("nmea2000://")):
                reports[device[len("nmea2000://"):]].append(report)
        check(set(batch) <= set(reports) or not any(parts[n] for n in batch),
              f"gpsd reported nothing for some of {batch}: {sorted(reports)}; "
              f"gpsd said: {log[-2000:]}")
    return reports


# ---- Our decoder -------------------------------------------------------------


def our_messages(tmp, lines):
    """Our decoder's messages of the capture, by part, in order."""
    path = os.path.join(tmp, "capture.log")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    run = subprocess.run([ARGS.vcomms, "decode", path, "--json"], capture_output=True, text=True,
                         timeout=60)
    check(run.returncode == 0, f"vcomms decode failed: {run.stderr}")
    parts = collections.defaultdict(list)
    for line in run.stdout.splitlines():
        message = json.loads(line)
        if message.get("kind") != "n2k":
            continue
        part = part_of(message["source"], message["pgn"])
        if part:
            parts[part].append(message)
    return parts


# ---- The comparison ----------------------------------------------------------


class Tally:
    """Agreements and disagreements per report field."""

    def __init__(self):
        self.agreed = collections.Counter()
        self.largest = collections.defaultdict(float)
        self.faults = []
        self.gpsd_only = collections.defaultdict(set)  # gpsd's values where ours are null

    def near(self, where, key, ours, theirs, tolerance):
        if ours is None and theirs is not None:
            self.gpsd_only[key].add(theirs)
        if ours is None or theirs is None:
            return
        difference = abs(ours - theirs)
        self.largest[key] = max(self.largest[key], difference)
        if difference <= tolerance:
            self.agreed[key] += 1
        else:
            self.faults.append(
                f"{where}: {key} ours {ours!r}, gpsd {theirs!r} (beyond {tolerance})")

    def same(self, where, key, ours, theirs):
        if ours == theirs:
            self.agreed[key] += 1
        else:
            self.faults.append(f"{where}: {key} ours {ours!r}, gpsd {theirs!r}")

    def summary(self):
        lines = [f"  {key:28} {count:5} agree, largest difference {self.largest[key]:.3g}"
                 if key in self.largest else f"  {key:28} {count:5} agree"
                 for key, count in sorted(self.agreed.items())]
        lines += [f"  {key:28} gpsd shows {sorted(values)[:5]} where ours is not available"
                  for key, values in sorted(self.gpsd_only.items())]
        return "\n".join(lines)


def unix_time(days, seconds):
    return days * 86400 + seconds


def gpsd_time(text):
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=timezone.utc).timestamp()


def pair(part, messages, reports, tally):
    """Each message with the report it caused."""
    kinds = [GROUPS[part.lstrip("s0123456789")][m["pgn"]] for m in messages]
    check(len(reports) == len(messages) and all(r["class"] == k for r, k in zip(reports, kinds)),
          f"{part}: gpsd made {len(reports)} reports ({[r['class'] for r in reports][:40]}) "
          f"for {len(messages)} messages ({kinds[:40]})")
    return zip(messages, reports)


def compare_gnss(part, messages, reports, tally):
    state = {}
    for index, (message, report) in enumerate(pair(part, messages, reports, tally)):
        f = message["fields"]
        where = f"{part} #{index} {message['pgn']}"
        pgn = message["pgn"]
        if pgn in (126992, 129029) and f.get("date") is not None and f.get("time") is not None:
            state["time"] = unix_time(f["date"], f["time"])
        if pgn in (129025, 129029):
            state["lat"], state["lon"] = f.get("latitude"), f.get("longitude")
        if pgn == 129029:
            state["altHAE"] = f.get("altitude")
            state["hdop"], state["pdop"] = f.get("hdop"), f.get("pdop")
        if pgn == 129026:
            state["track"] = None if f.get("cog") is None else f["cog"] * DEG
            state["speed"] = f.get("sog")
        if pgn == 129539:
            for key in ("hdop", "vdop", "tdop"):
                state[key] = f.get(key)
        if report["class"] == "TPV":
            if "time" in report:
                tally.near(where, "TPV time", state.get("time"), gpsd_time(report["time"]), 0.001)
            tally.near(where, "TPV lat", state.get("lat"), report.get("lat"), 1e-7)
            tally.near(where, "TPV lon", state.get("lon"), report.get("lon"), 1e-7)
            tally.near(where, "TPV altHAE", state.get("altHAE"), report.get("altHAE"), 1e-4)
            tally.near(where, "TPV track", state.get("track"), report.get("track"), 1e-4 * DEG)
            tally.near(where, "TPV speed", state.get("speed"), report.get("speed"), 0.01)
        else:
            for key in ("hdop", "vdop", "tdop", "pdop"):
                tally.near(where, f"SKY {key}", state.get(key), report.get(key), 0.01)
            satellites = f.get("satellites") or []
            tally.same(where, "SKY nSat", len(satellites),
                       report.get("nSat", len(report["satellites"])))
            for ours, theirs in zip(satellites, report.get("satellites", [])):
                tally.same(where, "SKY PRN", ours["prn"], theirs["PRN"])
                tally.near(where, "SKY el", ours["elevation"] * DEG, theirs["el"], 0.5 + 1e-4 * DEG)
                tally.near(where, "SKY az", ours["azimuth"] * DEG, theirs["az"], 0.5 + 1e-4 * DEG)
                tally.near(where, "SKY ss", ours["snr"], theirs["ss"], 0.05 + 0.01)
                tally.same(where, "SKY used", satellite_used(ours), theirs["used"])


def satellite_used(satellite):
    """gpsd counts a satellite used when its status is 2 or 5."""
    status = satellite.get("status")
    return status in (2, 5) or status in USED_NAMES


USED_NAMES = ("Used", "Used+Diff")  # the status names of 2 and 5


def compare_nav(part, messages, reports, tally):
    state = {}
    for index, (message, report) in enumerate(pair(part, messages, reports, tally)):
        f = message["fields"]
        where = f"{part} #{index} {message['pgn']}"
        if message["pgn"] == 127250 and f.get("heading") is not None:
            # gpsd adds the deviation and the variation that are given,
            # whatever the reference.
            state["heading"] = (f["heading"] + (f.get("deviation") or 0) +
                                (f.get("variation") or 0)) * DEG
        if message["pgn"] == 128267:
            state["depth"] = f.get("depth")
        tally.near(where, "ATT heading", state.get("heading"), report.get("heading"), 1e-4 * DEG)
        tally.near(where, "ATT depth", state.get("depth"), report.get("depth"), 0.01)


def name(value):
    """gpsd keeps AIS padding ('@') and trailing spaces in names."""
    return None if value is None else value.rstrip("@ ").rstrip()


AIS_NAMES = {129040: [("name", "shipname")],
             129794: [("name", "shipname"), ("callsign", "callsign"),
                      ("destination", "destination")],
             129809: [("name", "shipname")],
             129810: [("callsign", "callsign"), ("vendorId", "vendorid")]}


def compare_ais(part, messages, reports, tally):
    for index, (message, report) in enumerate(pair(part, messages, reports, tally)):
        f = message["fields"]
        pgn = message["pgn"]
        where = f"{part} #{index} {pgn}"
        tally.same(where, "AIS type", f.get("messageId"), report.get("type"))
        tally.same(where, "AIS mmsi", f.get("mmsi"), report.get("mmsi"))
        # gpsd keeps positions in 1/600000 degree, courses in tenths of a
        # degree and speeds in tenths of a knot, and headings in degrees,
        # cutting off what is finer.
        tally.near(where, "AIS lat", f.get("latitude"), report.get("lat"), 1 / 600000 + 1e-6)
        tally.near(where, "AIS lon", f.get("longitude"), report.get("lon"), 1 / 600000 + 1e-6)
        if pgn in (129038, 129039, 129040, 129798):
            cog, sog = f.get("cog"), f.get("sog")
            tally.near(where, "AIS course", None if cog is None else cog * DEG,
                       report.get("course"), 0.1 + 1e-6)
            if pgn != 129798:  # gpsd's SAR aircraft speed has another unit
                tally.near(where, "AIS speed", None if sog is None else sog * KNOTS,
                           report.get("speed"), 0.1 + 1e-6)
        if pgn in (129038, 129039, 129040):
            heading = f.get("heading")
            if heading is None:
                tally.same(where, "AIS heading n/a", 511, report.get("heading"))
            else:
                tally.near(where, "AIS heading", heading * DEG, report.get("heading"), 1 + 1e-6)
        for ours, theirs in AIS_NAMES.get(pgn, []):
            tally.same(where, f"AIS {theirs}", name(f.get(ours)), name(report.get(theirs)))
        if pgn == 129802:
            # gpsd takes 36 characters from byte 6 on, even past the end of
            # the message: what lies beyond ours is noted, not held against it.
            ours = bytes.fromhex(f["text"]).decode("latin-1")[:36]
            theirs = report.get("text", "")
            tally.same(where, "AIS text", ours, theirs[:len(ours)])
            if len(theirs) > len(ours):
                tally.gpsd_only["AIS text past the message"].add(theirs[len(ours):])


COMPARE = {"gnss": compare_gnss, "nav": compare_nav, "ais": compare_ais}


def compare(lines):
    with tempfile.TemporaryDirectory() as tmp:
        ours = our_messages(tmp, lines)
        theirs = gpsd_reports(tmp, split(lines), {part: len(m) for part, m in ours.items()})
    tally = Tally()
    for part in sorted(set(ours) | set(theirs)):
        group = part.lstrip("s0123456789")
        COMPARE[group](part, ours.get(part, []), theirs.get(part, []), tally)
    print(tally.summary())
    check(not tally.faults, "gpsd and our decoder disagree:\n  " + "\n  ".join(tally.faults[:40]))
    return tally


def case_fixture():
    messages = fixture()
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "fixture.scenario")
        scenario_file(messages, path)
        lines = capture(tmp, 3, scenario=path)
    tally = compare(lines)
    # Every PGN of the fixture was seen by both, and every field compared.
    for key in ("TPV time", "TPV lat", "TPV lon", "TPV altHAE", "TPV track", "TPV speed",
                "SKY hdop", "SKY vdop", "SKY tdop", "SKY pdop", "SKY PRN", "SKY el", "SKY az",
                "SKY ss", "SKY used", "ATT heading", "ATT depth", "AIS mmsi", "AIS lat", "AIS lon",
                "AIS course", "AIS speed", "AIS heading", "AIS heading n/a", "AIS shipname",
                "AIS callsign", "AIS destination", "AIS vendorid", "AIS text"):
        check(tally.agreed[key] > 0, f"nothing compared for {key}")


def case_voyage():
    # The simulator's boat under way: every value changes, and the AIS
    # targets' static data comes when the device is opened.
    with tempfile.TemporaryDirectory() as tmp:
        lines = capture(tmp, 5, scenario="voyage", rate=2)
    tally = compare(lines)
    for key in ("TPV time", "TPV lat", "TPV lon", "TPV track", "TPV speed", "SKY hdop",
                "SKY PRN", "SKY used", "ATT heading", "ATT depth", "AIS mmsi", "AIS lat",
                "AIS course", "AIS speed", "AIS heading", "AIS shipname"):
        check(tally.agreed[key] > 0, f"nothing compared for {key}")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--vcomms", "--sim", "--shim"):
        parser.add_argument(option, required=True)
    parser.add_argument("case")
    ARGS = parser.parse_args()

    def gpsd_installed():
        if not (os.access(GPSD, os.X_OK) and shutil.which("gpspipe")):
            return "gpsd and gpspipe are not installed (scripts/deps)"
        return None
    return cli.run_case(globals(), ARGS.case, gpsd_installed)


if __name__ == "__main__":
    sys.exit(main())
