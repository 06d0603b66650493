#!/usr/bin/env python3
"""Runs `vcomms serve --mqtt` on the gateway simulator against a real broker:
Debian's mosquitto, started here on a free loopback port, with
mosquitto_sub as the subscriber.

Usage: vcomms_mqtt_test.py --vcomms PATH --sim PATH CASE
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vcomms_cli_test as cli  # noqa: E402
import vcomms_serve_test as serve  # noqa: E402
from vcomms_cli_test import check  # noqa: E402

ARGS = None
HOST = "127.0.0.1"
MOSQUITTO = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
PREFIX = "fleet/boat1"


class Broker:
    """mosquitto on `port` (a free one unless given), without persistence:
    a restart forgets every retained message."""

    def __init__(self, tmp, port=None):
        self.port = port or serve.free_port()
        self.conf = os.path.join(tmp, f"mosquitto-{self.port}.conf")
        with open(self.conf, "w") as f:
            f.write(f"listener {self.port} {HOST}\nallow_anonymous true\npersistence false\n")
        self.start()

    def start(self):
        self.proc = subprocess.Popen([MOSQUITTO, "-c", self.conf], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                socket.create_connection((HOST, self.port), timeout=1).close()
                return
            except OSError:
                if self.proc.poll() is not None:
                    raise cli.Failure(f"mosquitto ended: {self.proc.stderr.read()}")
                time.sleep(0.05)
        raise cli.Failure("mosquitto does not take connections")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)

    def url(self):
        return f"mqtt://{HOST}:{self.port}"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def subscribe(broker, topic, count=None, seconds=5.0):
    """What mosquitto_sub receives on `topic` within `seconds` (or its first
    `count` messages): a list of (topic, payload, retained)."""
    args = ["mosquitto_sub", "-h", HOST, "-p", str(broker.port), "-t", topic, "-F", "%r %t %p",
            "-W", str(max(1, int(seconds + 0.999)))]
    if count:
        args += ["-C", str(count)]
    out = subprocess.run(args, capture_output=True, text=True, timeout=seconds + 10).stdout
    got = []
    for line in out.splitlines():
        retained, topic_, payload = (line.split(" ", 2) + [""])[:3]
        got.append((topic_, payload, retained == "1"))
    return got


def retained(broker, topic, seconds=5.0):
    """The retained message of `topic`, as a new subscriber gets it, within
    `seconds`: a message published as the subscription starts arrives as a
    live one (not flagged retained), so a new subscriber asks again."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        got = [(p, r) for t, p, r in subscribe(broker, topic, count=1, seconds=1) if r]
        if got:
            return got[0][0]
    return None


def voyage(tmp):
    return cli.Simulator(cli.sim_link(tmp), scenario="voyage")


def case_publish():
    # The voyage's decoded values arrive as JSON per PGN and source, each
    # topic at most once per interval; the status and device are retained;
    # the statistics come every --statistics seconds; a clean stop leaves
    # "offline" retained.
    with tempfile.TemporaryDirectory() as tmp, Broker(tmp) as broker, voyage(tmp) as sim:
        with serve.Server(sim.link, "--nmea-tcp", "0", "--mqtt", broker.url(), "--mqtt-topic",
                          PREFIX + "/", "--mqtt-interval", "0.5", "--statistics", "1") as server:
            check(server.wait_for(lambda s: s.get("event") == "mqtt-connected"), server.status)
            got = subscribe(broker, PREFIX + "/#", seconds=3.5)
            latest = {t: p for t, p, _ in got}
            position = json.loads(latest[PREFIX + "/n2k/129025/25"])
            check(abs(position["fields"]["latitude"] - 50.55) < 0.2 and
                  abs(position["fields"]["longitude"] + 1.1) < 0.2, position)
            check(position["time"].endswith("Z"), position)
            battery = json.loads(latest[PREFIX + "/n2k/127508/70"])["fields"]
            check(10 < battery["voltage"] < 16, battery)
            # The heading comes at 10 Hz; at an interval of 0.5 s at most
            # 2 a second (and one more for the subscription's start) pass.
            headings = [p for t, p, _ in got if t == PREFIX + "/n2k/127250/12"]
            check(2 <= len(headings) <= 9, f"{len(headings)} headings in 3.5 s")
            stats = [json.loads(p) for t, p, _ in got if t == PREFIX + "/statistics"]
            check(len(stats) >= 2 and stats[-1]["server"]["mqttConnected"] is True and
                  stats[-1]["server"]["n2k"] > 0, stats[-1:] or got[:5])
            retained = {t: (p, r) for t, p, r in subscribe(broker, PREFIX + "/+", seconds=1)}
            check(retained.get(PREFIX + "/status") == ("online", True), retained)
            device = json.loads(retained[PREFIX + "/device"][0])
            check(retained[PREFIX + "/device"][1] and device["device"] == sim.link, device)
            summary = server.stop()
            check(summary["server"]["mqttPublished"] > 20, summary["server"])
        check(subscribe(broker, PREFIX + "/status", count=1, seconds=2) ==
              [(PREFIX + "/status", "offline", True)], "offline after a clean stop")


