#!/usr/bin/env python3
"""Runs `vcomms serve` as a process on the gateway simulator, with real
clients where they exist (gpsd and gpspipe) and sockets of its own for the
rest.

Usage: vcomms_serve_test.py --vcomms PATH --sim PATH CASE

Each CASE is one function below named case_<CASE>. Every address is
127.0.0.1; ports are the free ones the system gives.
"""
import argparse
import json
import os
import re
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vcomms_cli_test as cli  # noqa: E402  the simulator and the helpers
from vcomms_cli_test import Failure, check, nmea  # noqa: E402

ARGS = None
HOST = "127.0.0.1"
GPSD = shutil.which("gpsd") or "/usr/sbin/gpsd"  # sbin is not on every PATH


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


class Server:
    """vcomms serve DEVICE --json ...; collects its status lines."""

    def __init__(self, link, *options, started="open"):
        self.proc = subprocess.Popen([ARGS.vcomms, "serve", link, "--json", *options],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True)
        self.status = []
        self.other = []  # lines that are no JSON (there should be none)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        check(self.wait_for(lambda s: s.get("event") == started),
              f"the server did not start: {self.status} {self.other}")
        self.ports = {s["protocol"]: s["port"] for s in self.status if s["kind"] == "listening"}
        check(all(s["address"] == HOST for s in self.status if s["kind"] == "listening"),
              f"listens on {HOST} by default: {self.status}")

    def _read(self):
        for line in self.proc.stderr:
            try:
                self.status.append(json.loads(line))
            except ValueError:
                # The one plain line is that of the traffic log, which every
                # subcommand with --log writes alike.
                if not line.startswith("vcomms: logging to "):
                    self.other.append(line)

    def wait_for(self, predicate, seconds=15):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if any(predicate(s) for s in list(self.status)):
                return True
            if self.proc.poll() is not None:
                self.reader.join(timeout=5)
                return any(predicate(s) for s in self.status)
            time.sleep(0.05)
        return False

    def connect(self, protocol, rcvbuf=None):
        s = socket.socket()
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.connect((HOST, self.ports[protocol]))
        return s

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(timeout=20)
        self.reader.join(timeout=5)
        check(self.proc.returncode == 0,
              f"the server ended with {self.proc.returncode}: {''.join(self.other)[-3000:]}")
        check(not self.other, f"status lines that are no JSON: {self.other}")
        summary = self.status[-1]
        check(summary["kind"] == "summary", f"no summary: {summary}")
        return summary

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Lines:
    """The lines a client socket received, read as they come."""

    def __init__(self, sock):
        self.sock = sock
        self.data = bytearray()

    def read(self, seconds=0.0):
        """Reads what is there (at most 1 MiB), waiting up to `seconds` for
        the first bytes; False once the server closed the connection."""
        self.sock.settimeout(seconds if seconds > 0 else 0.0001)
        try:
            for _ in range(16):
                got = self.sock.recv(1 << 16)
                if not got:
                    return False
                self.data += got
                self.sock.settimeout(0.0001)
        except (socket.timeout, BlockingIOError):
            pass
        return True

    def whole(self):
        return self.data[:self.data.rfind(b"\n") + 1].decode(errors="replace").splitlines()

    def until(self, predicate, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.read(0.1)
            if predicate(self.whole()):
                return True
        return False


def first_difference(got, expected):
    """Where `expected` stops being a contiguous part of `got`, as text."""
    if expected[0] not in got:
        return f"the first sentence {expected[0]!r} never came"
    at = got.index(expected[0])
    for k, e in enumerate(expected):
        if at + k >= len(got) or got[at + k] != e:
            return (f"sentence {k} of {len(expected)}: got "
                    f"{got[at + k] if at + k < len(got) else None!r}, wanted {e!r}")
    return "none"


def json_until(lines, predicate, seconds=10):
    ok = lines.until(lambda ls: predicate([json.loads(l) for l in ls]), seconds)
    return ok, [json.loads(l) for l in lines.whole()]


def case_gpsd():
    # gpsd reads the sentences over TCP (tcp://) and as UDP datagrams
    # (udp://) and reports the simulator's position in a TPV.
    for source in ("tcp", "udp"):
        with tempfile.TemporaryDirectory() as tmp, cli.Simulator(cli.sim_link(tmp), rate=4) as sim:
            udp = free_port(socket.SOCK_DGRAM)
            # A host name is looked up ("localhost" from /etc/hosts).
            options = ["--nmea-tcp", "0"] if source == "tcp" else [
                "--nmea-udp", f"localhost:{udp}", "--nmea-tcp", "0"]
            with Server(sim.link, *options) as server:
                port = server.ports["nmea-tcp"] if source == "tcp" else udp
                gpsd_port = free_port()
                gpsd = subprocess.Popen(
                    [GPSD, "-N", "-n", "-S", str(gpsd_port), "-F",
                     os.path.join(tmp, "gpsd.sock"), f"{source}://{HOST}:{port}"],
                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                try:
                    pipe = None
                    for _ in range(50):  # until gpsd takes connections
                        pipe = subprocess.run(["gpspipe", "-w", "-n", "12", f"{HOST}:{gpsd_port}"],
                                              capture_output=True, text=True, timeout=30)
                        if pipe.returncode == 0:
                            break
                        time.sleep(0.1)
                    reports = [json.loads(l) for l in pipe.stdout.splitlines() if l.startswith("{")]
                    tpv = [r for r in reports if r.get("class") == "TPV" and r.get("mode", 0) >= 2]
                    check(tpv, f"{source}: gpsd reports no fix: {pipe.stdout}{pipe.stderr}")
                    # The simulator's vessel starts at 50.7650 N, 1.2950 W.
                    check(abs(tpv[-1]["lat"] - 50.765) < 0.01 and abs(tpv[-1]["lon"] + 1.295) < 0.01,
                          f"{source}: position {tpv[-1]}")
                finally:
                    gpsd.terminate()
                    out = gpsd.communicate(timeout=20)[0]
                if source == "tcp":
                    check(server.wait_for(lambda s: s.get("event") == "connected"),
                          f"gpsd's connection is reported: {server.status}; gpsd: {out}")
                summary = server.stop()
                if source == "udp":
                    check(summary["server"]["udpSent"] > 0 and summary["server"]["udpDropped"] == 0,
                          summary)


def gpsdecode_takes_all(sentences, what):
    """gpsdecode passes on every sentence it takes; none may be missing."""
    decoded = subprocess.run(["gpsdecode", "-d", "-D", "2"],
                             input="".join(l + "\r\n" for l in sentences),
                             capture_output=True, text=True, timeout=60)
    taken = [l for l in decoded.stdout.splitlines() if l.startswith("$")]
    check(sentences and taken == sentences and "checksum" not in decoded.stderr,
          f"{what}: gpsdecode took {len(taken)} of {len(sentences)}: "
          f"{first_difference(taken, sentences)}; {decoded.stderr[-2000:]}")


def case_converted():
    # A boat whose instruments are all on NMEA 2000: the NMEA 0183 clients get
    # them as converted sentences. gpsd has a fix within 3 s, gpsdecode takes
    # every sentence, JSON clients see them as n183 records marked converted,
    # --convert narrows them and --convert off stops them.
    with tempfile.TemporaryDirectory() as tmp, \
            cli.Simulator(cli.sim_link(tmp), scenario="voyage") as sim:
        with Server(sim.link, "--nmea-tcp", "0", "--json-tcp", "0", "--convert-json") as server:
            nmea = Lines(server.connect("nmea-tcp"))
            json_client = Lines(server.connect("json-tcp"))
            gpsd_port = free_port()
            started = time.time()
            gpsd = subprocess.Popen(
                [GPSD, "-N", "-n", "-S", str(gpsd_port), "-F", os.path.join(tmp, "gpsd.sock"),
                 f"tcp://{HOST}:{server.ports['nmea-tcp']}"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            fixed_after = None
            try:
                while fixed_after is None and time.time() - started < 10:
                    pipe = subprocess.Popen(["gpspipe", "-w", f"{HOST}:{gpsd_port}"],
                                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                            text=True)
                    try:
                        for line in pipe.stdout:
                            report = json.loads(line) if line.startswith("{") else {}
                            if report.get("class") == "TPV" and report.get("mode", 0) >= 2:
                                fixed_after = time.time() - started
                                break
                            if time.time() - started > 10:
                                break
                    finally:
                        pipe.kill()
                        pipe.wait()
                    time.sleep(0.05)
            finally:
                gpsd.terminate()
                gpsd.communicate(timeout=20)
            check(fixed_after is not None and fixed_after <= 3,
                  f"gpsd's fix from converted sentences came after {fixed_after} s")

            wanted = {"GPRMC", "GPGGA", "GPGLL", "GPVTG", "GPZDA", "GPGSA", "GPGSV", "IIHDG",
                      "IIHDT", "IIHDM", "IIROT", "IIRSA", "IIDPT", "IIDBT", "IIVHW", "IIVLW",
                      "IIMTW", "IIMWV", "IIMWD", "IIXDR", "IIXTE", "IIRMB"}
            check(nmea.until(lambda ls: wanted <= {l[1:6] for l in ls}, 15),
                  f"missing: {wanted - {l[1:6] for l in nmea.whole()}}")
            gpsdecode_takes_all(nmea.whole(), "serve")

            check(json_client.until(lambda ls: any('"converted":true' in l for l in ls)),
                  "no converted record for JSON clients")
            record = next(json.loads(l) for l in json_client.whole() if '"converted":true' in l)
            check(record["kind"] == "n183" and record["sentence"][0] == "$",
                  f"a converted record is an n183 record: {record}")
            summary = server.stop()
            counts = summary["server"]
            check(counts["converted"] > 0 and counts["notConverted"] > 0
                  and counts["convertSources"].get("129025") is not None, counts)

        monitor = subprocess.run([ARGS.vcomms, "monitor", sim.link, "--raw", "--to-0183",
                                  "--seconds", "2.5"], capture_output=True, timeout=60)
        raw = monitor.stdout.decode()
        sentences = raw.split("\r\n")[:-1]  # each ends in CR LF
        check(monitor.returncode == 0 and raw.endswith("\r\n")
              and {"GPRMC", "IIHDT", "IIMWV"} <= {l[1:6] for l in sentences},
              f"monitor --to-0183: {monitor}")
        gpsdecode_takes_all(sentences, "monitor --to-0183")

        for options, kinds in ((["--convert", "hdt,RMC"], {"IIHDT", "GPRMC"}),
                               (["--convert", "off"], set())):
            with Server(sim.link, "--nmea-tcp", "0", *options) as server:
                lines = Lines(server.connect("nmea-tcp"))
                lines.until(lambda ls: False, 2)
                got = {l[1:6] for l in lines.whole()}
                check(got == kinds, f"{options}: {got}")
                server.stop()


def case_fanout():
    # 20 readers get every sentence in the order the JSON client (the
    # library's delivery as it reached the loop) got them, while a client
    # that never reads loses lines and is disconnected; past the limit a
    # client is refused.
    readers_count = 20
    # The rate keeps well inside what 20 readers in one Python process take
    # on a loaded machine (under ThreadSanitizer, beside other test runs):
    # a reader that falls behind loses lines, as it should, and this test
    # is about the order they come in.
    with tempfile.TemporaryDirectory() as tmp, cli.Simulator(cli.sim_link(tmp), rate=60) as sim:
        # The forwarded sentences only: the converted ones do not go to JSON clients.
        with Server(sim.link, "--nmea-tcp", "0", "--json-tcp", "0", "--max-clients",
                    str(readers_count + 2), "--client-buffer", "65536", "--client-timeout",
                    "1", "--convert", "off") as server:
            feed = Lines(server.connect("json-tcp"))
            check(feed.until(lambda ls: len(ls) > 0), "the JSON client gets its first line")
            stalled = server.connect("nmea-tcp", rcvbuf=4096)  # never reads
            readers = [Lines(server.connect("nmea-tcp")) for _ in range(readers_count)]
            check(server.wait_for(lambda s: s.get("clients") == readers_count + 2),
                  "every client is connected")
            refused = server.connect("nmea-tcp")
            refused.settimeout(10)
            check(refused.recv(100) == b"", "the client past the limit is closed at once")
            check(server.wait_for(lambda s: s.get("event") == "refused" and
                                  s["reason"] == f"too many clients (at most {readers_count + 2})"),
                  "the refusal is reported")
            selector = selectors.DefaultSelector()
            for r in readers + [feed]:
                r.sock.setblocking(False)
                selector.register(r.sock, selectors.EVENT_READ, r)

            def read_all(seconds):
                started = time.time()
                while time.time() - started < seconds:
                    for key, _ in selector.select(timeout=0.1):
                        key.data.read()

            read_all(1)  # the JSON client catches up with what came before the readers
            mark = len(feed.whole())
            read_all(5)
            started = time.time()
            while not any(s.get("event") == "disconnected" for s in server.status):
                check(time.time() - started < 15, "the stalled client stays connected")
                read_all(0.2)
            end = len(feed.whole())
            read_all(1)  # what is on its way to the readers
            too_slow = [s for s in server.status if s.get("event") == "disconnected"]
            sentences = [o["sentence"] for o in map(json.loads, feed.whole()[mark:end])
                         if o["kind"] == "n183"]
            check(len(sentences) > 900, f"the simulator's rate: {len(sentences)} in 5 s")
            expected = "\n".join(sentences)
            for i, r in enumerate(readers):
                got = "\n".join(r.whole())
                check(expected in got, f"reader {i} got the sentences in order: "
                      f"{first_difference(r.whole(), sentences)}")
            check(len(too_slow) == 1 and too_slow[0]["dropped"] > 0 and
                  too_slow[0]["reason"].startswith("too slow"), f"{too_slow}")
            for r in readers + [feed]:
                r.sock.close()
            stalled.close()
            summary = server.stop()
        left = [s for s in server.status if s.get("event") == "disconnected"]
        check(len(left) == readers_count + 2 and
              sum(1 for s in left if s["dropped"] > 0) == 1, f"only the stalled client dropped: {left}")
        check(summary["server"]["clientsTooSlow"] == 1 and summary["server"]["clientsRefused"] == 1
              and all(summary["server"]["handOffDropped" + kind] == 0
                      for kind in ("", "N2k", "N183", "Bst")), summary)


def case_fields():
    # The n2k records carry the decoder's name and fields, those vcomms decode
    # gives for the same bytes as CAN frames; --no-fields leaves them out.
    with tempfile.TemporaryDirectory() as tmp, cli.Simulator(cli.sim_link(tmp), rate=4) as sim:
        for options, decoded in ((), True), (("--no-fields",), False):
            with Server(sim.link, "--json-tcp", "0", *options) as server:
                feed = Lines(server.connect("json-tcp"))
                ok, objects = json_until(feed, lambda os: sum(o["kind"] == "n2k"
                                                              for o in os) >= 20)
                check(ok, f"n2k records: {objects}")
                feed.sock.close()
                server.stop()
            records = [o for o in objects if o["kind"] == "n2k"]
            if not decoded:
                check(not any("fields" in o or "name" in o for o in records), records)
                continue
            check(all("fields" in o and "name" in o for o in records), records)
            check(any(o["pgn"] == 127250 and o["name"] == "Vessel Heading" for o in records),
                  records)
            again = subprocess.run([ARGS.vcomms, "decode", "-", "--json"],
                                   input=cli.record_frames(records), capture_output=True,
                                   text=True, timeout=60)
            got = [o for o in map(json.loads, again.stdout.splitlines()) if o["kind"] == "n2k"]
            check([(o["pgn"], o["name"], o["fields"]) for o in records] ==
                  [(o["pgn"], o["name"], o["fields"]) for o in got],
                  f"{records}\n{again.stdout}{again.stderr}")


def case_writes():
    # Without --allow-write nothing a client sends reaches the gateway and the
    # client is told; with it a checked sentence arrives exactly, and JSON
    # send requests arrive as the messages they name.
    with tempfile.TemporaryDirectory() as tmp, cli.Simulator(cli.sim_link(tmp), rate=0) as sim:
        def arrived(start):
            return [l for l in sim.lines[start:] if not l.startswith("device ")]

        # (--allow-write, NMEA line or JSON request, what the client is told,
        # the simulator's line that shows it arrived or None)
        good = nmea("$PCVTS,7,abc").decode()
        cases = [
            (False, good, "sentence not sent: this server takes no writes", None),
            (False, {"request": "send", "n2k": "59904,6,35,00EE00"}, "takes no writes", None),
            (True, good, None, "sentence " + good.strip()),
            (True, nmea("$PCVTS,8").decode().replace("\r\n", "\n"), None,
             "sentence " + nmea("$PCVTS,8").decode().strip()),
            (True, good.replace("*", "*0"), "sentence not sent: bad checksum", None),
            (True, "$PCVTS,9\r\n", "sentence not sent: no checksum (*hh)", None),
            (True, nmea("$PCV$TS,9").decode(), "not allowed in a sentence", None),
            (True, {"request": "send", "n2k": "59904,6,35,00EE00", "id": 1}, None,
             "NMEA 2000 PGN 59904 to 35: 00 EE 00"),
            (True, {"request": "send", "n183": "$PCVTS,10", "id": 2}, None,
             "sentence " + nmea("$PCVTS,10").decode().strip()),
            (True, {"request": "send", "bst": "0x55,AABB", "id": 3}, None, "frame 55 02 AA BB"),
            (True, {"request": "send", "n2k": "127250,9,255,00"}, "priority '9' out of range",
             None),
            # A reply names the request's member, not the command line's option.
            (True, {"request": "send", "bst": "A1,00"},
             '"bst" needs ID,HEX: the id from 0 to 255, in decimal or as 0x.. (0xA1)', None),
        ]
        for allow in (False, True):
            start = len(sim.lines)
            options = ["--nmea-tcp", "0", "--json-tcp", "0", "--statistics", "3600"] + (
                ["--allow-write"] if allow else [])
            log = os.path.join(tmp, "allowed" if allow else "refused")
            with Server(sim.link, *options, "--log", log) as server:
                nmea_client = Lines(server.connect("nmea-tcp"))
                json_client = Lines(server.connect("json-tcp"))
                expected = []
                for what, told, arrives in (c[1:] for c in cases if c[0] == allow):
                    if isinstance(what, dict):
                        json_client.sock.sendall((json.dumps(what) + "\n").encode())
                        ok, answers = json_until(json_client, lambda os_: any(
                            o["kind"] in ("reply", "error") for o in os_))
                        answer = [o for o in answers if o["kind"] in ("reply", "error")][-1]
                        json_client.data.clear()
                        if told:
                            check(answer["kind"] == "error" and told in answer["error"],
                                  f"{what}: {answer}")
                        else:
                            check(answer["kind"] == "reply" and answer["id"] == what["id"]
                                  and answer["sent"]["kind"] in what, f"{what}: {answer}")
                    else:
                        nmea_client.sock.sendall(what.encode())
                        if told:
                            check(nmea_client.until(lambda ls: any(told in l for l in ls)),
                                  f"{what!r}: told {nmea_client.whole()}")
                            nmea_client.data.clear()
                    if arrives:
                        expected.append(arrives)
                        check(sim.wait_for(lambda l: l == arrives), f"{what}: {sim.lines[start:]}")
                time.sleep(0.3)
                check(arrived(start) == expected, f"what arrived: {arrived(start)}, not {expected}")
                summary = server.stop()
            refused = sum(1 for c in cases if c[0] == allow and c[2] and "takes no writes" in c[2])
            check(summary["server"]["refusedWrites"] == refused and
                  summary["server"]["written"] == len(expected), summary)
        # The library's transmit log holds the 0x94 message as written.
        _, out, _ = cli.run("log-dump", os.path.join(tmp, "allowed.tx.ebl"), "--json",
                            expect=0)
        sent = [o for o in map(json.loads, out.splitlines()) if o["kind"] == "n2k"]
        check([(o["pgn"], o["priority"], o["destination"], o["data"]) for o in sent] ==
              [(59904, 6, 35, "00EE00")], sent)
        # Once an info request has read the gateway's transmit list, a send
        # of a PGN the gateway will not put on the network says so.
        with Server(sim.link, "--json-tcp", "0", "--allow-write") as server:
            client = Lines(server.connect("json-tcp"))
            replies = []
            for request in ({"request": "send", "n2k": "130306,2,255,00", "id": 1},
                            {"request": "info", "id": 2},
                            {"request": "send", "n2k": "130306,2,255,00", "id": 3},
                            {"request": "send", "n2k": "59904,6,35,00EE00", "id": 4}):
                client.sock.sendall((json.dumps(request) + "\n").encode())
                ok, answers = json_until(client, lambda os_: any(
                    o.get("id") == request["id"] for o in os_), seconds=15)
                replies.append([o for o in answers if o.get("id") == request["id"]][-1])
            check(all(r["kind"] == "reply" for r in replies), replies)
            check("note" not in replies[0] and "note" not in replies[3], replies)
            check(f"vcomms set {sim.link} --tx-pgn 130306=on --activate-lists" in
                  replies[2].get("note", ""), replies[2])
            server.stop()
        # Writes limited by kind and by sentence: a plotter's autopilot
        # sentence passes, a receiver probe and an NMEA 2000 message do not.
        with Server(sim.link, "--nmea-tcp", "0", "--json-tcp", "0", "--write-kinds", "n183",
                    "--write-sentences", "RMB,PCVTS") as server:
            start = len(sim.lines)
            nmea_client = Lines(server.connect("nmea-tcp"))
            json_client = Lines(server.connect("json-tcp"))
            ok, first = json_until(json_client, lambda os_: len(os_) >= 1)
            check(first[0].get("writes") == {"kinds": ["n183"], "sentences": ["RMB", "PCVTS"]},
                  first)
            json_client.data.clear()
            rmb = nmea("$GPRMB,A,0.66,L,003,004,4917.24,N,12309.57,W,001.3,052.5,000.5,V")
            probe = nmea("$PGRMCE")
            for what in (rmb, probe, nmea("$PCVTS,11")):
                nmea_client.sock.sendall(what)
            check(nmea_client.until(lambda ls: any(
                "sentence not sent: this server takes only the sentences RMB, PCVTS from clients, "
                "not PGRMCE" in l for l in ls)), nmea_client.whole())
            json_client.sock.sendall(b'{"request": "send", "n2k": "59904,6,35,00EE00"}\n')
            ok, answers = json_until(json_client, lambda os_: any(o["kind"] == "error"
                                                                  for o in os_))
            check(ok and "not sent: this server takes no NMEA 2000 messages from clients, only "
                  "NMEA 0183 sentences" in answers[-1]["error"], answers)
            for line in (rmb, nmea("$PCVTS,11")):
                check(sim.wait_for(lambda l: l == "sentence " + line.decode().strip()),
                      f"{line}: {sim.lines[start:]}")
            time.sleep(0.3)
            check(not any("PGRMCE" in l or "59904" in l for l in sim.lines[start:]),
                  sim.lines[start:])
            summary = server.stop()
            check(summary["server"]["refusedWrites"] == 2 and summary["server"]["written"] == 2,
                  summary)


def case_reconnect():
    # The simulator stops and starts again: the clients stay connected, are
    # told, and the stream resumes.
    with tempfile.TemporaryDirectory() as tmp:
        link = cli.sim_link(tmp)
        first = cli.Simulator(link, rate=4)
        try:
            with Server(link, "--nmea-tcp", "0", "--json-tcp", "0") as server:
                sentences = Lines(server.connect("nmea-tcp"))
                events = Lines(server.connect("json-tcp"))
                check(sentences.until(lambda ls: len(ls) >= 2), "sentences before the stop")
                first.stop()
                check(server.wait_for(lambda s: s.get("event") == "waiting"), f"{server.status}")
                before = len(sentences.whole())
                with cli.Simulator(link, rate=4):
                    check(server.wait_for(lambda s: s.get("event") == "reconnected"),
                          f"server pid {server.proc.pid}: {server.status}")
                    check(sentences.until(lambda ls: len(ls) >= before + 3),
                          "the stream resumes on the same connection")
                    ok, objects = json_until(events, lambda os_: any(
                        o.get("event") == "reconnected" for o in os_))
                    seen = [o["event"] for o in objects if o["kind"] == "event"]
                    check(seen == ["open", "vanished", "waiting", "reconnected"], seen)
                    check(all(re.fullmatch(r"\$[A-Z]{5},.*\*[0-9A-F]{2}", l)
                              for l in sentences.whole()), sentences.whole())
                    summary = server.stop()
                check(summary["server"]["reconnects"] == 1 and
                      not any(s.get("event") == "disconnected" and s["reason"] != "the server stops"
                              for s in server.status), f"{server.status}")
        finally:
            first.stop()
    # A server started before the device is there (a service at boot, the
    # adapter plugged in later) waits for it, says so, and serves it when it
    # appears, on the connections it already has.
    with tempfile.TemporaryDirectory() as tmp:
        link = cli.sim_link(tmp)
        with Server(link, "--nmea-tcp", "0", "--json-tcp", "0", started="waiting") as server:
            sentences = Lines(server.connect("nmea-tcp"))
            events = Lines(server.connect("json-tcp"))
            ok, first_lines = json_until(events, lambda os_: len(os_) >= 1)
            check(first_lines[0].get("event") == "waiting", first_lines)
            with cli.Simulator(link, rate=4):
                check(server.wait_for(lambda s: s.get("event") == "open"), f"{server.status}")
                check(sentences.until(lambda ls: len(ls) >= 2), "the stream starts when the "
                      "device appears")
                summary = server.stop()
            check(summary["server"]["reconnects"] == 0 and summary["link"] == "open", summary)


def case_malformed():
    # Junk from clients never stops the server and never reaches the
    # gateway, even with --allow-write; a well-formed sentence afterwards
    # still does.
    with tempfile.TemporaryDirectory() as tmp, cli.Simulator(cli.sim_link(tmp), rate=1) as sim:
        with Server(sim.link, "--nmea-tcp", "0", "--json-tcp", "0", "--allow-write") as server:
            start = len(sim.lines)
            junk = bytes(range(256)) * 40 + b"\n" + bytes(range(256))[::-1] + b"\r\n"
            inputs = [
                ("nmea-tcp", junk),                                   # binary junk
                ("nmea-tcp", b"$" + b"A" * (1 << 20) + b"*00\r\n"),    # a line of 1 MB
                ("nmea-tcp", b"$PCVTS,1\x00,2*00\r\n$PCV\x1bTS*00\n"),  # control characters
                ("nmea-tcp", b"$PCVTS,1,mid-li"),                       # disconnects mid-line
                ("json-tcp", b'{"request": "send", "n183": "$PCVTS,'),  # half a JSON object
                ("json-tcp", b"[" * 100000 + b"\n" + b'{"a":' * 5000 + b"\n"),  # deep nesting
                ("json-tcp", b'{"request": "send", "n183": "$PCVTS,1\\r\\n$PCVTS,2"}\n'
                             b'{"request": "send", "bst": "0x55,AABBC"}\n'
                             b'{"request": "send", "n2k": 127250}\n'
                             b'{"request": "frobnicate"}\n' + b"\xff\xfe{}\n"),
                ("json-tcp", b'{"request": "send", "n183": "' + b"x" * (1 << 20) + b'"}\n'),
            ]
            for protocol, data in inputs:
                s = server.connect(protocol)
                try:
                    s.sendall(data)
                except OSError:
                    pass  # the server may have answered and closed nothing; it is the client
                # The end of what it sends first: a socket closed with
                # sentences it has not read resets the connection, and the
                # server would see that instead of the client leaving mid-line.
                s.shutdown(socket.SHUT_WR)
                time.sleep(0.2)
                s.close()
            # A request's id comes back in its answer. Arrays and objects
            # nested at most 64 deep, the request's own object counted, are
            # taken; deeper ones are refused with an error, up to the deepest
            # that a line of 64 KiB holds.
            requests = Lines(server.connect("json-tcp"))
            prefix = b'{"request": "statistics", "id": '
            deepest = (65536 - len(prefix) - 1) // 2
            def answers(objects):
                return [o for o in objects if o["kind"] in ("reply", "error")]
            for k, depth in enumerate((63, 64, 2000, 10000, deepest)):
                line = prefix + b"[" * depth + b"]" * depth + b"}"
                requests.sock.sendall(line + b"\n")
                ok, objects = json_until(requests, lambda os_: len(answers(os_)) > k)
                check(ok, f"depth {depth}: no answer ({len(line)} bytes)")
                answer = answers(objects)[k]
                if depth < 64:
                    check(answer["kind"] == "reply" and answer["id"] == json.loads(line)["id"],
                          f"depth {depth}: {str(answer)[:300]}")
                else:
                    check(answer["kind"] == "error" and "id" not in answer and
                          answer["error"] == "a request nests arrays and objects at most 64 deep",
                          f"depth {depth}: {str(answer)[:300]}")
            requests.sock.close()
            # The server still serves, and takes a good sentence.
            client = server.connect("nmea-tcp")
            good = nmea("$PCVTS,42")
            client.sendall(good)
            check(sim.wait_for(lambda l: l == "sentence " + good.decode().strip()),
                  f"the good sentence arrives: {sim.lines[start:]}")
            check(Lines(client).until(lambda ls: any(l.startswith("$GP") for l in ls)),
                  "the server still serves sentences")
            client.close()
            time.sleep(0.3)
            received = [l for l in sim.lines[start:] if not l.startswith("device ")]
            check(received == ["sentence " + good.decode().strip()], f"reached the gateway: {received}")
            summary = server.stop()
        check(summary["server"]["written"] == 1 and summary["server"]["rejected"] >= 10, summary)
        left = [s for s in server.status if s.get("event") == "disconnected"]
        check(any(s["reason"] == "closed by the client mid-line" for s in left), left)


def case_usage():
    # Wrong command lines are refused before the device is opened; a port
    # in use is reported.
    for argv, message in [
            (["--nmea-tcp", "a*b:10110"], "--nmea-tcp 'a*b:10110': 'a*b' is neither an IPv4 or "
                                         "IPv6 address nor a host name"),
            (["--json-tcp", "70000"], "--json-tcp '70000': the port must be a number from 0 to "
                                     "65535"),
            (["--nmea-udp", "10110"], "--nmea-udp '10110' needs HOST:PORT"),
            (["--listen", "every where"], "--listen needs an IPv4 or IPv6 address or a host "
                                          "name: 'every where' is neither"),
            (["--nmea-udp", "no_host:10110"], "--nmea-udp 'no_host:10110': 'no_host' is neither"),
            (["--max-clients", "0"], "--max-clients needs a number from 1 to 10000"),
            (["--client-timeout", "-1"], "--client-timeout needs a number of seconds above 0"),
            (["--write-kinds", "n183,ais"], "--write-kinds takes n183, n2k and bst, separated "
                                            "by commas, not 'ais'"),
            (["--write-sentences", "rmb"], "--write-sentences takes sentence types (RMB)")]:
        _, _, err = cli.run("serve", "/nonexistent", *argv, expect=2)
        check(err.startswith("vcomms serve: " + message), f"{argv}: {err}")
    with tempfile.TemporaryDirectory() as tmp, cli.Simulator(cli.sim_link(tmp), rate=0) as sim:
        with socket.socket() as taken:
            taken.bind((HOST, 0))
            taken.listen()
            port = taken.getsockname()[1]
            _, _, err = cli.run("serve", sim.link, "--nmea-tcp", str(port), expect=1)
            check(f"vcomms: {HOST}:{port}: cannot listen (" in err, err)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vcomms", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("case")
    ARGS = parser.parse_args()
    cli.ARGS = ARGS
    def gpsd_installed():
        if ARGS.case in ("gpsd", "converted") and not (os.access(GPSD, os.X_OK) and shutil.which("gpspipe")):
            return "gpsd and gpspipe are not installed (scripts/deps)"
        return None
    return cli.run_case(globals(), ARGS.case, gpsd_installed)


if __name__ == "__main__":
    sys.exit(main())
