"""Device commands against the simulator: what each query decodes to, what
each setter sends and changes, and the time-outs of a silent gateway."""

import builtins
import datetime
import os
import time

import pytest

import corvane
from corvane import PgnLists, Route

# The simulator's factory contents.
RX_DEFAULT = (59392, 59904, 60928, 126208, 126464, 126992, 126996, 127250, 127251, 127257,
              128259, 128267, 129025, 129026, 129029, 130306, 130310, 130312)
TX_DEFAULT = (59392, 59904, 60928, 126208, 126464, 126720, 126993, 126996)

QUERIES = [
    ("hardware_info", lambda gw: gw.hardware_info(), dict(
        model_id=14, model="CVN-M14", manufactured=datetime.datetime(2022, 11, 17, 14, 32, 10),
        firmware_version=0x0214, firmware_date=datetime.datetime(2023, 3, 9, 9, 15, 0),
        hardware_revision=3, can_baud_code=5, can_baud="CAN 250000 BPS (NMEA 2000)",
        uart_baud_code=7, uart_baud="UART 115200 Baud")),
    ("product_info", lambda gw: gw.product_info(), dict(
        n2k_version=2100, product_code=1402, certification_level=1, load_equivalency=2,
        model_id="CV-GW20 NMEA 2000 Gateway", software_version="2.14.0 (2023-03-09)",
        model_version="Rev C", serial_code="00271828")),
    ("operating_mode", lambda gw: gw.operating_mode(), dict(mode=1)),
    ("can_config", lambda gw: gw.can_config(), dict(
        address=35, name=0xC032820054A07123, settings=b"\x05\x00\x01")),
    ("can_info 1", lambda gw: gw.can_info(1), dict(control=1, text="Nav station, port side")),
    ("can_info 2", lambda gw: gw.can_info(2), dict(text="Installed 2023-04-02")),
    ("can_info 3", lambda gw: gw.can_info(3), dict(text="CV-GW20 gateway")),
    ("hardware_baud_codes", lambda gw: tuple((p.code, p.highest_code)
                                             for p in gw.hardware_baud_codes().ports),
     ((2, 10), (2, 10), (7, 10))),
    ("port_baud_codes", lambda gw: gw.port_baud_codes().ports[2], dict(
        port=2, code=7, baud="UART 115200 Baud", highest_code=10)),
    ("port_p_codes", lambda gw: gw.port_p_codes(), dict(codes=(0, 1, 2))),
    ("port_dup_delete", lambda gw: gw.port_dup_delete(), dict(codes=(1, 1, 0))),
    ("total_time", lambda gw: gw.total_time(), dict(valid=True, total_time=1843)),
    ("rx_pgn_list", lambda gw: gw.rx_pgn_list().pgns, RX_DEFAULT),
    ("tx_pgn_list", lambda gw: gw.tx_pgn_list().entries[6], dict(
        pgn=126993, value1=60000, value2=0xFFFFFFFF, value3=7)),
    ("rx_pgn", lambda gw: gw.rx_pgn(127250), dict(pgn=127250, enabled=True, value1=0)),
    ("rx_pgn absent", lambda gw: gw.rx_pgn(65280), dict(pgn=65280, enabled=False)),
    ("tx_pgn", lambda gw: gw.tx_pgn(126993), dict(
        pgn=126993, enabled=True, value1=60000, value2=0xFFFFFFFF, value3=7)),
    ("pgn_list_params", lambda gw: gw.pgn_list_params(), dict(
        param1=len(RX_DEFAULT), param2=54, param3=len(TX_DEFAULT), param4=54, param7=1)),
    ("system_status", lambda gw: gw.system_status(), dict(
        entries1=(bytes([0, 1, 12, 0, 0, 0]), bytes([1, 1, 0, 3, 0, 0]),
                  bytes([2, 1, 18, 9, 0, 0])),
        entries2=(bytes([0, 4, 21, 0]), bytes([1, 2, 9, 0])))),
]


