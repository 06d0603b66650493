"""Fixtures of the package's tests. The CTest test `python` runs them with
CORVANE_LIBRARY and CORVANE_GATEWAYSIM naming the library and the simulator
of the build (and CORVANE_LAYOUT_PROBE, CORVANE_HEADER for the layout
test); run by hand, set the same variables."""

import os
import time
from typing import Callable, Iterator

import pytest

import corvane


def required_path(name: str) -> str:
    value = os.environ.get(name)
    if not value or not os.path.exists(value):
        pytest.fail(f"{name} must name an existing file (it is {value!r}); "
                    "the CTest test 'python' sets it")
    return value


@pytest.fixture(scope="session", autouse=True)
def built_library() -> str:
    return required_path("CORVANE_LIBRARY")


def wait_until(condition: Callable[[], bool], timeout: float = 5.0) -> bool:
    """Polls `condition` until it holds, at most `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def os_threads() -> int:
    """The threads of this process, the library's included."""
    return len(os.listdir("/proc/self/task"))


@pytest.fixture(scope="module")
def sim() -> Iterator[corvane.Simulator]:
    """A simulator at its normal traffic rate, for the tests of one module."""
    simulator = corvane.simulator()
    with simulator:
        yield simulator


@pytest.fixture(scope="module")
def gateway(sim: corvane.Simulator) -> Iterator[corvane.Gateway]:
    """A gateway open on the module's simulator."""
    assert sim.device is not None
    with corvane.Gateway(sim.device) as gw:
        yield gw


@pytest.fixture
def quiet_sim() -> Iterator[corvane.Simulator]:
    """A simulator of the test's own that sends no traffic, for a test that
    changes the gateway's settings."""
    simulator = corvane.simulator(rate=0)
    with simulator:
        yield simulator


@pytest.fixture
def quiet_gateway(quiet_sim: corvane.Simulator) -> Iterator[corvane.Gateway]:
    """A gateway open on the test's own simulator."""
    assert quiet_sim.device is not None
    with corvane.Gateway(quiet_sim.device) as gw:
        yield gw
