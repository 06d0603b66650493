"""corvane.Gateway: one link to a gateway."""

import ctypes
import os
import threading
import weakref
import atexit
from dataclasses import dataclass
from enum import IntEnum, IntFlag
from typing import (Any, Callable, Dict, Generic, Iterable, Optional, Sequence, Set, Tuple,
                    Type, TypeVar, Union)

from . import _native
from ._dispatch import (DECODE_THUNK, Family, MessageIterator, MessageStream, Subscription,
                        in_library_thread, register, unregister)
from ._errors import CorvaneError, TimeoutError, check
from ._messages import (BstMessage, N2kMessage, Nmea0183Sentence, bst_from, bst_record, n2k_from,
                        n2k_record, sentence_from, sentence_record)
from ._ports import PathLike, com_number, device_holders, map_device, unmap_device
from ._records import (BaudCodes, CanConfig, CanInfo, DataType, HardwareInfo, OperatingMode,
                       PgnList, PgnListParams, PortCodes, ProductInfo, Reply, Route, RxPgn,
                       StartupStatus, SystemStatus, TimeProfile, TotalTime, TxPgn,
                       baud_codes_from, can_config_from, can_info_from, hardware_info_from,
                       operating_mode_from, pgn_list_from, pgn_list_params_from, port_codes_from,
                       product_info_from, reply_from, rx_pgn_from, startup_status_from,
                       system_status_from, time_profile_from, total_time_from, tx_pgn_from)

#: Seconds a device command waits for its reply by default. The library
#: itself reports a missing reply after 2 s.
DEFAULT_TIMEOUT = 3.0
#: Messages an iterator or stream holds for its reader before it drops the
#: oldest; as many as a receive queue of the library holds.
DEFAULT_BACKLOG = 1000

Message = Union[N2kMessage, Nmea0183Sentence, BstMessage]


class LinkStatus(IntEnum):
    """The state of the link (VCommsGetLinkStatus)."""

    CLOSED = _native.LINK_CLOSED
    OPEN = _native.LINK_OPEN
    FAILED = _native.LINK_FAILED


class LogFlags(IntFlag):
    """Which directions :meth:`Gateway.log` records."""

    NONE = 0
    RX = 1
    TX = 2
    BOTH = 3


class PgnLists(IntEnum):
    """Which PGN enable list a command acts on."""

    RX = 0
    TX = 1
    BOTH = 2


@dataclass(frozen=True)
class Loading:
    """How busy the serial line is, in percent of its capacity, measured
    over the last second or so; 0 when there is no recent figure."""

    rx_percent: float
    tx_percent: float


class OpenFailure(IntEnum):
    """Why the last open failed (:attr:`CorvaneError.reason` of a failed
    :meth:`Gateway.open`)."""

    NONE = _native.OPEN_FAILURE_NONE
    NOT_FOUND = _native.OPEN_FAILURE_NOT_FOUND
    PERMISSION_DENIED = _native.OPEN_FAILURE_PERMISSION_DENIED
    IN_USE = _native.OPEN_FAILURE_IN_USE
    NOT_SERIAL = _native.OPEN_FAILURE_NOT_SERIAL
    BAUD_RATE = _native.OPEN_FAILURE_BAUD_RATE
    OTHER = _native.OPEN_FAILURE_OTHER


_OPEN_FAILURE_WORDS = {
    OpenFailure.NOT_FOUND: "no such device",
    OpenFailure.PERMISSION_DENIED: "permission denied",
    OpenFailure.IN_USE: "held by another program",
    OpenFailure.NOT_SERIAL: "not a serial device",
    OpenFailure.BAUD_RATE: "the baud rate was refused",
}


def _held_by(device: str) -> Optional[str]:
    """What holds `device`, in the words of a failed open: the other program
    with its pid, or this one when another Gateway of it has the device."""
    holders = device_holders(device)
    mine = f", pid {os.getpid()}"
    others = [h for h in holders if not h.endswith(mine)]
    if others:
        return "held by another program (" + "; ".join(others) + ")"
    if holders:
        return "held by this program (another Gateway has it open)"
    return None


@dataclass(frozen=True)
class Statistics:
    """The link's counters since the gateway was opened or since
    :meth:`Gateway.reset_statistics`: what arrived, what was dropped and why,
    what was written."""

    bytes_received: int
    bytes_sent: int
    bst_frames: int
    bst_bad_checksum: int
    bst_too_long: int
    bst_malformed: int
    n183_sentences: int
    n183_bad_checksum: int
    n183_bad_character: int
    n183_too_long: int
    armoured_sentences: int
    n2k_rx_overwritten: int
    n2k_tx_overwritten: int
    bst_rx_overwritten: int
    bst_tx_overwritten: int
    n183_rx_overwritten: int
    n183_tx_overwritten: int
    writes: int
    writes_failed: int
    commands_sent: int
    replies_completed: int
    replies_timed_out: int
    link_failures: int
    bst_too_short: int
    commands_unsent: int
    log_bytes_lost: int
    reply_parts_swallowed: int