def fields(value, expected):
    if isinstance(expected, dict):
        return {name: getattr(value, name) for name in expected}
    return value


@pytest.mark.parametrize("query, expected", [case[1:] for case in QUERIES],
                         ids=[case[0] for case in QUERIES])
def test_each_query_decodes_the_gateways_reply(gateway, query, expected):
    assert fields(query(gateway), expected) == expected


def test_a_reply_says_what_it_answers(gateway):
    info = gateway.hardware_info()
    assert (info.reply.data_type, info.reply.name) == (0xA010, "ddHardwareInfo")
    assert info.reply.route == Route.BST_FRAME and info.reply.source is None
    assert 0 <= info.reply.elapsed_ms < 2000
    assert datetime.timedelta(0) <= info.up_time < datetime.timedelta(minutes=5)


def pgn_bytes(pgn):
    return " ".join(f"{b:02X}" for b in pgn.to_bytes(4, "little"))


# Each setter, what the simulator receives (code byte first) and what reading
# back gives. Each row runs on a simulator of its own, from the factory
# settings; a row whose setting would read back the same untouched first
# makes an earlier change of its own.
SETTERS = [
    ("operating mode", lambda gw: gw.set_operating_mode(0x0203), "A011", "11 03 02",
     lambda gw: gw.operating_mode().mode, 0x0203),
    ("port baud codes", lambda gw: gw.set_port_baud_codes([3, 3, 7]), "A012",
     "12 03 03 03 07", lambda gw: tuple(p.code for p in gw.port_baud_codes().ports),
     (3, 3, 7)),
    ("hardware baud codes", lambda gw: gw.set_hardware_baud_codes([2, 6]), "A016", "16 02 02 06",
     lambda gw: tuple(p.code for p in gw.hardware_baud_codes().ports), (2, 6)),
    ("port P codes", lambda gw: gw.set_port_p_codes([2, 1, 0]), "A013", "13 03 02 01 00",
     lambda gw: gw.port_p_codes().codes, (2, 1, 0)),
    ("duplicate deletion", lambda gw: gw.set_port_dup_delete([0, 0, 1]), "A014",
     "14 03 00 00 01", lambda gw: gw.port_dup_delete().codes, (0, 0, 1)),
    ("total time", lambda gw: gw.set_total_time(99), "A015", "15 63 00 00 00 00 00 00 00",
     lambda gw: gw.total_time().total_time, 99),
    ("CAN settings", lambda gw: gw.set_can_config(1, 2, 3), "A042", "42 01 02 03",
     lambda gw: gw.can_config().settings, b"\x01\x02\x03"),
    ("CAN text", lambda gw: gw.set_can_info(2, "Aft"), "A044", "44 05 01 41 66 74",
     lambda gw: gw.can_info(2).text, "Aft"),
    ("receive PGN on", lambda gw: gw.set_rx_pgn(130311, True), "A046",
     f"46 {pgn_bytes(130311)} 01", lambda gw: 130311 in gw.rx_pgn_list().pgns, True),
    ("receive PGN value", lambda gw: gw.set_rx_pgn(130311, True, value1=7), "A046",
     f"46 {pgn_bytes(130311)} 01 07 00 00 00", lambda gw: gw.rx_pgn(130311).value1, 7),
    ("transmit PGN values", lambda gw: gw.set_tx_pgn(130311, True, 1000, 5), "A047",
     f"47 {pgn_bytes(130311)} 01 E8 03 00 00 05 00 00 00",
     lambda gw: (gw.tx_pgn(130311).value1, gw.tx_pgn(130311).value2), (1000, 5)),
    ("transmit PGN off", lambda gw: gw.set_tx_pgn(126993, False), "A047",
     f"47 {pgn_bytes(126993)} 00", lambda gw: gw.tx_pgn(126993).enabled, False),
    ("lists changed", lambda gw: gw.set_rx_pgn(130311, True), "A046",
     f"46 {pgn_bytes(130311)} 01", lambda gw: gw.pgn_list_params().param7, 0),
    ("activate lists", lambda gw: (gw.set_rx_pgn(130311, True), gw.activate_pgn_lists()),
     "A04B", "4B", lambda gw: gw.pgn_list_params().param7, 1),
    ("clear receive list", lambda gw: gw.clear_pgn_list(PgnLists.RX), "A04A", "4A 00",
     lambda gw: gw.rx_pgn_list().pgns, ()),
    ("default receive list",
     lambda gw: (gw.clear_pgn_list(PgnLists.RX), gw.default_pgn_list(PgnLists.RX)), "A04C",
     "4C 00", lambda gw: gw.rx_pgn_list().pgns, RX_DEFAULT),
    ("commit", lambda gw: (gw.set_operating_mode(0x0203), gw.commit_to_eeprom().name), "A001",
     "01", lambda gw: gw.operating_mode().mode, 0x0203),
]


