"""Each way of receiving (iterators, callbacks, an asyncio stream) delivers
the simulator's traffic of every kind."""

import asyncio
import functools
import threading
import time
from typing import Dict, Iterator, List

import pytest

import corvane
from corvane import BstMessage, N2kMessage, Nmea0183Sentence

from conftest import wait_until

# The simulator's built-in scenario: PGN -> source.
N2K_SOURCES = {127250: 12, 129025: 25, 128259: 30, 130306: 40}
TALKERS = {"$GPRMC", "$GPGGA", "$IIMWV"}
BST_IDS = {0x93, 0xA0}  # NMEA 2000 as received, and the system status report
KINDS = (N2kMessage, Nmea0183Sentence, BstMessage)


@pytest.fixture(scope="module")
def sim() -> Iterator[corvane.Simulator]:
    # Four times the scenario's rates: every item comes at least every 250 ms.
    simulator = corvane.simulator(rate=4)
    with simulator:
        yield simulator


def checksum_holds(text: str) -> bool:
    body, _, digits = text[1:].rpartition("*")
    return digits == f"{functools.reduce(lambda x, c: x ^ ord(c), body, 0):02X}"


def complete(kind: type, messages: List[object]) -> bool:
    if kind is N2kMessage:
        return N2K_SOURCES.keys() <= {m.pgn for m in messages}
    if kind is Nmea0183Sentence:
        return TALKERS <= {m.text.split(",")[0] for m in messages}
    return BST_IDS <= {m.id for m in messages}


def check_traffic(received: Dict[type, List[object]]) -> None:
    for kind in KINDS:
        assert complete(kind, received[kind]), (kind, received[kind][:5])
    for m in received[N2kMessage]:
        assert isinstance(m, N2kMessage)
        if m.pgn in N2K_SOURCES:
            assert (m.source, m.priority, m.destination, len(m.data)) == \
                (N2K_SOURCES[m.pgn], 2, 255, 8), m
    for s in received[Nmea0183Sentence]:
        assert isinstance(s, Nmea0183Sentence) and checksum_holds(s.text), s
    status = [m for m in received[BstMessage] if m.id == 0xA0]
    assert all(isinstance(m, BstMessage) for m in received[BstMessage])
    assert status[0].data[0] == 0xF2, status[0]  # the report's code byte


def by_iterators(gw: corvane.Gateway) -> Dict[type, List[object]]:
    iterators = {N2kMessage: gw.n2k, Nmea0183Sentence: gw.nmea0183, BstMessage: gw.bst}
    received: Dict[type, List[object]] = {}
    for kind, iterate in iterators.items():
        received[kind] = []
        for message in iterate(timeout=3):
            received[kind].append(message)
            if complete(kind, received[kind]):
                break
    return received


def by_callbacks(gw: corvane.Gateway) -> Dict[type, List[object]]:
    received: Dict[type, List[object]] = {kind: [] for kind in KINDS}
    threads = set()

    def collector(kind: type):
        def collect(message: object) -> None:
            threads.add(threading.get_ident())
            received[kind].append(message)
        return collect

    subscriptions = [gw.on_n2k(collector(N2kMessage)),
                     gw.on_nmea0183(collector(Nmea0183Sentence)),
                     gw.on_bst(collector(BstMessage))]
    wait_until(lambda: all(complete(k, list(received[k])) for k in KINDS))
    for subscription in subscriptions:
        subscription.cancel()
    assert threading.get_ident() not in threads  # called on the library's threads
    return received


def by_stream(gw: corvane.Gateway) -> Dict[type, List[object]]:
    received: Dict[type, List[object]] = {kind: [] for kind in KINDS}

    async def main() -> float:
        ticks = 0

        async def tick() -> None:
            nonlocal ticks
            while True:
                await asyncio.sleep(0.01)
                ticks += 1

        ticker = asyncio.ensure_future(tick())
        start = time.monotonic()
        async with gw.stream() as stream:
            async for message in stream:
                received[type(message)].append(message)
                if all(complete(k, received[k]) for k in KINDS):
                    break
        elapsed = time.monotonic() - start
        ticker.cancel()
        # The loop ran on while the stream waited: most 10 ms ticks came.
        return ticks / (elapsed / 0.01)

    share = asyncio.run(asyncio.wait_for(main(), timeout=5))
    assert share > 0.5, f"the event loop ran only {share:.0%} of the time"
    return received


@pytest.mark.parametrize("receive", [by_iterators, by_callbacks, by_stream],
                         ids=["iterator", "callback", "asyncio"])
def test_each_receive_style_delivers_every_kind_of_traffic(gateway, receive):
    check_traffic(receive(gateway))


def test_a_stream_of_one_kind_gets_only_that_kind(gateway):
    async def main() -> List[object]:
        got = []
        async with gateway.stream(Nmea0183Sentence) as stream:
            async for message in stream:
                got.append(message)
                if len(got) == 5:
                    return got
        return got

    got = asyncio.run(asyncio.wait_for(main(), timeout=5))
    assert [type(m) for m in got] == [Nmea0183Sentence] * 5


def test_closing_the_gateway_ends_iterators_and_streams(sim, gateway):
    # The module's gateway holds the device; this one needs it for itself.
    gateway.close()
    gw = corvane.Gateway(sim.device).open()
    iterator = gw.n2k()
    ended = []

    async def main() -> None:
        stream = gw.stream()
        threading.Timer(0.3, gw.close).start()
        async for _ in stream:
            pass
        ended.append("stream")

    asyncio.run(asyncio.wait_for(main(), timeout=5))
    assert ended == ["stream"]
    list(iterator)  # ends rather than waiting for ever
    with pytest.raises(StopIteration):
        next(iterator)
    gateway.open()  # for the tests after this one


def test_the_link_reports_its_state_and_loading(gateway):
    assert gateway.link_status == corvane.LinkStatus.OPEN
    assert gateway.tx_pending == 0
    assert wait_until(lambda: gateway.loading().rx_percent > 0, timeout=5)
    assert 0 < gateway.loading().rx_percent < 100


def test_the_statistics_count_the_traffic_and_reset(gateway):
    assert wait_until(lambda: gateway.statistics().n183_sentences >= 2, timeout=5)
    stats = gateway.statistics()
    assert stats.bytes_received > 0 and stats.bst_frames > 0
    # A clean line drops nothing.
    assert stats.bst_bad_checksum == stats.n183_bad_checksum == stats.link_failures == 0
    gateway.reset_statistics()
    after = gateway.statistics()
    assert after.bytes_received < stats.bytes_received
    assert after.writes == after.commands_sent == 0
