"""Failures raise CorvaneError with the library's result code, its name and
its text; arguments Python can judge itself raise ValueError first."""

import os
import re
import subprocess
import sys

import pytest

import corvane
from corvane import PgnLists


def expect_error(action, name, *words):
    with pytest.raises(corvane.CorvaneError) as raised:
        action()
    error = raised.value
    assert (error.name, error.code) == (name, getattr(corvane.ResultCode, name).value)
    assert error.text == corvane.result_text(error.code) and error.text in str(error)
    for word in words:
        assert word in str(error)
    return error


@pytest.mark.parametrize("device, name, words", [
    ("/dev/corvane-no-such-device", "RC_PORT_OPEN_FAILED", ["no such device"]),
    ("/dev/null", "RC_GET_COMM_STATE_FAILED", ["not a serial device"]),
    ("COM0", "RC_BAD_PORT_NUMBER", ["COM0"]),
    ("COM251", "RC_BAD_PORT_NUMBER", []),
    ("COM120", "RC_PORT_OPEN_FAILED", []),  # a number that names no device
], ids=["missing device", "not a serial device", "COM0", "COM251", "unmapped COM number"])
def test_a_device_that_cannot_be_opened(device, name, words):
    gw = corvane.Gateway(device)
    expect_error(gw.open, name, device, *words)
    assert not gw.is_open
    expect_error(gw.hardware_info, "RC_BAD_HANDLE", "not open")


def test_a_held_device_is_refused_until_its_holder_closes(sim, gateway):
    other = corvane.Gateway(sim.device)
    error = expect_error(other.open, "RC_PORT_OPEN_FAILED",
                         "held by this program (another Gateway has it open)")
    assert error.reason == corvane.OpenFailure.IN_USE
    # A failed open gives its port number back: the list names only the
    # holder's.
    assert [p.number for p in corvane.list_ports() if p.description == sim.device] == \
        [gateway.port_number]
    gateway.close()
    try:
        with other:
            assert other.link_status == corvane.LinkStatus.OPEN
    finally:
        gateway.open()


def test_a_device_held_by_another_process_names_it(quiet_sim):
    holder = subprocess.Popen(
        [sys.executable, "-c", "import sys, corvane\n"
         "with corvane.Gateway(sys.argv[1]):\n"
         "    print('open', flush=True)\n"
         "    sys.stdin.read()\n", quiet_sim.device],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    try:
        assert holder.stdout.readline() == "open\n"
        error = expect_error(corvane.Gateway(quiet_sim.device).open, "RC_PORT_OPEN_FAILED")
        assert re.search(rf"held by another program \(python[\d.]*, pid {holder.pid}\)",
                         str(error)), str(error)
    finally:
        holder.communicate(timeout=20)


def test_an_open_device_is_listed_as_in_use(sim, gateway):
    listed = [p for p in corvane.list_ports() if p.number == gateway.port_number]
    assert listed == [corvane.PortInfo(gateway.port_number, f"COM{gateway.port_number}",
                                       corvane.PortStatus.IN_USE, sim.device)]


LONG_NAME = "x" * 300


@pytest.mark.parametrize("action, name", [
    (lambda gw: setattr(gw, "n2k_address", 252), "RC_BAD_N2K_ADDRESS"),
    (lambda gw: setattr(gw, "command_route", 3), "RC_BAD_STREAM"),
    (lambda gw: gw.clear_pgn_list(PgnLists.BOTH + 1), "RC_BAD_PARAMETER"),
    (lambda gw: gw.default_pgn_list(-1), "RC_BAD_PARAMETER"),
    (lambda gw: gw.set_port_baud_codes([7] * 200), "RC_COMMAND_NOT_STARTED"),
    (lambda gw: gw.log(None, corvane.LogFlags.RX), "RC_LOG_NO_NAME"),
    (lambda gw: gw.log(LONG_NAME), "RC_LOG_NAME_TOO_LONG"),
    (lambda gw: gw.log("/corvane-no-such-folder/trace"), "RC_LOG_OPEN_FAILED"),
], ids=["N2K address", "route", "list selector", "negative selector", "too many codes",
        "log without name", "log name too long", "log folder missing"])
def test_arguments_the_library_refuses(gateway, action, name):
    expect_error(lambda: action(gateway), name)


@pytest.mark.parametrize("action", [
    lambda gw: gw.send_n2k(1 << 18, b""),
    lambda gw: gw.send_n2k(127250, b"", priority=8),
    lambda gw: gw.send_n2k(127250, bytes(225)),
    lambda gw: gw.send_nmea0183("GPGLL,1"),
    lambda gw: gw.send_nmea0183("$" + "A" * 300),
    lambda gw: gw.send_bst(256, b""),
    lambda gw: gw.send_bst(0x42, bytes(237)),
    lambda gw: gw.can_info(4),
    lambda gw: gw.set_can_info(3, "x" * 39),
], ids=["PGN", "priority", "N2K length", "sentence start", "sentence length", "BST id",
        "BST length", "CAN field", "CAN text"])
def test_arguments_python_refuses_before_the_library(gateway, action):
    with pytest.raises(ValueError):
        action(gateway)
    assert gateway.tx_pending == 0


def test_logging_records_both_directions(gateway, tmp_path):
    base = tmp_path / "trace"
    gateway.log(base)
    gateway.hardware_info()
    gateway.log(None, corvane.LogFlags.NONE)
    for direction in ("rx", "tx"):
        path = f"{base}.{direction}.ebl"
        assert os.path.getsize(path) > 0, path


def test_a_closed_gateway_refuses_everything(sim):
    gw = corvane.Gateway(sim.device)
    for action in (gw.hardware_info, gw.n2k, gw.loading, lambda: gw.send_bst(1, b"")):
        expect_error(action, "RC_BAD_HANDLE", "not open")
    gw.close()  # closing twice, or unopened, is fine


def test_why_an_open_failed_and_the_library_s_texts():
    with pytest.raises(corvane.CorvaneError) as raised:
        corvane.Gateway("/dev/corvane-no-such-device").open()
    assert raised.value.reason == corvane.OpenFailure.NOT_FOUND
    # The texts are the library's own.
    assert corvane.result_text(corvane.ResultCode.RC_PORT_OPEN_FAILED) == "port open failed"
    assert corvane.result_text(12345) == "unknown result code"
    from corvane import _native
    assert corvane.library_version() == (_native.VCOMMS_VERSION_MAJOR, _native.VCOMMS_VERSION_MINOR,
                                         _native.VCOMMS_VERSION_PATCH)