@pytest.mark.parametrize("set_it, data_type, payload, read_back, expected",
                         [case[1:] for case in SETTERS], ids=[case[0] for case in SETTERS])
def test_each_setter_sends_its_command_and_changes_the_setting(quiet_sim, quiet_gateway, set_it,
                                                               data_type, payload, read_back,
                                                               expected):
    set_it(quiet_gateway)
    line = f"via BST frame: {payload}"
    assert quiet_sim.wait_for_output(
        lambda printed: printed.startswith(f"command {data_type} ") and
        printed.endswith(line)), quiet_sim.output[-3:]
    assert read_back(quiet_gateway) == expected


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="no thread states to read")
def test_a_paused_simulator_has_stopped_when_pause_returns(sim):
    # A thread still running after pause() returned would answer the command
    # a test sends next: under load that made a silenced gateway reply.
    def states():
        out = []
        for task in os.listdir(f"/proc/{sim.pid}/task"):
            with open(f"/proc/{sim.pid}/task/{task}/stat") as stat:
                out.append(stat.read().rsplit(")", 1)[1].split()[0])
        return out
    for _ in range(100):
        sim.pause()
        try:
            running = [state for state in states() if state not in ("T", "t")]
        finally:
            sim.resume()
        assert not running


@pytest.mark.parametrize("timeout, least, most", [(5.0, 1.5, 4.5), (0.3, 0.25, 1.5)],
                         ids=["library's time-out", "caller's time-out"])
def test_a_silenced_gateway_times_out(quiet_sim, quiet_gateway, timeout, least, most):
    # A simulator of its own: the reply to the command sent while it was
    # stopped comes once it runs on, and must not reach another test.
    quiet_sim.pause()
    try:
        start = time.monotonic()
        with pytest.raises(corvane.TimeoutError) as raised:
            quiet_gateway.hardware_info(timeout=timeout)
        waited = time.monotonic() - start
    finally:
        quiet_sim.resume()
    error = raised.value
    assert isinstance(error, builtins.TimeoutError) and isinstance(error, corvane.CorvaneError)
    assert (error.code, error.name, error.data_type) == (-1157, "RC_NO_RESPONSE", 0xA010)
    assert least <= waited <= most
    assert quiet_gateway.hardware_info().model_id == 14  # and answers again once it may


def test_a_rebooting_gateway_is_silent_then_reports_its_start():
    with corvane.simulator(rate=0) as device, corvane.Gateway(device) as gw:
        gw.set_operating_mode(7)  # not committed: the reboot undoes it
        gw.reboot()
        with pytest.raises(corvane.TimeoutError):
            gw.operating_mode(timeout=1)
        report = gw.startup_status(timeout=6)
        assert (report.status, report.status_byte) == (1, 0)
        assert gw.operating_mode().mode == 1