def case_will():
    # A server that dies gets "offline" published by the broker, its last
    # will; the default prefix is corvane/ and the client id.
    with tempfile.TemporaryDirectory() as tmp, Broker(tmp) as broker, voyage(tmp) as sim:
        with serve.Server(sim.link, "--nmea-tcp", "0", "--mqtt", broker.url(),
                          "--mqtt-client-id", "boat-7", "--mqtt-qos", "1") as server:
            check(server.wait_for(lambda s: s.get("event") == "mqtt-connected"), server.status)
            topic = "corvane/boat-7/status"
            check(subscribe(broker, topic, count=1, seconds=3) == [(topic, "online", True)],
                  "online, retained")
            server.proc.send_signal(signal.SIGKILL)
            server.proc.wait()
            check(subscribe(broker, topic, count=1, seconds=5) == [(topic, "offline", True)],
                  "the last will")


def case_broker_restart():
    # The broker goes away and comes back without its retained messages:
    # the server reconnects and publishes the status and its topics again,
    # and its TCP client sees no gap.
    with tempfile.TemporaryDirectory() as tmp, Broker(tmp) as broker, voyage(tmp) as sim:
        with serve.Server(sim.link, "--nmea-tcp", "0", "--json-tcp", "0", "--mqtt",
                          broker.url(), "--mqtt-topic", PREFIX) as server:
            check(server.wait_for(lambda s: s.get("event") == "mqtt-connected"), server.status)
            records = serve.Lines(server.connect("json-tcp"))
            check(records.until(lambda ls: len(ls) >= 5), "records before the broker stops")
            broker.stop()
            check(server.wait_for(lambda s: s.get("event") == "mqtt-lost"), server.status)
            before = len(records.whole())
            check(records.until(lambda ls: len(ls) >= before + 50, seconds=10),
                  "records keep coming while the broker is away")
            time.sleep(1)
            broker.start()
            check(server.wait_for(lambda s: s.get("event") == "mqtt-connected" and
                                  s is not next(x for x in server.status
                                                if x.get("event") == "mqtt-connected"),
                                  seconds=40), server.status)
            check(retained(broker, PREFIX + "/status") == "online",
                  f"the status retained again: {server.status[-4:]}")
            position = subscribe(broker, PREFIX + "/n2k/129025/25", count=1, seconds=5)
            check(position and "latitude" in json.loads(position[0][1])["fields"], position)
            after = len(records.whole())
            check(records.until(lambda ls: len(ls) >= after + 20), "the TCP client carries on")
            summary = server.stop()
            check(summary["server"]["mqttConnects"] == 2 and
                  summary["server"]["clientsTooSlow"] == 0 and
                  not any(s.get("event") == "disconnected" and s["reason"] != "the server stops"
                          for s in server.status), f"{summary['server']} {server.status}")


def case_usage():
    # Bad --mqtt options end at once with the reason; none puts a password
    # on the command line.
    cases = [
        (["--mqtt", "http://h"], "--mqtt needs mqtt://"),
        (["--mqtt", "mqtt://h:0"], "port"),
        (["--mqtt", "mqtt://h", "--mqtt-qos", "2"], "--mqtt-qos needs 0 or 1"),
        (["--mqtt", "mqtt://h", "--mqtt-topic", "a/#"], "wildcards"),
        (["--mqtt", "mqtt://h", "--mqtt-ca", "ca.pem"], "mqtts://"),
        (["--mqtt-topic", "a"], "needs --mqtt"),
        (["--mqtt", "mqtt://h", "--mqtt-password-file", "p"], "needs --mqtt-user"),
    ]
    for options, reason in cases:
        r = subprocess.run([ARGS.vcomms, "serve", "/dev/null", *options], capture_output=True,
                           text=True, timeout=20)
        check(r.returncode == 2 and reason in r.stderr, f"{options}: {r.returncode} {r.stderr}")
    r = subprocess.run([ARGS.vcomms, "serve", "--help"], capture_output=True, text=True)
    check("--mqtt-password-file" in r.stdout and "--mqtt-password " not in r.stdout, r.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vcomms", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("case")
    ARGS = parser.parse_args()
    cli.ARGS = serve.ARGS = ARGS

    def broker_installed():
        if ARGS.case != "usage" and not (os.access(MOSQUITTO, os.X_OK) and
                                         shutil.which("mosquitto_sub")):
            return "mosquitto and mosquitto_sub are not installed (scripts/deps)"
        return None
    return cli.run_case(globals(), ARGS.case, broker_installed)


if __name__ == "__main__":
    sys.exit(main())
