"""The gateway's replies as Python values: one dataclass per decoded record,
with dates as datetimes, durations as timedeltas, routes as enums and lists
as tuples."""

import datetime
from dataclasses import dataclass
from enum import IntEnum
from typing import Optional, Tuple

from . import _native


class Route(IntEnum):
    """The way a device command goes to the gateway, and the way a reply
    came back."""

    BST_FRAME = _native.STREAM_BST
    ARMOURED_SENTENCE = _native.STREAM_ARMOURED_N183
    N2K = _native.STREAM_N2K


class DataType(IntEnum):
    """The data type ids of the replies and reports the package decodes: the
    header's VCOMMS_DT_* values under the package's names."""

    HARDWARE_INFO = _native.VCOMMS_DT_HARDWARE_INFO
    OPERATING_MODE = _native.VCOMMS_DT_OPERATING_MODE
    PORT_BAUD_CODES = _native.VCOMMS_DT_PORT_BAUD_CODES
    PORT_P_CODES = _native.VCOMMS_DT_PORT_P_CODES
    PORT_DUP_DELETE = _native.VCOMMS_DT_PORT_DUP_DELETE
    TOTAL_TIME = _native.VCOMMS_DT_TOTAL_TIME
    HARDWARE_BAUD_CODES = _native.VCOMMS_DT_HARDWARE_BAUD_CODES
    PRODUCT_INFO = _native.VCOMMS_DT_PRODUCT_INFO_N2K
    CAN_CONFIG = _native.VCOMMS_DT_CAN_CONFIG
    CAN_INFO_FIELD1 = _native.VCOMMS_DT_CAN_INFO_FIELD1
    CAN_INFO_FIELD2 = _native.VCOMMS_DT_CAN_INFO_FIELD2
    CAN_INFO_FIELD3 = _native.VCOMMS_DT_CAN_INFO_FIELD3
    RX_PGN = _native.VCOMMS_DT_ENABLE_RX_PGN
    TX_PGN = _native.VCOMMS_DT_ENABLE_TX_PGN
    RX_PGN_LIST = _native.VCOMMS_DT_RX_PGN_ENABLE_LIST
    TX_PGN_LIST = _native.VCOMMS_DT_TX_PGN_ENABLE_LIST
    CLEAR_PGN_LIST = _native.VCOMMS_DT_DELETE_PGN_ENABLE_LIST
    ACTIVATE_PGN_LISTS = _native.VCOMMS_DT_ACTIVATE_PGN_ENABLE_LISTS
    DEFAULT_PGN_LIST = _native.VCOMMS_DT_DEFAULT_PGN_ENABLE_LIST
    PGN_LIST_PARAMS = _native.VCOMMS_DT_PARAMS_PGN_ENABLE_LISTS
    REINIT_MAIN_APP = _native.VCOMMS_DT_REINIT_MAIN_APP
    COMMIT_TO_EEPROM = _native.VCOMMS_DT_COMMIT_TO_EEPROM
    COMMIT_TO_FLASH = _native.VCOMMS_DT_COMMIT_TO_FLASH
    STARTUP_STATUS = _native.VCOMMS_DT_STARTUP_STATUS
    SYSTEM_STATUS = _native.VCOMMS_DT_SYSTEM_STATUS
    TIME_PROFILER = _native.VCOMMS_DT_DEBUG_PROFILE_CTRL


def _text(raw: bytes) -> str:
    return raw.decode("latin-1")


def data_type_name(data_type: int) -> str:
    """The library's name of a data type ("ddHardwareInfo" for 0xA010)."""
    return _text(_native.library().VCommsDecode_GetDataTypeName(data_type, 0))


def model_name(code: int, long: bool = False) -> str:
    """The name of a gateway model code (its long text with ``long``)."""
    return _text(_native.library().VCommsDecode_GetModelIDName(code, 1 if long else 0))


def uart_baud_name(code: int, long: bool = False) -> str:
    """The name of a UART baud code."""
    return _text(_native.library().VCommsDecode_GetUARTBaudCodeName(code, 1 if long else 0))


def can_baud_name(code: int, long: bool = False) -> str:
    """The name of a CAN baud code."""
    return _text(_native.library().VCommsDecode_GetCANBaudCodeName(code, 1 if long else 0))


@dataclass(frozen=True)
class Reply:
    """What every decoded reply says about itself.

    ``elapsed_ms`` is the time from the command to its reply, ``route`` the
    way the reply came (None when nothing was stored), ``source`` the NMEA
    2000 address that sent it (None when it came otherwise), ``status`` the
    reply's status byte and ``word4``/``word8`` its two header words.
    """

    data_type: int
    name: str
    elapsed_ms: int
    route: Optional[Route]
    source: Optional[int]
    status: int
    word4: int
    word8: int


