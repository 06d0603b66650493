#!/usr/bin/env python3
"""Reads a gateway's hardware and product information and its settings.

    hardware_info.py DEVICE
    hardware_info.py --simulator
"""

import argparse
import contextlib

import corvane


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("device", nargs="?", help="serial device or COMn")
    parser.add_argument("--simulator", action="store_true", help="use the gateway simulator")
    args = parser.parse_args()
    if not args.simulator and not args.device:
        parser.error("give a DEVICE or --simulator")
    with contextlib.ExitStack() as stack:
        device = stack.enter_context(corvane.simulator()) if args.simulator else args.device
        gw = stack.enter_context(corvane.Gateway(device))
        try:
            info = gw.hardware_info()
        except corvane.TimeoutError:
            raise SystemExit(f"{device}: the gateway does not answer")
        product = gw.product_info()
        can = gw.can_config()
        print(f"model            {info.model} ({info.model_description})")
        print(f"made             {info.manufactured:%Y-%m-%d %H:%M}")
        print(f"firmware         {info.firmware_version:#06x} of {info.firmware_date:%Y-%m-%d}")
        print(f"hardware         revision {info.hardware_revision}, up {info.up_time}")
        print(f"baud rates       {info.can_baud}; {info.uart_baud}")
        print(f"product          {product.model_id} {product.model_version}, "
              f"software {product.software_version}, serial {product.serial_code}")
        print(f"NMEA 2000        address {can.address}, NAME {can.name:016X}")
        print(f"operating mode   {gw.operating_mode().mode:#06x}")
        print(f"receive PGNs     {' '.join(map(str, gw.rx_pgn_list().pgns))}")
        print(f"transmit PGNs    {' '.join(map(str, gw.tx_pgn_list().pgns))}")


if __name__ == "__main__":
    main()
