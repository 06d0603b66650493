"""Serial ports: the machine's list, and the COM numbers the package gives
to devices named by path."""

import os
import re
import threading
from dataclasses import dataclass
from enum import IntEnum
from typing import List, Optional, Set, Union

from . import _native
from ._errors import check

PathLike = Union[str, "os.PathLike[str]"]

#: The COM numbers mapped to paths, from the top down: far above the
#: numbers the library's default rule gives to real devices.
FIRST_MAPPED_PORT = 250
LAST_MAPPED_PORT = 97

_lock = threading.Lock()
_mapped: Set[int] = set()


class PortStatus(IntEnum):
    """Whether a listed port can be opened."""

    AVAILABLE = _native.PORT_AVAILABLE
    ERROR = _native.PORT_ERROR
    IN_USE = _native.PORT_IN_USE


@dataclass(frozen=True)
class PortInfo:
    """One serial port of the machine: its COM number, that number as a
    name (``"COM33"``, which :class:`corvane.Gateway` accepts), whether it
    can be opened, and the library's description of it (on Linux the USB
    product and maker, else the device path)."""

    number: int
    name: str
    status: PortStatus
    description: str


def list_ports() -> List[PortInfo]:
    """The machine's serial ports in ascending order: those mapped to a
    path (also by open gateways), then those of the default rule whose
    device is present."""
    lib = _native.library()
    found = _native.SerialPortList()
    check(lib.VCommsEnumerateSerialPorts(found), "cannot list the serial ports")
    ports = []
    for k in range(min(found.count, len(found.port))):
        number = found.port[k]
        description = lib.VCommsEnumerateSerialPortsGetName(number) or b""
        ports.append(PortInfo(number, f"COM{number}", PortStatus(found.status[k]),
                              os.fsdecode(description)))
    return ports


def com_number(device: str) -> Optional[int]:
    """The number of a "COMn" name (any case), else None."""
    match = re.fullmatch(r"(?i)com(\d{1,3})", device)
    return int(match.group(1)) if match else None


def map_device(path: PathLike) -> int:
    """Gives the device at `path` a free COM number for this process."""
    raw = os.fsencode(path)
    with _lock:
        free = [n for n in range(FIRST_MAPPED_PORT, LAST_MAPPED_PORT - 1, -1) if n not in _mapped]
        if not free:
            raise OSError(f"no free port number left for {os.fsdecode(raw)}")
        number = free[0]
        check(_native.library().VCommsSetPortDevice(number, raw),
              f"cannot give {os.fsdecode(raw)} a port number")
        _mapped.add(number)
    return number


def unmap_device(number: int) -> None:
    """Gives a number from :func:`map_device` back."""
    with _lock:
        _native.library().VCommsSetPortDevice(number, None)
        _mapped.discard(number)


def device_holders(path: PathLike) -> List[str]:
    """The processes that have the device at `path` open, as "NAME, pid N"
    (this process too, if it holds it). Found through /proc; empty where the
    system has none or does not let this user look."""
    proc = "/proc"
    try:
        device = os.path.realpath(path)
        pids = [p for p in os.listdir(proc) if p.isdigit()]
    except OSError:
        return []
    holders = []
    for pid in pids:
        try:
            fds = os.listdir(os.path.join(proc, pid, "fd"))
        except OSError:
            continue  # gone, or another user's
        for fd in fds:
            try:
                if os.readlink(os.path.join(proc, pid, "fd", fd)) != device:
                    continue
            except OSError:
                continue
            try:
                with open(os.path.join(proc, pid, "comm"), encoding="utf-8",
                          errors="replace") as comm:
                    name = comm.read().strip()
            except OSError:
                name = ""
            holders.append(f"{name}, pid {pid}" if name else f"pid {pid}")
            break
    return holders