def reply_from(header: _native.ReplyHeader) -> Reply:
    try:
        route: Optional[Route] = Route(header.origin)
    except ValueError:  # no reply stored
        route = None
    return Reply(header.dataTypeId, data_type_name(header.dataTypeId), header.elapsedMs, route,
                 header.source if header.source < 254 else None, header.replyByte2,
                 header.replyWord4, header.replyWord8)


def _datetime(date: _native.DateParts, time: _native.TimeParts) -> datetime.datetime:
    return datetime.datetime(date.year, date.month, date.day, time.hours, time.minutes,
                             time.seconds)


@dataclass(frozen=True)
class HardwareInfo:
    """The gateway's hardware information (0xA010)."""

    model_id: int
    model: str
    model_description: str
    manufactured: datetime.datetime
    firmware_version: int
    firmware_date: datetime.datetime
    hardware_revision: int
    up_time: datetime.timedelta
    can_baud_code: int
    can_baud: str
    uart_baud_code: int
    uart_baud: str
    reply: Reply


def hardware_info_from(r: _native.HardwareInfoRecord) -> HardwareInfo:
    return HardwareInfo(
        r.code1, model_name(r.code1), model_name(r.code1, long=True),
        _datetime(r.date1, r.time1), r.code2, _datetime(r.date2, r.time2), r.code3,
        datetime.timedelta(seconds=r.secondsCount), r.code4, can_baud_name(r.code4, long=True),
        r.code5, uart_baud_name(r.code5, long=True), reply_from(r.header))


@dataclass(frozen=True)
class OperatingMode:
    """The gateway's operating mode (0xA011)."""

    mode: int
    reply: Reply


def operating_mode_from(r: _native.OperatingModeRecord) -> OperatingMode:
    return OperatingMode(r.mode, reply_from(r.header))


@dataclass(frozen=True)
class PortBaud:
    """One port of a baud code list: its configured code and the fastest
    code it supports, each with its name."""

    port: int
    code: int
    baud: str
    highest_code: int
    highest_baud: str


@dataclass(frozen=True)
class BaudCodes:
    """The hardware (0xA016) or port (0xA012) baud codes, one entry a port."""

    ports: Tuple[PortBaud, ...]
    reply: Reply


def baud_codes_from(r: _native.BaudCodesRecord) -> BaudCodes:
    ports = tuple(
        PortBaud(k, r.codesA[k], uart_baud_name(r.codesA[k], long=True), r.codesB[k],
                 uart_baud_name(r.codesB[k], long=True)) for k in range(min(r.count, 16)))
    return BaudCodes(ports, reply_from(r.header))


@dataclass(frozen=True)
class PortCodes:
    """The port P codes (0xA013) or duplicate deletion codes (0xA014), one
    a port."""

    codes: Tuple[int, ...]
    reply: Reply


def port_codes_from(r: _native.TagAndDataRecord) -> PortCodes:
    data = bytes(r.data[:min(r.dataLength, _native.PORT_CODES_MAX_LENGTH)])
    count = data[0] if data else 0
    return PortCodes(tuple(data[1:1 + count]), reply_from(r.header))


@dataclass(frozen=True)
class TotalTime:
    """The total time counter (0xA015); ``valid`` is False when the reply
    did not carry it."""

    valid: bool
    total_time: int
    reply: Reply


def total_time_from(r: _native.TotalTimeRecord) -> TotalTime:
    return TotalTime(bool(r.valid), r.totalTime, reply_from(r.header))


@dataclass(frozen=True)
class ProductInfo:
    """The gateway's NMEA 2000 product information (0xA041)."""

    n2k_version: int
    product_code: int
    certification_level: int
    load_equivalency: int
    model_id: str
    software_version: str
    model_version: str
    serial_code: str
    reply: Reply


def product_info_from(r: _native.ProductInfoRecord) -> ProductInfo:
    return ProductInfo(r.n2kVersion, r.productCode, r.certificationLevel, r.loadEquivalency,
                       _text(r.modelId), _text(r.softwareVersion), _text(r.modelVersion),
                       _text(r.serialCode), reply_from(r.header))


@dataclass(frozen=True)
class CanConfig:
    """The CAN configuration (0xA042): the gateway's own NMEA 2000
    address, its 64-bit NMEA 2000 NAME and its three CAN settings bytes."""

    address: int
    name: int
    settings: bytes
    reply: Reply