def _snake(name: str) -> str:
    """"n2kRxOverwritten" -> "n2k_rx_overwritten"."""
    return "".join("_" + c.lower() if c.isupper() else c for c in name)


def library_version() -> Tuple[int, int, int]:
    """The version of the loaded library: (major, minor, patch)."""
    version = ctypes.c_uint32()
    check(_native.library().VCommsGetVersion(ctypes.byref(version)), "no version")
    return (version.value >> 16, (version.value >> 8) & 0xFF, version.value & 0xFF)


def _statistics_from(record: "_native.LinkStatistics") -> Statistics:
    fields = {_snake(name): int(getattr(record, name))
              for name, _ in record._fields_ if name not in ("size", "reserved")}
    return Statistics(**fields)


R = TypeVar("R")


@dataclass(frozen=True)
class _Reading(Generic[R]):
    """How the reply of one data type is decoded."""

    data_type: int
    decoder: str
    record: type
    convert: Callable[[Any], R]


def _reading(data_type: int, decoder: str, record: type,
             convert: Callable[[Any], R]) -> _Reading[R]:
    return _Reading(data_type, "VCommsDecode_" + decoder, record, convert)


_HARDWARE_INFO = _reading(DataType.HARDWARE_INFO, "GetHardwareInfo", _native.HardwareInfoRecord,
                          hardware_info_from)
_OPERATING_MODE = _reading(DataType.OPERATING_MODE, "GetOperatingMode",
                           _native.OperatingModeRecord, operating_mode_from)
_HARDWARE_BAUD = _reading(DataType.HARDWARE_BAUD_CODES, "GetHardwareBaudCodes",
                          _native.BaudCodesRecord, baud_codes_from)
_PORT_BAUD = _reading(DataType.PORT_BAUD_CODES, "GetPortBaudCodes", _native.BaudCodesRecord,
                      baud_codes_from)
_PORT_P_CODES = _reading(DataType.PORT_P_CODES, "GetPortPCodes", _native.TagAndDataRecord,
                         port_codes_from)
_PORT_DUP_DELETE = _reading(DataType.PORT_DUP_DELETE, "GetPortDupDelete",
                            _native.TagAndDataRecord, port_codes_from)
_TOTAL_TIME = _reading(DataType.TOTAL_TIME, "GetTotalTime", _native.TotalTimeRecord,
                       total_time_from)
_PRODUCT_INFO = _reading(DataType.PRODUCT_INFO, "GetProductInfoN2K", _native.ProductInfoRecord,
                         product_info_from)
_CAN_CONFIG = _reading(DataType.CAN_CONFIG, "GetCanConfig", _native.CanConfigRecord,
                       can_config_from)
_CAN_INFO = {field: _reading(DataType.CAN_INFO_FIELD1 + field - 1, f"GetCanInfoField{field}",
                             _native.CanInfoRecord, can_info_from) for field in (1, 2, 3)}
_CAN_INFO_LIMIT = {1: _native.VCOMMS_CAN_INFO_TEXT_MAX, 2: _native.VCOMMS_CAN_INFO_TEXT_MAX,
                   3: _native.VCOMMS_CAN_INFO_FIELD3_TEXT_MAX}
_RX_PGN = _reading(DataType.RX_PGN, "GetRxPGN", _native.RxPgnRecord, rx_pgn_from)
_TX_PGN = _reading(DataType.TX_PGN, "GetTxPGN", _native.TxPgnRecord, tx_pgn_from)
_RX_PGN_LIST = _reading(DataType.RX_PGN_LIST, "GetRxPGNList", _native.PgnListRecord,
                        lambda r: pgn_list_from(r, transmit=False))
_TX_PGN_LIST = _reading(DataType.TX_PGN_LIST, "GetTxPGNList", _native.PgnListRecord,
                        lambda r: pgn_list_from(r, transmit=True))
_PGN_LIST_PARAMS = _reading(DataType.PGN_LIST_PARAMS, "GetParamsPGNEnableLists",
                            _native.ParamsRecord, pgn_list_params_from)
_STARTUP_STATUS = _reading(DataType.STARTUP_STATUS, "GetStartupStatus",
                           _native.StartupStatusRecord, startup_status_from)
_SYSTEM_STATUS = _reading(DataType.SYSTEM_STATUS, "GetSystemStatus", _native.SystemStatusRecord,
                          system_status_from)
_TIME_PROFILE = _reading(DataType.TIME_PROFILER, "GetDbgTimeProfiler", _native.ProfilerRecord,
                         time_profile_from)


