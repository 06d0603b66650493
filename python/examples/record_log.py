#!/usr/bin/env python3
"""Records a gateway's raw traffic to log files for a while.

    record_log.py BASE DEVICE [--seconds N]
    record_log.py BASE --simulator [--seconds N]

writes BASE.rx.ebl (what the gateway sent) and BASE.tx.ebl (what was sent
to it), the library's traffic log files; `vcomms log-dump` reads them.
"""

import argparse
import contextlib
import os
import time

import corvane


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("base", help="log file name without .rx.ebl/.tx.ebl")
    parser.add_argument("device", nargs="?", help="serial device or COMn")
    parser.add_argument("--simulator", action="store_true", help="use the gateway simulator")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    if args.simulator == bool(args.device):
        parser.error("give a DEVICE or --simulator")
    with contextlib.ExitStack() as stack:
        device = stack.enter_context(corvane.simulator()) if args.simulator else args.device
        gw = stack.enter_context(corvane.Gateway(device))
        gw.log(args.base, corvane.LogFlags.BOTH)
        gw.hardware_info()  # some traffic in the transmit log too
        time.sleep(args.seconds)
        gw.log(None, corvane.LogFlags.NONE)
    for direction in ("rx", "tx"):
        path = f"{args.base}.{direction}.ebl"
        print(f"{path}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
