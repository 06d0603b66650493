"""The package and the library's threads: a callback that raises, gateways
that are never closed, and an interpreter that exits with one open."""

import gc
import logging
import os
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import corvane

from conftest import os_threads, wait_until


def test_a_callback_that_raises_is_reported_once_then_counted(gateway, caplog, monkeypatch):
    monkeypatch.setattr(corvane.Subscription, "REPEAT_INTERVAL", 0.3)
    calls = []

    def fragile(message):
        calls.append(message)
        raise ValueError(f"callback fault {len(calls)}")

    def logged():
        return [r for r in caplog.records if r.name == "corvane"]

    caplog.set_level(logging.ERROR, logger="corvane")
    with gateway.n2k(timeout=3) as alongside, gateway.on_n2k(fragile):
        assert wait_until(lambda: len(logged()) >= 3)
        assert next(alongside).pgn > 0  # the iterator still receives
    records = logged()
    # The first failure comes with its traceback, the later ones as counts.
    assert records[0].exc_info and records[0].exc_info[0] is ValueError
    assert "fragile" in records[0].getMessage() and "keeps running" in records[0].getMessage()
    assert not any(r.exc_info for r in records[1:])
    counted = [int(r.getMessage().split(" raised ")[1].split()[0]) for r in records[1:]]
    assert all(n >= 1 for n in counted)
    assert 1 + sum(counted) <= len(calls)
    assert len(records) < len(calls)  # not one line per message
    assert gateway.link_status == corvane.LinkStatus.OPEN
    assert gateway.hardware_info().model_id == 14


@pytest.mark.parametrize("callback", [None, 42, "print"])
def test_a_callback_that_cannot_be_called_is_refused(gateway, callback):
    for register in (gateway.on_n2k, gateway.on_nmea0183, gateway.on_bst):
        with pytest.raises(TypeError, match="callable"):
            register(callback)


def test_a_cancelled_callback_is_called_no_more(gateway):
    calls = []
    subscription = gateway.on_nmea0183(calls.append)
    assert wait_until(lambda: calls)
    subscription.cancel()
    count = len(calls)
    time.sleep(1.2)  # a sentence comes at least every 500 ms
    assert len(calls) == count


def never_closed(device, case):
    """Opens a gateway with every kind of listener and drops it unclosed;
    returns an iterator of it and the number of threads it ran with."""
    gw = corvane.Gateway(device).open()
    received = threading.Event()
    if case == "dropped in its own callback":
        holder = [gw]

        def drop(message):
            holder.clear()  # the last reference goes, on the library's thread
            received.set()
        gw.on_n2k(drop)
    elif case == "collected as a cycle":
        gw.on_n2k(lambda message: (gw.link_status, received.set()))
    else:
        gw.on_n2k(lambda message: received.set())
    gw.on_nmea0183(lambda sentence: None)
    iterator = gw.bst()
    gw.hardware_info()  # a decode callback too
    threads = os_threads()
    assert received.wait(3)
    return iterator, threads


@pytest.mark.parametrize("case", ["dropped", "collected as a cycle",
                                  "dropped in its own callback"])
def test_a_gateway_never_closed_ends_its_threads_when_collected(sim, gateway, case):
    gateway.close()  # the device for the gateway of this test
    try:
        before = os_threads()
        iterator, running = never_closed(sim.device, case)
        assert running > before
        if case == "collected as a cycle":
            assert os_threads() == running  # kept alive by the cycle until now
        start = time.monotonic()
        gc.collect()
        # Generous bounds: under a sanitizer on a busy machine the threads
        # take seconds to end; a hang would take forever.
        assert time.monotonic() - start < 4, "collection waited"

        # A callback that runs on a library thread while a collection looks
        # holds the gateway in its frame, and that collection finds it still
        # reachable: the following ones collect it.
        def collected_and_ended():
            gc.collect()
            return os_threads() <= before
        assert wait_until(collected_and_ended, timeout=20), f"{os_threads() - before} threads left"
        list(iterator)  # its gateway closed: it ends
        # The device was released.
        with corvane.Gateway(sim.device) as again:
            assert again.link_status == corvane.LinkStatus.OPEN
    finally:
        gateway.open()


EXIT_SCRIPT = textwrap.dedent("""
    import sys, threading, corvane
    gw = corvane.Gateway(sys.argv[1]).open()
    seen = threading.Event()
    gw.on_n2k(lambda m: seen.set())
    gw.on_nmea0183(lambda s: None)
    gw.on_bst(lambda m: None)
    gw.hardware_info()
    assert seen.wait(3)
    print("exiting with the gateway open", flush=True)
""")


def test_the_interpreter_exits_cleanly_with_a_gateway_open():
    # Under a flood the library's threads are inside Python callbacks all
    # the time: an interpreter that finalised under them would abort.
    package = os.path.dirname(os.path.dirname(corvane.__file__))
    environment = dict(os.environ, PYTHONPATH=package)
    with corvane.simulator(rate="flood") as device:
        done = subprocess.run([sys.executable, "-c", EXIT_SCRIPT, device], env=environment,
                              capture_output=True, text=True, timeout=20)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == "exiting with the gateway open\n"