class _Link:
    """An open instance and everything the library's threads reach. It
    holds no reference to its Gateway, so that a Gateway the program drops
    can be collected (and closes its link as it goes)."""

    def __init__(self, handle: int, port: int, mapped: bool, device: str) -> None:
        lib = _native.library()
        self.handle = handle
        self.port = port
        self.device = device
        self._mapped = mapped
        self.families: Dict[type, Family] = {
            N2kMessage: Family("NMEA 2000 messages", handle, lib.VCommsN2K_Read,
                               lib.VCommsN2K_SetRxCallback, lib.VCommsN2K_FlushRx,
                               _native.N2kMessage, n2k_from),
            Nmea0183Sentence: Family("NMEA 0183 sentences", handle, lib.VCommsN183_Read,
                                     lib.VCommsN183_SetRxCallback, lib.VCommsN183_FlushRx,
                                     _native.N183Sentence, sentence_from),
            BstMessage: Family("BST messages", handle, lib.VCommsBST_Read,
                               lib.VCommsBST_SetRxCallback, lib.VCommsBST_FlushRx,
                               _native.BstMessage, bst_from),
        }
        self.closed = False
        self._close_lock = threading.Lock()
        self._changed = threading.Condition(threading.Lock())
        self._status: Dict[int, int] = {}  # data type -> DECODE_COMPLETE or DECODE_TIMEOUT
        self._decoding: Set[int] = set()
        self._decoding_lock = threading.Lock()
        self._asking: Dict[int, threading.Lock] = {}
        self._context = register(self)

    # On the library's tracker thread.
    def on_decode(self, data_type: int, status: int) -> None:
        with self._changed:
            # A completed reply is not undone by a later time-out report.
            if self._status.get(data_type) != _native.DECODE_COMPLETE:
                self._status[data_type] = status
            self._changed.notify_all()

    def _decode_replies_of(self, data_type: int) -> None:
        with self._decoding_lock:
            if data_type in self._decoding:
                return
            check(_native.library().VCommsDecode_SetCallback(self.handle, data_type, DECODE_THUNK,
                                                             self._context),
                  f"cannot wait for replies of data type {data_type:#06x}")
            self._decoding.add(data_type)

    def ask(self, reading: _Reading[R], send: Optional[Callable[[], int]], what: str,
            timeout: float) -> R:
        """Sends a command (or none, for a report the gateway sends of its
        own accord), waits for the reply of its data type and decodes it."""
        data_type = reading.data_type
        with self._asking.setdefault(data_type, threading.Lock()):
            self._decode_replies_of(data_type)
            with self._changed:
                self._status.pop(data_type, None)
            if send is not None:
                check(send(), f"cannot send {what}")
            with self._changed:
                self._changed.wait_for(lambda: data_type in self._status or self.closed, timeout)
                status = self._status.get(data_type)
            if self.closed:
                raise CorvaneError(_native.RC_BAD_HANDLE, f"{self.device} was closed")
            if status != _native.DECODE_COMPLETE:
                waited = "the library's time-out" if status is not None else f"{timeout:g} s"
                raise TimeoutError(f"no {what} from {self.device} within {waited}", data_type)
            record = reading.record()
            lib = _native.library()
            if reading.decoder == "VCommsDecode_GetTag":
                check(lib.VCommsDecode_GetTag(self.handle, ctypes.byref(record), data_type),
                      f"cannot decode {what}")
            else:
                check(getattr(lib, reading.decoder)(self.handle, ctypes.byref(record)),
                      f"cannot decode {what}")
            return reading.convert(record)

    def close(self) -> None:
        """Stops every callback, then closes and destroys the instance."""
        with self._close_lock:
            if self.closed:
                return
            self.closed = True
        lib = _native.library()
        for family in self.families.values():
            family.stop()
        with self._decoding_lock:
            for data_type in self._decoding:
                lib.VCommsDecode_SetCallback(self.handle, data_type, _native.NO_DECODE_CALLBACK, 0)
            self._decoding.clear()
        unregister(self._context)
        lib.VCommsClose(self.handle)
        lib.VCommsDestroy(self.handle)
        if self._mapped:
            unmap_device(self.port)
        for family in self.families.values():
            family.end()
        with self._changed:
            self._changed.notify_all()


_open_links: "weakref.WeakSet[_Link]" = weakref.WeakSet()


@atexit.register
def _close_open_links() -> None:
    # The library's threads must not call into an interpreter that is
    # shutting down.
    for link in list(_open_links):
        link.close()


def _tag(data_type: int) -> _Reading[Reply]:
    return _Reading(data_type, "VCommsDecode_GetTag", _native.ReplyHeader, reply_from)