def can_config_from(r: _native.CanConfigRecord) -> CanConfig:
    return CanConfig(r.canByte1, int.from_bytes(bytes(r.canBlock), "little"),
                     bytes([r.canByte2, r.canByte3, r.canByte4]), reply_from(r.header))


@dataclass(frozen=True)
class CanInfo:
    """One CAN information text (0xA043 to 0xA045) and its control byte."""

    control: int
    text: str
    reply: Reply


def can_info_from(r: _native.CanInfoRecord) -> CanInfo:
    return CanInfo(r.control, _text(bytes(r.text)[:r.textLength]), reply_from(r.header))


@dataclass(frozen=True)
class RxPgn:
    """The receive enable state of one PGN (0xA046)."""

    pgn: int
    enabled: bool
    value1: int
    reply: Reply


def rx_pgn_from(r: _native.RxPgnRecord) -> RxPgn:
    return RxPgn(r.pgn, bool(r.enabled), r.value1, reply_from(r.header))


@dataclass(frozen=True)
class TxPgn:
    """The transmit enable state of one PGN (0xA047)."""

    pgn: int
    enabled: bool
    value1: int
    value2: int
    value3: int
    reply: Reply


def tx_pgn_from(r: _native.TxPgnRecord) -> TxPgn:
    return TxPgn(r.pgn, bool(r.enabled), r.value1, r.value2, r.value3, reply_from(r.header))


@dataclass(frozen=True)
class PgnEntry:
    """One row of a PGN enable list; ``value2`` and ``value3`` are None in
    the receive list."""

    pgn: int
    value1: int
    value2: Optional[int] = None
    value3: Optional[int] = None


@dataclass(frozen=True)
class PgnList:
    """The receive (0xA048) or transmit (0xA049) PGN enable list."""

    entries: Tuple[PgnEntry, ...]
    reply: Reply

    @property
    def pgns(self) -> Tuple[int, ...]:
        """The PGNs of the list, in its order."""
        return tuple(e.pgn for e in self.entries)


def pgn_list_from(r: _native.PgnListRecord, transmit: bool) -> PgnList:
    count = min(r.count, _native.PGN_LIST_SLOTS - 1)
    entries = tuple(
        PgnEntry(r.pgns[k], r.values1[k], r.values2[k], r.values3[k]) if transmit else
        PgnEntry(r.pgns[k], r.values1[k]) for k in range(count))
    return PgnList(entries, reply_from(r.header))


@dataclass(frozen=True)
class PgnListParams:
    """The parameters of the PGN enable lists (0xA04D), as the gateway
    numbers them."""

    param1: int
    param2: int
    param3: int
    param4: int
    param5: int
    param6: int
    param7: int
    reply: Reply


def pgn_list_params_from(r: _native.ParamsRecord) -> PgnListParams:
    return PgnListParams(r.param1, r.param2, r.param3, r.param4, r.param5, r.param6, r.param7,
                         reply_from(r.header))


@dataclass(frozen=True)
class StartupStatus:
    """The report the gateway sends when it starts (0xA0F0)."""

    status: int
    status_byte: int
    reply: Reply


def startup_status_from(r: _native.StartupStatusRecord) -> StartupStatus:
    return StartupStatus(r.status, r.statusByte, reply_from(r.header))


@dataclass(frozen=True)
class SystemStatus:
    """The gateway's system status report (0xA0F2): its two lists of
    entries, 6 and 4 bytes each."""

    entries1: Tuple[bytes, ...]
    entries2: Tuple[bytes, ...]
    reply: Reply


def system_status_from(r: _native.SystemStatusRecord) -> SystemStatus:
    return SystemStatus(tuple(bytes(r.entries1[k]) for k in range(min(r.count1, 16))),
                        tuple(bytes(r.entries2[k]) for k in range(min(r.count2, 8))),
                        reply_from(r.header))


@dataclass(frozen=True)
class ProfilerMeasurement:
    """One measurement of the gateway's time profiler."""

    value1: int
    value2: int
    value3: int
    window_us: float
    load_percent: float
    average: float


@dataclass(frozen=True)
class TimeProfile:
    """The gateway's time profiler report (0xA220)."""

    entries: Tuple[ProfilerMeasurement, ...]
    reply: Reply


def time_profile_from(r: _native.ProfilerRecord) -> TimeProfile:
    return TimeProfile(tuple(
        ProfilerMeasurement(e.value1, e.value2, e.value3, e.windowUs, e.loadPercent, e.average)
        for e in r.entries[:min(r.count, 8)]), reply_from(r.header))
