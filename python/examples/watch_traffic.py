#!/usr/bin/env python3
"""Prints the traffic a gateway receives, one line a message, for a while.

    watch_traffic.py DEVICE [--seconds N]
    watch_traffic.py --simulator [--seconds N]

DEVICE is a serial device (/dev/ttyUSB0) or a port name (COM5); with
--simulator the project's gateway simulator plays the gateway. Messages
arrive through an asyncio stream, so the event loop stays free meanwhile.

Each NMEA 2000 message is printed once, decoded. The library also hands it
over in its BST form (ids 0x92, 0x93, 0x94), for programs that log raw
frames; those copies are counted here, not printed.
"""

import argparse
import asyncio
import contextlib
import datetime

import corvane

#: BST ids whose frames carry an NMEA 2000 message, which the stream also
#: gives decoded as an N2kMessage.
N2K_CARRIERS = {0x92, 0x93, 0x94}


def describe(message: corvane.Message) -> str:
    if isinstance(message, corvane.N2kMessage):
        return (f"NMEA 2000  PGN {message.pgn:6} from {message.source:3} "
                f"to {message.destination:3}: {message.data.hex(' ')}")
    if isinstance(message, corvane.Nmea0183Sentence):
        return f"NMEA 0183  {message.text}"
    return f"BST {message.id:#04x}   {message.data.hex(' ')}"


async def watch(gateway: corvane.Gateway, seconds: float) -> tuple:
    """Prints the messages for `seconds`; gives how many were printed and
    how many BST copies of NMEA 2000 messages were passed over."""
    count = copies = 0

    async def print_messages() -> None:
        nonlocal count, copies
        async with gateway.stream() as stream:
            async for message in stream:
                if isinstance(message, corvane.BstMessage) and message.id in N2K_CARRIERS:
                    copies += 1
                    continue
                now = datetime.datetime.now().strftime("%H:%M:%S.%f")[:-3]
                print(now, describe(message), flush=True)
                count += 1

    with contextlib.suppress(asyncio.TimeoutError):
        await asyncio.wait_for(print_messages(), seconds)
    return count, copies


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("device", nargs="?", help="serial device or COMn")
    parser.add_argument("--simulator", action="store_true", help="use the gateway simulator")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    if not args.simulator and not args.device:
        parser.error("give a DEVICE or --simulator")
    with contextlib.ExitStack() as stack:
        device = stack.enter_context(corvane.simulator()) if args.simulator else args.device
        gateway = stack.enter_context(corvane.Gateway(device))
        count, copies = asyncio.run(watch(gateway, args.seconds))
        loading = gateway.loading()
    print(f"{count} messages (and {copies} NMEA 2000 messages in their BST form, not shown); "
          f"line loading {loading.rx_percent:.1f} % in, "
          f"{loading.tx_percent:.1f} % out")


if __name__ == "__main__":
    main()