class Gateway:
    """A link to a gateway on a serial device.

    `device` is a path (``"/dev/ttyUSB0"``) or a port name ``"COMn"``; a
    path is given a free COM number for as long as the gateway is open.
    Use it as a context manager, which opens the port on entry and closes
    and destroys the instance on exit, or call :meth:`open` and
    :meth:`close`. A gateway the program drops without closing is closed
    when it is collected, and every open gateway is closed when the
    interpreter exits.

    Received messages reach the program as iterators (:meth:`n2k`,
    :meth:`nmea0183`, :meth:`bst`), as callbacks (:meth:`on_n2k` and its
    siblings) or as an asyncio stream (:meth:`stream`). Each of them sees the
    messages that arrive after it was made; any number may be used at once.

    Device commands are methods that wait for the gateway's reply and return
    it decoded; each raises :class:`corvane.TimeoutError` when no reply came
    within `timeout` seconds, and :class:`corvane.CorvaneError` when the
    library refuses the command.
    """

    def __init__(self, device: PathLike, baud: int = 115200) -> None:
        self.device = os.fspath(device)
        self.baud = baud
        self._link: Optional[_Link] = None

    # ------------------------------------------------------------------
    # Opening and closing.

    def open(self) -> "Gateway":
        """Creates the library instance and opens the port."""
        if self._link is not None:
            return self
        lib = _native.library()
        number = com_number(self.device)
        mapped = number is None
        if number is None:
            number = map_device(self.device)
        handle = ctypes.c_int32()
        try:
            check(lib.VCommsCreate(ctypes.byref(handle)), "cannot create an instance")
            code = lib.VCommsOpen(handle, number, self.baud)
            if code != _native.RC_OK:
                reason = ctypes.c_int32(_native.OPEN_FAILURE_OTHER)
                lib.VCommsGetOpenFailure(handle, ctypes.byref(reason))
                lib.VCommsDestroy(handle)
                why = OpenFailure(reason.value)
                words = _OPEN_FAILURE_WORDS.get(why)
                if why == OpenFailure.IN_USE:
                    words = _held_by(self.device) or words
                error = CorvaneError(
                    code, f"cannot open {self.device}" + (f" ({words})" if words else ""))
                error.reason = why
                raise error
        except BaseException:
            if mapped:
                unmap_device(number)
            raise
        self._link = _Link(handle.value, number, mapped, self.device)
        _open_links.add(self._link)
        return self

    def close(self) -> None:
        """Closes the port and destroys the instance; iterators and streams
        end and callbacks are no longer called. Does nothing when closed."""
        link, self._link = self._link, None
        if link is not None:
            link.close()

    def __enter__(self) -> "Gateway":
        return self.open()

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        link = getattr(self, "_link", None)
        if link is None:
            return
        if in_library_thread():
            # Collected on one of the library's own threads, which the close
            # waits for: close from a thread of our own instead.
            threading.Thread(target=link.close, name="corvane-close", daemon=True).start()
        else:
            link.close()

    def __repr__(self) -> str:
        state = "open" if self._link is not None else "closed"
        return f"<corvane.Gateway {self.device!r} {state}>"

    @property
    def is_open(self) -> bool:
        return self._link is not None

    def _open_link(self) -> _Link:
        link = self._link
        if link is None:
            raise CorvaneError(_native.RC_BAD_HANDLE, f"{self.device} is not open")
        return link

    def _call(self, export: str, *args: Any, what: str) -> None:
        link = self._open_link()
        check(getattr(_native.library(), export)(link.handle, *args), what)

    def _read(self, export: str, ctype: Type[Any], what: str) -> Any:
        value = ctype()
        self._call(export, ctypes.byref(value), what=what)
        return value.value

    # ------------------------------------------------------------------
    # The link.

    @property
    def port_number(self) -> int:
        """The COM number the port was opened as."""
        return int(self._read("VCommsGetPortNumber", ctypes.c_int32, "no port number"))

    @property
    def link_status(self) -> LinkStatus:
        """Whether the link works: FAILED once the device failed or went
        away; it stays so until the gateway is closed and opened again."""
        return LinkStatus(self._read("VCommsGetLinkStatus", ctypes.c_int32, "no link status"))

    @property
    def tx_pending(self) -> int:
        """Records not yet written to the port; 0 means closing now loses
        nothing."""
        return int(self._read("VCommsGetTxPending", ctypes.c_uint32, "no transmit count"))

    def loading(self) -> Loading:
        """The receive and transmit loading of the line."""
        rx = self._read("VCommsGetRxLoading", ctypes.c_uint32, "no receive loading")
        tx = self._read("VCommsGetTxLoading", ctypes.c_uint32, "no transmit loading")
        return Loading(rx / 1000.0, tx / 1000.0)

    def statistics(self) -> Statistics:
        """The link's counters (see :class:`Statistics`)."""
        record = _native.LinkStatistics()
        record.size = ctypes.sizeof(record)
        self._call("VCommsGetStatistics", ctypes.byref(record), what="no statistics")
        return _statistics_from(record)

    def reset_statistics(self) -> None:
        """Sets every counter back to 0."""
        self._call("VCommsResetStatistics", what="cannot reset the statistics")

    def log(self, path: Optional[PathLike], flags: int = LogFlags.BOTH) -> None:
        """Logs the raw traffic to ``<path>.rx.ebl`` (flag RX) and
        ``<path>.tx.ebl`` (flag TX). A new path starts new files, emptied;
        None keeps the current ones, so ``log(None, LogFlags.NONE)`` stops
        logging. Raises CorvaneError when a log cannot be opened."""
        name = None if path is None else os.fsencode(path)
        self._call("VCommsLog_Enable", name, int(flags), what=f"cannot log to {path}")

    def flush_rx(self) -> None:
        """Discards every received message the library still queues."""
        for family in ("BST", "N2K", "N183"):
            self._call(f"VComms{family}_FlushRx", what="cannot flush")

    def flush_tx(self) -> None:
        """Discards every message and command not yet sent."""
        for family in ("BST", "N2K", "N183"):
            self._call(f"VComms{family}_FlushTx", what="cannot flush")

    # ------------------------------------------------------------------
    # Receiving.

    def _families(self, kinds: Iterable[type]) -> Sequence[Family]:
        link = self._open_link()
        try:
            return [link.families[kind] for kind in kinds]
        except KeyError as error:
            raise TypeError(f"no messages of kind {error.args[0]!r}") from None

    def n2k(self, timeout: Optional[float] = None,
            maxsize: int = DEFAULT_BACKLOG) -> MessageIterator[N2kMessage]:
        """NMEA 2000 messages as they arrive; iteration ends after `timeout`
        seconds without one (None: never) or when the gateway closes."""
        return MessageIterator(self._families([N2kMessage]), timeout, maxsize)

    def nmea0183(self, timeout: Optional[float] = None,
                 maxsize: int = DEFAULT_BACKLOG) -> MessageIterator[Nmea0183Sentence]:
        """NMEA 0183 sentences as they arrive (see :meth:`n2k`)."""
        return MessageIterator(self._families([Nmea0183Sentence]), timeout, maxsize)

    def bst(self, timeout: Optional[float] = None,
            maxsize: int = DEFAULT_BACKLOG) -> MessageIterator[BstMessage]:
        """BST messages as they arrive (see :meth:`n2k`): every frame the
        library did not take as a reply of a data type this gateway object
        asked for or waits for; NMEA 2000 traffic comes here too, in its BST
        form, besides its decoded form in :meth:`n2k`."""
        return MessageIterator(self._families([BstMessage]), timeout, maxsize)

    def on_n2k(self, callback: Callable[[N2kMessage], Any]) -> Subscription:
        """Calls `callback` with every NMEA 2000 message, on a thread of the
        library's own. An exception it raises is logged (logger
        ``"corvane"``) and the link keeps running. Returns the
        subscription; its ``cancel()`` removes the callback."""
        return Subscription(self._families([N2kMessage]), callback)

    def on_nmea0183(self, callback: Callable[[Nmea0183Sentence], Any]) -> Subscription:
        """Calls `callback` with every NMEA 0183 sentence (see :meth:`on_n2k`)."""
        return Subscription(self._families([Nmea0183Sentence]), callback)

    def on_bst(self, callback: Callable[[BstMessage], Any]) -> Subscription:
        """Calls `callback` with every BST message (see :meth:`on_n2k`)."""
        return Subscription(self._families([BstMessage]), callback)

    def stream(self, *kinds: type, maxsize: int = DEFAULT_BACKLOG) -> MessageStream[Message]:
        """The messages of the given kinds (N2kMessage, Nmea0183Sentence,
        BstMessage; all when none is given) for ``async for`` on the running
        event loop, which never blocks waiting for them. Call it in a
        coroutine."""
        return MessageStream(self._families(kinds or (N2kMessage, Nmea0183Sentence, BstMessage)),
                             maxsize)

    # ------------------------------------------------------------------
    # Sending. Each queues one record; the library's transmit thread sends
    # it. RC_QUEUE_OVERFLOW means it was queued but the oldest waiting
    # record of its kind was dropped.

    def send_n2k(self, pgn: int, data: bytes, priority: int = 6,
                 destination: int = 255) -> None:
        """Sends an NMEA 2000 message (at most 224 data bytes) on the network."""
        record = n2k_record(pgn, data, priority, destination)
        self._call("VCommsN2K_Write", ctypes.byref(record), what=f"cannot send PGN {pgn}")

    def send_nmea0183(self, sentence: str) -> None:
        """Sends an NMEA 0183 sentence, ``"$GPGLL,..."``. The library adds
        the checksum and CR LF; a checksum field given is replaced."""
        record = sentence_record(sentence)
        self._call("VCommsN183_Write", ctypes.byref(record), what="cannot send the sentence")

    def send_bst(self, id: int, data: bytes) -> None:
        """Sends a BST message with id `id` (at most 236 data bytes)."""
        record = bst_record(id, data)
        self._call("VCommsBST_Write", ctypes.byref(record), what=f"cannot send BST {id:#04x}")

    # ------------------------------------------------------------------
    # Command settings.

    @property
    def command_route(self) -> Route:
        """How device commands go to the gateway: in BST frames (the
        default), armoured NMEA 0183 sentences, or NMEA 2000 messages to
        :attr:`n2k_address`."""
        return Route(self._read("VCommsCommand_GetStream", ctypes.c_int32, "no command route"))

    @command_route.setter
    def command_route(self, route: int) -> None:
        self._call("VCommsCommand_SetStream", int(route), what=f"cannot route commands by {route}")

    @property
    def n2k_address(self) -> int:
        """The NMEA 2000 address that commands sent over NMEA 2000, and the
        reboot, go to (0 to 251, or 254)."""
        return int(self._read("VCommsCommand_GetN2KAddress", ctypes.c_uint8, "no address"))

    @n2k_address.setter
    def n2k_address(self, address: int) -> None:
        self._call("VCommsCommand_SetN2KAddress", address, what=f"cannot address {address}")

    # ------------------------------------------------------------------
    # Device commands.

    def _ask(self, reading: _Reading[R], command: Optional[str], *args: Any, what: str,
             timeout: float) -> R:
        link = self._open_link()
        lib = _native.library()
        send = None
        if command is not None:
            function = getattr(lib, "VCommsCommand_" + command)

            def send() -> int:
                return int(function(link.handle, *args))
        return link.ask(reading, send, what, timeout)

    def hardware_info(self, timeout: float = DEFAULT_TIMEOUT) -> HardwareInfo:
        """The gateway's model, manufacture and firmware dates, firmware
        version, hardware revision, up-time and baud rates."""
        return self._ask(_HARDWARE_INFO, "GetHardwareInfo", what="hardware information",
                         timeout=timeout)

    def product_info(self, timeout: float = DEFAULT_TIMEOUT) -> ProductInfo:
        """The gateway's NMEA 2000 product information."""
        return self._ask(_PRODUCT_INFO, "GetProductInfoN2K", what="product information",
                         timeout=timeout)

    def operating_mode(self, timeout: float = DEFAULT_TIMEOUT) -> OperatingMode:
        """The gateway's operating mode."""
        return self._ask(_OPERATING_MODE, "GetOperatingMode", what="operating mode",
                         timeout=timeout)

    def set_operating_mode(self, mode: int, timeout: float = DEFAULT_TIMEOUT) -> OperatingMode:
        """Sets the operating mode (16 bits); returns the gateway's answer."""
        return self._ask(_OPERATING_MODE, "SetOperatingMode", mode, what="operating mode",
                         timeout=timeout)

    def hardware_baud_codes(self, timeout: float = DEFAULT_TIMEOUT) -> BaudCodes:
        """The UART baud codes of the gateway's hardware, one entry a port."""
        return self._ask(_HARDWARE_BAUD, "GetHardwareBaudCodes", what="hardware baud codes",
                         timeout=timeout)

    def set_hardware_baud_codes(self, codes: Sequence[int],
                                timeout: float = DEFAULT_TIMEOUT) -> BaudCodes:
        """Sets the hardware baud codes, one a port."""
        return self._ask(_HARDWARE_BAUD, "SetHardwareBaudCodes", *_codes(codes),
                         what="hardware baud codes", timeout=timeout)

    def port_baud_codes(self, timeout: float = DEFAULT_TIMEOUT) -> BaudCodes:
        """The UART baud codes of the ports, one entry a port."""
        return self._ask(_PORT_BAUD, "GetPortBaudCodes", what="port baud codes",
                         timeout=timeout)

    def set_port_baud_codes(self, codes: Sequence[int],
                            timeout: float = DEFAULT_TIMEOUT) -> BaudCodes:
        """Sets the port baud codes, one a port."""
        return self._ask(_PORT_BAUD, "SetPortBaudCodes", *_codes(codes), what="port baud codes",
                         timeout=timeout)

    def port_p_codes(self, timeout: float = DEFAULT_TIMEOUT) -> PortCodes:
        """The P codes of the ports."""
        return self._ask(_PORT_P_CODES, "GetPortPCodes", what="port P codes", timeout=timeout)

    def set_port_p_codes(self, codes: Sequence[int],
                         timeout: float = DEFAULT_TIMEOUT) -> PortCodes:
        """Sets the P codes of the ports."""
        return self._ask(_PORT_P_CODES, "SetPortPCodes", *_codes(codes), what="port P codes",
                         timeout=timeout)

    def port_dup_delete(self, timeout: float = DEFAULT_TIMEOUT) -> PortCodes:
        """The duplicate deletion codes of the ports."""
        return self._ask(_PORT_DUP_DELETE, "GetPortDupDelete", what="duplicate deletion codes",
                         timeout=timeout)

    def set_port_dup_delete(self, codes: Sequence[int],
                            timeout: float = DEFAULT_TIMEOUT) -> PortCodes:
        """Sets the duplicate deletion codes of the ports."""
        return self._ask(_PORT_DUP_DELETE, "SetPortDupDelete", *_codes(codes),
                         what="duplicate deletion codes", timeout=timeout)

    def total_time(self, timeout: float = DEFAULT_TIMEOUT) -> TotalTime:
        """The gateway's total time counter."""
        return self._ask(_TOTAL_TIME, "GetTotalTime", what="total time", timeout=timeout)

    def set_total_time(self, value1: int, value2: int = 0,
                       timeout: float = DEFAULT_TIMEOUT) -> TotalTime:
        """Sets the total time counter (the command's two 32-bit values)."""
        return self._ask(_TOTAL_TIME, "SetTotalTime", value1, value2, what="total time",
                         timeout=timeout)

    def can_config(self, timeout: float = DEFAULT_TIMEOUT) -> CanConfig:
        """The gateway's NMEA 2000 address, NAME and CAN settings."""
        return self._ask(_CAN_CONFIG, "GetCanConfig", what="CAN configuration", timeout=timeout)

    def set_can_config(self, byte1: int, byte2: int, byte3: int,
                       timeout: float = DEFAULT_TIMEOUT) -> CanConfig:
        """Sets the three CAN settings bytes."""
        return self._ask(_CAN_CONFIG, "SetCanConfig", byte1, byte2, byte3,
                         what="CAN configuration", timeout=timeout)

    def can_info(self, field: int, timeout: float = DEFAULT_TIMEOUT) -> CanInfo:
        """CAN information text `field` (1, 2 or 3)."""
        return self._ask(_can_info(field), f"GetCanInfoField{field}",
                         what=f"CAN information field {field}", timeout=timeout)

    def set_can_info(self, field: int, text: str, timeout: float = DEFAULT_TIMEOUT) -> CanInfo:
        """Sets CAN information text `field` (at most 70 characters, 38 for
        field 3)."""
        reading = _can_info(field)
        raw = text.encode("latin-1")
        if len(raw) > _CAN_INFO_LIMIT[field] or b"\0" in raw:
            raise ValueError(f"CAN information field {field} holds at most "
                             f"{_CAN_INFO_LIMIT[field]} characters and no NUL")
        return self._ask(reading, f"SetCanInfoField{field}", raw,
                         what=f"CAN information field {field}", timeout=timeout)

    def rx_pgn(self, pgn: int, timeout: float = DEFAULT_TIMEOUT) -> RxPgn:
        """Whether the gateway passes PGN `pgn` from the network to the PC."""
        return self._ask(_RX_PGN, "GetRxPGN", pgn, what=f"receive state of PGN {pgn}",
                         timeout=timeout)

    def set_rx_pgn(self, pgn: int, enabled: bool, value1: Optional[int] = None,
                   timeout: float = DEFAULT_TIMEOUT) -> RxPgn:
        """Enables or disables receiving PGN `pgn`, with its value where given."""
        if value1 is None:
            return self._ask(_RX_PGN, "SetRxPGN", pgn, int(enabled),
                             what=f"receive state of PGN {pgn}", timeout=timeout)
        return self._ask(_RX_PGN, "SetRxPGNEx", pgn, int(enabled), value1,
                         what=f"receive state of PGN {pgn}", timeout=timeout)

    def tx_pgn(self, pgn: int, timeout: float = DEFAULT_TIMEOUT) -> TxPgn:
        """Whether the gateway sends PGN `pgn` from the PC to the network."""
        return self._ask(_TX_PGN, "GetTxPGN", pgn, what=f"transmit state of PGN {pgn}",
                         timeout=timeout)

    def set_tx_pgn(self, pgn: int, enabled: bool, value1: Optional[int] = None,
                   value2: Optional[int] = None, timeout: float = DEFAULT_TIMEOUT) -> TxPgn:
        """Enables or disables sending PGN `pgn`; with either value given
        both are sent (the other as 0)."""
        if value1 is None and value2 is None:
            return self._ask(_TX_PGN, "SetTxPGN", pgn, int(enabled),
                             what=f"transmit state of PGN {pgn}", timeout=timeout)
        return self._ask(_TX_PGN, "SetTxPGNEx", pgn, int(enabled), value1 or 0, value2 or 0,
                         what=f"transmit state of PGN {pgn}", timeout=timeout)

    def rx_pgn_list(self, timeout: float = DEFAULT_TIMEOUT) -> PgnList:
        """The receive PGN enable list."""
        return self._ask(_RX_PGN_LIST, "GetRxPGNList", what="receive PGN list", timeout=timeout)

    def tx_pgn_list(self, timeout: float = DEFAULT_TIMEOUT) -> PgnList:
        """The transmit PGN enable list."""
        return self._ask(_TX_PGN_LIST, "GetTxPGNList", what="transmit PGN list",
                         timeout=timeout)

    def pgn_list_params(self, timeout: float = DEFAULT_TIMEOUT) -> PgnListParams:
        """The parameters of the PGN enable lists."""
        return self._ask(_PGN_LIST_PARAMS, "GetParamsPGNEnableLists",
                         what="PGN list parameters", timeout=timeout)

    def activate_pgn_lists(self, timeout: float = DEFAULT_TIMEOUT) -> Reply:
        """Puts the PGN enable lists as changed into effect."""
        return self._ask(_tag(DataType.ACTIVATE_PGN_LISTS), "ActivatePGNEnableLists",
                         what="activation of the PGN lists", timeout=timeout)

    def clear_pgn_list(self, which: PgnLists, timeout: float = DEFAULT_TIMEOUT) -> Reply:
        """Empties the receive list, the transmit list or both."""
        return self._ask(_tag(DataType.CLEAR_PGN_LIST), "ClearPGNList", int(which),
                         what="clearing of the PGN list", timeout=timeout)

    def default_pgn_list(self, which: PgnLists, timeout: float = DEFAULT_TIMEOUT) -> Reply:
        """Restores the default receive list, transmit list or both."""
        return self._ask(_tag(DataType.DEFAULT_PGN_LIST), "SetDefaultPGNEnableList", int(which),
                         what="default PGN list", timeout=timeout)

    def commit_to_eeprom(self, timeout: float = DEFAULT_TIMEOUT) -> Reply:
        """Makes the settings survive a reboot (EEPROM)."""
        return self._ask(_tag(DataType.COMMIT_TO_EEPROM), "CommitToEEPROM",
                         what="commit to EEPROM", timeout=timeout)

    def commit_to_flash(self, timeout: float = DEFAULT_TIMEOUT) -> Reply:
        """Makes the settings survive a reboot (flash)."""
        return self._ask(_tag(DataType.COMMIT_TO_FLASH), "CommitToFlash",
                         what="commit to flash", timeout=timeout)

    def reinit_main_app(self, timeout: float = DEFAULT_TIMEOUT) -> Reply:
        """Restarts the gateway's main application."""
        return self._ask(_tag(DataType.REINIT_MAIN_APP), "ReInitMainApp",
                         what="restart of the main application", timeout=timeout)

    def reboot(self) -> None:
        """Sends the reboot message to :attr:`n2k_address`. The gateway
        gives no reply and is silent for a few seconds."""
        self._call("VCommsCommand_Reboot", what="cannot reboot")

    # Reports the gateway sends of its own accord: each waits for the next.

    def startup_status(self, timeout: float = DEFAULT_TIMEOUT) -> StartupStatus:
        """Waits for the next start-up report. From the first call on,
        these reports no longer appear among the BST messages."""
        return self._ask(_STARTUP_STATUS, None, what="start-up report", timeout=timeout)

    def system_status(self, timeout: float = DEFAULT_TIMEOUT) -> SystemStatus:
        """Waits for the next system status report. From the first call on,
        these reports no longer appear among the BST messages."""
        return self._ask(_SYSTEM_STATUS, None, what="system status report", timeout=timeout)

    def time_profile(self, timeout: float = DEFAULT_TIMEOUT) -> TimeProfile:
        """Waits for the next report of the gateway's time profiler."""
        return self._ask(_TIME_PROFILE, None, what="time profiler report", timeout=timeout)


def _codes(codes: Sequence[int]) -> Tuple[int, Any]:
    values = bytes(codes)
    return (len(values), (ctypes.c_uint8 * max(1, len(values))).from_buffer_copy(
        values.ljust(1, b"\0")))


def _can_info(field: int) -> _Reading[CanInfo]:
    try:
        return _CAN_INFO[field]
    except KeyError:
        raise ValueError(f"CAN information fields are 1, 2 and 3, not {field}") from None
