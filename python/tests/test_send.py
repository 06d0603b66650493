"""What the gateway object sends reaches the simulator exactly: each kind
of message, and device commands by each route."""

import functools

import pytest

from corvane import Route


def with_checksum(body: str) -> str:
    return f"{body}*{functools.reduce(lambda x, c: x ^ ord(c), body[1:], 0):02X}"


def hex_bytes(data: bytes) -> str:
    return " ".join(f"{b:02X}" for b in data)


LONG = bytes(range(200))  # more than one CAN frame's worth, with DLE bytes

# What is sent, and the line the simulator prints on receiving it.
SENDS = [
    ("n2k", lambda gw: gw.send_n2k(126208, bytes([1, 2, 3, 4, 5, 6, 7, 8]), priority=3,
                                   destination=42),
     "NMEA 2000 PGN 126208 to 42: 01 02 03 04 05 06 07 08"),
    ("n2k long", lambda gw: gw.send_n2k(126996, LONG), f"NMEA 2000 PGN 126996 to 255: "
     f"{hex_bytes(LONG)}"),
    ("nmea0183", lambda gw: gw.send_nmea0183("$PCVNT,1,A"), "sentence " + with_checksum(
        "$PCVNT,1,A")),
    # A checksum field and CR LF given are replaced by the library's own.
    ("nmea0183 checksum given", lambda gw: gw.send_nmea0183("!AIVDM,2,B*00\r\n"),
     "sentence " + with_checksum("!AIVDM,2,B")),
    ("bst", lambda gw: gw.send_bst(0x42, b"\x01\x10\x03"), "frame 42 03 01 10 03"),
    ("bst empty", lambda gw: gw.send_bst(0x43, b""), "frame 43 00"),
]


@pytest.mark.parametrize("send, line", [case[1:] for case in SENDS],
                         ids=[case[0] for case in SENDS])
def test_the_simulator_receives_each_kind_exactly(sim, gateway, send, line):
    send(gateway)
    assert sim.wait_for_output(lambda printed: printed == line, timeout=3) == line, \
        sim.output[-5:]


ROUTE_NAMES = {Route.BST_FRAME: "BST frame", Route.ARMOURED_SENTENCE: "armoured sentence",
               Route.N2K: "NMEA 2000"}


@pytest.mark.parametrize("route", list(Route), ids=[r.name for r in Route])
def test_commands_go_and_replies_come_by_each_route(sim, gateway, route):
    gateway.command_route = route
    try:
        assert gateway.command_route == route
        info = gateway.hardware_info()
    finally:
        gateway.command_route = Route.BST_FRAME
    assert info.model_id == 14 and info.reply.route == route
    # Over NMEA 2000 the reply comes from the gateway's own address.
    assert info.reply.source == (35 if route == Route.N2K else None)
    assert sim.wait_for_output(f"command A010 ddHardwareInfo via {ROUTE_NAMES[route]}")
