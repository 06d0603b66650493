"""The examples of python/examples run against the simulator as a user
runs them."""

import os
import re
import subprocess
import sys
from pathlib import Path

import corvane

EXAMPLES = Path(corvane.__file__).resolve().parents[1] / "examples"


def run_example(name, *arguments):
    env = dict(os.environ, PYTHONPATH=str(EXAMPLES.parent))
    done = subprocess.run([sys.executable, str(EXAMPLES / name), *arguments], env=env,
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stderr) == (0, ""), done.stdout
    return done.stdout


def test_watch_traffic_prints_each_kind():
    out = run_example("watch_traffic.py", "--simulator", "--seconds", "1.2")
    assert re.search(r"NMEA 2000  PGN 127250 from  12 to 255: ", out)
    assert re.search(r"NMEA 0183  \$GPRMC,", out)
    assert re.search(r"BST 0xa0   f2 ", out)  # a system status report
    # Each NMEA 2000 message is shown once: its BST carriers are counted.
    assert not re.search(r"BST 0x9[234] ", out)
    summary = re.search(r"^(\d+) messages \(and (\d+) NMEA 2000 messages in their BST form, "
                        r"not shown\); line loading", out.splitlines()[-1])
    assert summary
    shown_n2k = len(re.findall(r"NMEA 2000  PGN", out))
    assert shown_n2k > 0 and int(summary.group(2)) > 0


def test_hardware_info_prints_the_gateways_information():
    out = run_example("hardware_info.py", "--simulator")
    assert "made             2022-11-17 14:32" in out
    assert "firmware         0x0214 of 2023-03-09" in out
    assert "NMEA 2000        address 35, NAME C032820054A07123" in out


def test_record_log_writes_both_logs(tmp_path):
    base = tmp_path / "trip"
    out = run_example("record_log.py", str(base), "--simulator", "--seconds", "0.5")
    sizes = dict(re.findall(r"^(.*): (\d+) bytes$", out, flags=re.M))
    assert sorted(sizes) == [f"{base}.rx.ebl", f"{base}.tx.ebl"]
    assert all(int(size) > 0 for size in sizes.values())
    assert os.path.getsize(f"{base}.rx.ebl") == int(sizes[f"{base}.rx.ebl"])
