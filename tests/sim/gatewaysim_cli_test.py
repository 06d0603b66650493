#!/usr/bin/env python3
"""Runs corvane-gatewaysim as a process, the way a user does: options, the
device path it prints, a command answered over the device, scenario files,
flooding, and a clean exit on SIGINT and SIGTERM."""

import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

PROGRAM = None


def frame(content):
    checksum = (-sum(content)) & 0xFF
    body = bytes(content) + bytes([checksum])
    return b"\x10\x02" + body.replace(b"\x10", b"\x10\x10") + b"\x10\x03"


def read_for(fd, seconds, until=None):
    data = b""
    end = time.time() + seconds
    while time.time() < end and not (until and until(data)):
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                data += os.read(fd, 4096)
            except OSError:
                break
    return data


class GatewaySim:
    def __init__(self, *args):
        self.process = subprocess.Popen([PROGRAM, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.path = self.process.stdout.readline().strip()

    def open(self):
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        return fd

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        try:
            out, err = self.process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise
        return self.process.returncode, out, err


class GatewaySimCli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.link = os.path.join(self.dir.name, "ttyGW0")

    def tearDown(self):
        self.dir.cleanup()

    def run_program(self, *args):
        return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=10)

    def test_help_documents_the_options(self):
        result = self.run_program("--help")
        self.assertEqual(result.returncode, 0)
        for option in ("--link", "--scenario", "--rate", "--quiet", "--help", "flood"):
            self.assertIn(option, result.stdout)

    def test_bad_arguments_fail_with_a_reason(self):
        cases = [
            (("--frobnicate",), 2, "--frobnicate"),
            (("--rate", "fast"), 2, "--rate"),
            (("--rate", "-1"), 2, "--rate"),
            (("--link",), 2, "--link"),
            (("--scenario", os.path.join(self.dir.name, "none.txt")), 1, "none.txt"),
        ]
        for args, code, text in cases:
            result = self.run_program(*args)
            self.assertEqual(result.returncode, code, args)
            self.assertIn(text, result.stderr, args)
        bad = os.path.join(self.dir.name, "bad.txt")
        with open(bad, "w") as f:
            f.write("status 100\nn2k 127250 9 1 255 100 00\n")
        result = self.run_program("--scenario", bad)
        self.assertEqual(result.returncode, 1)
        self.assertIn("line 2", result.stderr)

    def test_answers_over_the_link_and_removes_it_on_sigterm(self):
        sim = GatewaySim("--link", self.link, "--rate", "0", "--quiet")
        self.assertEqual(sim.path, self.link)
        self.assertTrue(os.readlink(self.link).startswith("/dev/pts/"))
        fd = sim.open()
        os.write(fd, frame([0xA1, 0x01, 0x11]))  # GetOperatingMode
        data = read_for(fd, 3, until=lambda d: d.endswith(b"\x10\x03"))
        os.close(fd)
        self.assertTrue(data.startswith(bytes.fromhex("10 02 A0 0E 11 01")), data.hex(" "))
        code, out, err = sim.stop(signal.SIGTERM)
        self.assertEqual(code, 0, err)
        self.assertEqual(out, "", "quiet prints the path only")
        self.assertFalse(os.path.lexists(self.link))

    def test_logs_what_it_receives_and_exits_on_sigint(self):
        sim = GatewaySim("--rate", "0")
        self.assertTrue(sim.path.startswith("/dev/pts/"))
        fd = sim.open()
        os.write(fd, frame([0xA1, 0x01, 0x10]) + b"$IIHDG,137.0,,,0.5,W\r\n")
        read_for(fd, 3, until=lambda d: d.endswith(b"\x10\x03"))
        time.sleep(0.2)
        os.close(fd)
        code, out, err = sim.stop(signal.SIGINT)
        self.assertEqual(code, 0, err)
        self.assertIn("command A010 ddHardwareInfo via BST frame", out)
        self.assertIn("sentence $IIHDG,137.0,,,0.5,W", out)

    def test_refuses_to_replace_a_file_that_is_no_link(self):
        with open(self.link, "w") as f:
            f.write("precious")
        result = self.run_program("--link", self.link)
        self.assertEqual(result.returncode, 1)
        self.assertIn("not a symbolic link", result.stderr)
        with open(self.link) as f:
            self.assertEqual(f.read(), "precious")

    def test_scenario_file_sets_the_traffic(self):
        scenario = os.path.join(self.dir.name, "s.txt")
        with open(scenario, "w") as f:
            f.write("# engine rapid update\nn2k 127488 2 0x30 255 50 00 E8 03 FF 7F FF FF FF\n"
                    "nmea 100 $IIXDR,C,19.5,C,AIR*00\n")
        sim = GatewaySim("--scenario", scenario, "--quiet", "--rate", "2")
        fd = sim.open()
        data = read_for(fd, 1.0)
        os.close(fd)
        sim.stop()
        engine = frame([0x93, 0x13, 0x02, 0x00, 0xF2, 0x01, 0xFF, 0x30])[:10]
        self.assertGreaterEqual(data.count(engine), 20, "50 ms at rate 2: 40 per second")
        self.assertIn(b"$IIXDR,C,19.5,C,AIR*07\r\n", data)
        self.assertNotIn(b"$GPRMC", data)

    def test_voyage_scenario_by_name_passes_its_pgns(self):
        sim = GatewaySim("--scenario", "voyage", "--quiet")
        fd = sim.open()
        data = read_for(fd, 1.0)
        os.close(fd)
        sim.stop()
        # The start of a 0x93 frame of each PGN, whatever its length byte:
        # id, L, priority, PGN.
        def sent(pgn, priority):
            head = bytes([priority, pgn & 0xFF, (pgn >> 8) & 0xFF, pgn >> 16])
            return any(data[i + 4:i + 8] == head for i in range(len(data) - 8)
                       if data[i:i + 3] == b"\x10\x02\x93")
        # Outside the factory receive list: the scenario put them on it.
        for pgn, priority in ((129038, 4), (127489, 2), (129540, 6), (126993, 7)):
            self.assertTrue(sent(pgn, priority), pgn)
        self.assertNotIn(b"$GPRMC", data)

    def test_flood_reports_what_it_sent(self):
        sim = GatewaySim("--rate", "flood")
        fd = sim.open()
        data = read_for(fd, 0.5)
        code, out, _ = sim.stop(signal.SIGINT)
        os.close(fd)
        self.assertEqual(code, 0)
        self.assertGreater(len(data), 10000)
        self.assertRegex(out, r"sent \d+ frames, \d+ sentences, \d+ bytes; dropped \d+")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
