"""The C interface of libcorvanecomms as ctypes declarations.

Every record of ``corvane/vcomms.h`` is a :class:`ctypes.Structure` here
with the header's own name and field names, every named value a module
constant, and every export a prototype in :data:`EXPORTS`. :func:`library`
loads the shared library once and gives every export its argument and
result types. The test suite compares all of it with what the C compiler
makes of the header (sizes, field offsets, values and prototypes).

The library is looked for in this order:

1. the file named by the environment variable ``CORVANE_LIBRARY`` (then
   nothing else is tried);
2. a copy installed with this package (``corvane/lib/``);
3. the system's: ``libcorvanecomms.so.1`` as ``cmake --install`` or the
   Debian package put it where the dynamic loader finds it
   (``corvanecomms.dll`` on Windows).
"""

import ctypes
import os
import sys
import threading
from ctypes import (POINTER, Structure, c_char, c_char_p, c_float, c_int32, c_size_t,
                    c_uint8, c_uint16, c_uint32, c_uint64, c_void_p)
from pathlib import Path
from typing import Callable, Dict, List, Optional, Tuple

# --------------------------------------------------------------------------
# Calling convention: __stdcall on 32-bit Windows, the platform default
# elsewhere.

_STDCALL = sys.platform == "win32" and ctypes.sizeof(c_void_p) == 4
if _STDCALL:  # pragma: no cover - Windows only
    _Loader = ctypes.WinDLL  # type: ignore[attr-defined]
    _FUNCTYPE = ctypes.WINFUNCTYPE  # type: ignore[attr-defined]
else:
    _Loader = ctypes.CDLL
    _FUNCTYPE = ctypes.CFUNCTYPE

# --------------------------------------------------------------------------
# Version of the header these declarations follow.

VCOMMS_VERSION_MAJOR = 1
VCOMMS_VERSION_MINOR = 1
VCOMMS_VERSION_PATCH = 0

# --------------------------------------------------------------------------
# Result codes.

RC_OK = 0
RC_NULL_ARGUMENT = -1998
RC_BUFFER_TOO_SMALL = -1398
RC_BAD_HANDLE = -1197
RC_TOO_MANY_INSTANCES = -1196
RC_THREAD_START_FAILED = -1195
RC_WRITE_FAILED = -1192
RC_CLOSE_FAILED = -1191
RC_GET_COMM_STATE_FAILED = -1180
RC_SET_COMM_STATE_FAILED = -1179
RC_SET_TIMEOUTS_FAILED = -1178
RC_BAD_PORT_NUMBER = -1177
RC_PORT_OPEN_FAILED = -1175
RC_QUEUE_OVERFLOW = -1170
RC_QUEUE_EMPTY = -1169
RC_BAD_CHECKSUM = -1168
RC_COMMAND_TOO_LONG = -1160
RC_BAD_PARAMETER = -1159
RC_NO_RESPONSE = -1157
RC_COMMAND_NOT_STARTED = -1155
RC_BAD_N2K_ADDRESS = -1154
RC_BAD_STREAM = -1153
RC_LOG_WRITE_FAILED = -1150
RC_LOG_NO_NAME = -1149
RC_LOG_NAME_TOO_LONG = -1148
RC_LOG_OPEN_FAILED = -1147
RC_RESPONSE_LENGTH_MISMATCH = -1140
RC_DATA_TYPE_NOT_FOUND = -1139
RC_N2K_CONVERSION_FAILED = -1097
RC_FIELD_LENGTH_INVALID = -1095
RC_INTERNAL_ERROR = -1999

# --------------------------------------------------------------------------
# Named values.

DESER_OUTSIDE_MESSAGE = 0
DESER_ESCAPED_OUTSIDE = 1
DESER_ESCAPE_PENDING = 2
DESER_MESSAGE_START = 3
DESER_BYTE_STORED = 4
DESER_MESSAGE_COMPLETE = 5
DESER_BAD_CHECKSUM = 6
DESER_BAD_CHARACTER = 7
DESER_OVERFLOW = 12

ORIGIN_BST_FRAME = 0
ORIGIN_ARMOURED_SENTENCE = 1
ORIGIN_N2K_PROPRIETARY = 2

DECODE_COMPLETE = 0
DECODE_TIMEOUT = 1

PORT_AVAILABLE = 0
PORT_ERROR = 1
PORT_IN_USE = 2

LINK_CLOSED = 0
LINK_OPEN = 1
LINK_FAILED = 2

OPEN_FAILURE_NONE = 0
OPEN_FAILURE_NOT_FOUND = 1
OPEN_FAILURE_PERMISSION_DENIED = 2
OPEN_FAILURE_IN_USE = 3
OPEN_FAILURE_NOT_SERIAL = 4
OPEN_FAILURE_BAUD_RATE = 5
OPEN_FAILURE_OTHER = 6

STREAM_BST = 0
STREAM_ARMOURED_N183 = 1
STREAM_N2K = 2

OMIT_VALUE = 0xFFFFFFFE

VCOMMS_CAN_INFO_TEXT_MAX = 70
VCOMMS_CAN_INFO_FIELD3_TEXT_MAX = 38

# Data type ids.
VCOMMS_DT_REBOOT = 0x0011
VCOMMS_DT_REINIT_MAIN_APP = 0xA000
VCOMMS_DT_COMMIT_TO_EEPROM = 0xA001
VCOMMS_DT_COMMIT_TO_FLASH = 0xA002
VCOMMS_DT_HARDWARE_INFO = 0xA010
VCOMMS_DT_OPERATING_MODE = 0xA011
VCOMMS_DT_PORT_BAUD_CODES = 0xA012
VCOMMS_DT_PORT_P_CODES = 0xA013
VCOMMS_DT_PORT_DUP_DELETE = 0xA014
VCOMMS_DT_TOTAL_TIME = 0xA015
VCOMMS_DT_HARDWARE_BAUD_CODES = 0xA016
VCOMMS_DT_PRODUCT_INFO_N2K = 0xA041
VCOMMS_DT_CAN_CONFIG = 0xA042
VCOMMS_DT_CAN_INFO_FIELD1 = 0xA043
VCOMMS_DT_CAN_INFO_FIELD2 = 0xA044
VCOMMS_DT_CAN_INFO_FIELD3 = 0xA045
VCOMMS_DT_ENABLE_RX_PGN = 0xA046
VCOMMS_DT_ENABLE_TX_PGN = 0xA047
VCOMMS_DT_RX_PGN_ENABLE_LIST = 0xA048
VCOMMS_DT_TX_PGN_ENABLE_LIST = 0xA049
VCOMMS_DT_DELETE_PGN_ENABLE_LIST = 0xA04A
VCOMMS_DT_ACTIVATE_PGN_ENABLE_LISTS = 0xA04B
VCOMMS_DT_DEFAULT_PGN_ENABLE_LIST = 0xA04C
VCOMMS_DT_PARAMS_PGN_ENABLE_LISTS = 0xA04D
VCOMMS_DT_STARTUP_STATUS = 0xA0F0
VCOMMS_DT_ERROR_REPORT = 0xA0F1
VCOMMS_DT_SYSTEM_STATUS = 0xA0F2
VCOMMS_DT_NEGATIVE_ACKNOWLEDGE = 0xA0F4
VCOMMS_DT_DEBUG_TEXT = 0xA200
VCOMMS_DT_DEBUG_VALUE_U32 = 0xA201
VCOMMS_DT_DEBUG_VALUE_S32 = 0xA202
VCOMMS_DT_DEBUG_PROFILE_CTRL = 0xA220

TAG_DATA_MAX_LENGTH = 223
PORT_CODES_MAX_LENGTH = 16
PGN_LIST_SLOTS = 55
RX_PGN_LIST_RECORD_SIZE = 476

# --------------------------------------------------------------------------
# Callbacks. VCommsContext is uintptr_t: pointer-sized.

VCommsContext = c_size_t
ResultCode = c_int32
RxCallback = _FUNCTYPE(None, VCommsContext)
DecodeCallback = _FUNCTYPE(None, VCommsContext, c_uint32, c_int32)
# Null function pointers, which remove a registration.
NO_RX_CALLBACK = RxCallback()
NO_DECODE_CALLBACK = DecodeCallback()

# --------------------------------------------------------------------------
# Message records.


class BstMessage(Structure):
    _fields_ = [
        ("timestamp", c_uint32),
        ("id", c_uint32),
        ("length", c_uint32),
        ("data", c_uint8 * 236),
    ]


class N2kMessage(Structure):
    _fields_ = [
        ("timestamp", c_uint32),
        ("pgn", c_uint32),
        ("priority", c_uint8),
        ("source", c_uint8),
        ("destination", c_uint8),
        ("reserved", c_uint8),
        ("length", c_uint32),
        ("data", c_uint8 * 224),
    ]


class N183Sentence(Structure):
    _fields_ = [
        ("timestamp", c_uint32),
        ("length", c_uint32),
        ("text", c_char * 300),
    ]


class LinkStatistics(Structure):
    _fields_ = [
        ("size", c_uint32),
        ("reserved", c_uint32),
        ("bytesReceived", c_uint64),
        ("bytesSent", c_uint64),
        ("bstFrames", c_uint64),
        ("bstBadChecksum", c_uint64),
        ("bstTooLong", c_uint64),
        ("bstMalformed", c_uint64),
        ("n183Sentences", c_uint64),
        ("n183BadChecksum", c_uint64),
        ("n183BadCharacter", c_uint64),
        ("n183TooLong", c_uint64),
        ("armouredSentences", c_uint64),
        ("n2kRxOverwritten", c_uint64),
        ("n2kTxOverwritten", c_uint64),
        ("bstRxOverwritten", c_uint64),
        ("bstTxOverwritten", c_uint64),
        ("n183RxOverwritten", c_uint64),
        ("n183TxOverwritten", c_uint64),
        ("writes", c_uint64),
        ("writesFailed", c_uint64),
        ("commandsSent", c_uint64),
        ("repliesCompleted", c_uint64),
        ("repliesTimedOut", c_uint64),
        ("linkFailures", c_uint64),
        ("bstTooShort", c_uint64),
        ("commandsUnsent", c_uint64),
        ("logBytesLost", c_uint64),
        ("replyPartsSwallowed", c_uint64),
    ]


class SerialPortList(Structure):
    _fields_ = [
        ("count", c_int32),
        ("port", c_int32 * 256),
        ("status", c_int32 * 256),
    ]


class ReplyHeader(Structure):
    _fields_ = [
        ("elapsedMs", c_uint32),
        ("decodeTime", c_uint32),
        ("replyWord8", c_uint32),
        ("replyWord4", c_uint32),
        ("replyByte2", c_uint32),
        ("dataTypeId", c_uint32),
        ("origin", c_uint32),
        ("source", c_uint32),
    ]


class DateParts(Structure):
    _fields_ = [
        ("serial", c_uint32),
        ("day", c_uint32),
        ("month", c_uint32),
        ("year", c_uint32),
    ]


class TimeParts(Structure):
    _fields_ = [
        ("hours", c_uint32),
        ("minutes", c_uint32),
        ("seconds", c_uint32),
    ]


# --------------------------------------------------------------------------
# Decoded records; each begins with a ReplyHeader.


class TagAndDataRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("dataLength", c_uint32),
        ("data", c_uint8 * TAG_DATA_MAX_LENGTH),
    ]


class HardwareInfoRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("code1", c_uint32),
        ("date1", DateParts),
        ("time1Raw", c_uint32),
        ("time1", TimeParts),
        ("code2", c_uint32),
        ("date2", DateParts),
        ("time2Raw", c_uint32),
        ("time2", TimeParts),
        ("code3", c_uint32),
        ("secondsCount", c_uint32),
        ("reserved", c_uint32),
        ("secondsSplit", TimeParts),
        ("code4", c_uint32),
        ("code5", c_uint32),
    ]


class OperatingModeRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("mode", c_uint32),
    ]


class BaudCodesRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("count", c_uint32),
        ("codesA", c_uint8 * 16),
        ("codesB", c_uint8 * 16),
    ]


class TotalTimeRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("valid", c_uint32),
        ("totalTime", c_uint32),
    ]


class ProductInfoRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("n2kVersion", c_uint16),
        ("productCode", c_uint16),
        ("certificationLevel", c_uint8),
        ("loadEquivalency", c_uint8),
        ("modelId", c_char * 33),
        ("softwareVersion", c_char * 33),
        ("modelVersion", c_char * 33),
        ("serialCode", c_char * 33),
    ]


class CanConfigRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("canByte1", c_uint8),
        ("canBlock", c_uint8 * 8),
        ("canByte2", c_uint8),
        ("canByte3", c_uint8),
        ("canByte4", c_uint8),
    ]


class CanInfoRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("control", c_uint8),
        ("textLength", c_uint8),
        ("text", c_char * 72),
    ]


class RxPgnRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("pgn", c_uint32),
        ("enabled", c_uint32),
        ("value1", c_uint32),
    ]


class TxPgnRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("pgn", c_uint32),
        ("enabled", c_uint32),
        ("value1", c_uint32),
        ("value2", c_uint32),
        ("value3", c_uint32),
    ]


class PgnListRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("count", c_uint32),
        ("pgns", c_uint32 * PGN_LIST_SLOTS),
        ("values1", c_uint32 * PGN_LIST_SLOTS),
        ("values2", c_uint32 * PGN_LIST_SLOTS),
        ("values3", c_uint32 * PGN_LIST_SLOTS),
    ]


class ParamsRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("param1", c_uint16),
        ("param2", c_uint16),
        ("param3", c_uint16),
        ("param4", c_uint16),
        ("param5", c_uint16),
        ("param6", c_uint16),
        ("param7", c_uint8),
    ]


class StartupStatusRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("status", c_uint16),
        ("statusByte", c_uint32),
    ]


class SystemStatusRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("count1", c_uint32),
        ("entries1", (c_uint8 * 6) * 16),
        ("count2", c_uint32),
        ("entries2", (c_uint8 * 4) * 8),
    ]


class ProfilerEntry(Structure):
    _fields_ = [
        ("value1", c_uint32),
        ("value2", c_uint32),
        ("value3", c_uint32),
        ("windowUs", c_float),
        ("loadPercent", c_float),
        ("average", c_float),
    ]


class ProfilerRecord(Structure):
    _fields_ = [
        ("header", ReplyHeader),
        ("count", c_uint32),
        ("entries", ProfilerEntry * 8),
    ]


# --------------------------------------------------------------------------
# The exports: name -> (result type, argument types).

_H = c_int32  # an instance handle
_U8P = POINTER(c_uint8)


def _decoder(record: type) -> Tuple[type, List[type]]:
    return (ResultCode, [_H, POINTER(record)])


def _command(*arguments: type) -> Tuple[type, List[type]]:
    return (ResultCode, [_H, *arguments])


EXPORTS: Dict[str, Tuple[Optional[type], List[type]]] = {
    # Instances and ports.
    "VCommsCreate": (ResultCode, [POINTER(c_int32)]),
    "VCommsDestroy": (ResultCode, [_H]),
    "VCommsDestroyAll": (ResultCode, []),
    "VCommsOpen": (ResultCode, [_H, c_int32, c_uint32]),
    "VCommsClose": (ResultCode, [_H]),
    "VCommsGetPortNumber": (ResultCode, [_H, POINTER(c_int32)]),
    "VCommsGetPortBaudrate": (ResultCode, [_H, POINTER(c_uint32)]),
    "VCommsSetPortDevice": (ResultCode, [c_int32, c_char_p]),
    "VCommsGetLinkStatus": (ResultCode, [_H, POINTER(c_int32)]),
    "VCommsGetTxPending": (ResultCode, [_H, POINTER(c_uint32)]),
    "VCommsGetOpenFailure": (ResultCode, [_H, POINTER(c_int32)]),
    "VCommsGetStatistics": (ResultCode, [_H, POINTER(LinkStatistics)]),
    "VCommsResetStatistics": (ResultCode, [_H]),
    # The library itself.
    "VCommsResultText": (c_char_p, [c_int32]),
    "VCommsGetVersion": (ResultCode, [POINTER(c_uint32)]),
    "VCommsGetRxLoading": (ResultCode, [_H, POINTER(c_uint32)]),
    "VCommsGetTxLoading": (ResultCode, [_H, POINTER(c_uint32)]),
    # Message streams.
    "VCommsBST_FlushRx": (ResultCode, [_H]),
    "VCommsBST_FlushTx": (ResultCode, [_H]),
    "VCommsBST_GetRxQSize": (ResultCode, [_H, POINTER(c_uint32)]),
    "VCommsBST_Read": (ResultCode, [_H, POINTER(BstMessage)]),
    "VCommsBST_SetRxCallback": (ResultCode, [_H, RxCallback, VCommsContext]),
    "VCommsBST_Write": (ResultCode, [_H, POINTER(BstMessage)]),
    "VCommsN183_FlushRx": (ResultCode, [_H]),
    "VCommsN183_FlushTx": (ResultCode, [_H]),
    "VCommsN183_GetRxQSize": (ResultCode, [_H, POINTER(c_uint32)]),
    "VCommsN183_Read": (ResultCode, [_H, POINTER(N183Sentence)]),
    "VCommsN183_SetRxCallback": (ResultCode, [_H, RxCallback, VCommsContext]),
    "VCommsN183_Write": (ResultCode, [_H, POINTER(N183Sentence)]),
    "VCommsN2K_FlushRx": (ResultCode, [_H]),
    "VCommsN2K_FlushTx": (ResultCode, [_H]),
    "VCommsN2K_GetRxQSize": (ResultCode, [_H, POINTER(c_uint32)]),
    "VCommsN2K_Read": (ResultCode, [_H, POINTER(N2kMessage)]),
    "VCommsN2K_SetRxCallback": (ResultCode, [_H, RxCallback, VCommsContext]),
    "VCommsN2K_Write": (ResultCode, [_H, POINTER(N2kMessage)]),
    # Device commands.
    "VCommsCommand_ReInitMainApp": _command(),
    "VCommsCommand_CommitToEEPROM": _command(),
    "VCommsCommand_CommitToFlash": _command(),
    "VCommsCommand_GetHardwareInfo": _command(),
    "VCommsCommand_GetOperatingMode": _command(),
    "VCommsCommand_GetPortBaudCodes": _command(),
    "VCommsCommand_GetPortPCodes": _command(),
    "VCommsCommand_GetPortDupDelete": _command(),
    "VCommsCommand_GetTotalTime": _command(),
    "VCommsCommand_GetHardwareBaudCodes": _command(),
    "VCommsCommand_GetProductInfoN2K": _command(),
    "VCommsCommand_GetCanConfig": _command(),
    "VCommsCommand_GetCanInfoField1": _command(),
    "VCommsCommand_GetCanInfoField2": _command(),
    "VCommsCommand_GetCanInfoField3": _command(),
    "VCommsCommand_GetRxPGNList": _command(),
    "VCommsCommand_GetTxPGNList": _command(),
    "VCommsCommand_ActivatePGNEnableLists": _command(),
    "VCommsCommand_GetParamsPGNEnableLists": _command(),
    "VCommsCommand_SetOperatingMode": _command(c_uint32),
    "VCommsCommand_SetPortBaudCodes": _command(c_int32, _U8P),
    "VCommsCommand_SetPortPCodes": _command(c_int32, _U8P),
    "VCommsCommand_SetPortDupDelete": _command(c_int32, _U8P),
    "VCommsCommand_SetHardwareBaudCodes": _command(c_int32, _U8P),
    "VCommsCommand_SetTotalTime": _command(c_uint32, c_uint32),
    "VCommsCommand_SetCanConfig": _command(c_uint32, c_uint32, c_uint32),
    "VCommsCommand_SetCanInfoField1": _command(c_char_p),
    "VCommsCommand_SetCanInfoField2": _command(c_char_p),
    "VCommsCommand_SetCanInfoField3": _command(c_char_p),
    "VCommsCommand_GetRxPGN": _command(c_uint32),
    "VCommsCommand_SetRxPGN": _command(c_uint32, c_uint32),
    "VCommsCommand_SetRxPGNEx": _command(c_uint32, c_uint32, c_uint32),
    "VCommsCommand_GetTxPGN": _command(c_uint32),
    "VCommsCommand_SetTxPGN": _command(c_uint32, c_uint32),
    "VCommsCommand_SetTxPGNEx": _command(c_uint32, c_uint32, c_uint32, c_uint32),
    "VCommsCommand_ClearPGNList": _command(c_int32),
    "VCommsCommand_ClearRxPGNList": _command(),
    "VCommsCommand_ClearTxPGNList": _command(),
    "VCommsCommand_SetDefaultPGNEnableList": _command(c_int32),
    "VCommsCommand_Reboot": _command(),
    "VCommsCommand_GetStream": _command(POINTER(c_int32)),
    "VCommsCommand_SetStream": _command(c_int32),
    "VCommsCommand_GetN2KAddress": _command(_U8P),
    "VCommsCommand_SetN2KAddress": _command(c_uint32),
    # Decode callbacks, names and decoders.
    "VCommsDecode_SetCallback": (ResultCode, [_H, c_uint32, DecodeCallback, VCommsContext]),
    "VCommsDecode_SetCallbackGroup": (ResultCode, [_H, POINTER(c_uint32), c_int32,
                                                   DecodeCallback, VCommsContext]),
    "VCommsDecode_GetAge": (c_int32, [c_void_p]),
    "VCommsDecode_GetDataTypeName": (c_char_p, [c_uint32, c_uint32]),
    "VCommsDecode_GetTag": (ResultCode, [_H, POINTER(ReplyHeader), c_uint32]),
    "VCommsDecode_GetTagAndData": (ResultCode, [_H, POINTER(TagAndDataRecord), c_uint32,
                                                c_uint32]),
    "VCommsDecode_GetHardwareInfo": _decoder(HardwareInfoRecord),
    "VCommsDecode_GetOperatingMode": _decoder(OperatingModeRecord),
    "VCommsDecode_GetHardwareBaudCodes": _decoder(BaudCodesRecord),
    "VCommsDecode_GetPortBaudCodes": _decoder(BaudCodesRecord),
    "VCommsDecode_GetPortPCodes": _decoder(TagAndDataRecord),
    "VCommsDecode_GetPortDupDelete": _decoder(TagAndDataRecord),
    "VCommsDecode_GetTotalTime": _decoder(TotalTimeRecord),
    "VCommsDecode_GetProductInfoN2K": _decoder(ProductInfoRecord),
    "VCommsDecode_GetCanConfig": _decoder(CanConfigRecord),
    "VCommsDecode_GetCanInfoField1": _decoder(CanInfoRecord),
    "VCommsDecode_GetCanInfoField2": _decoder(CanInfoRecord),
    "VCommsDecode_GetCanInfoField3": _decoder(CanInfoRecord),
    "VCommsDecode_GetRxPGN": _decoder(RxPgnRecord),
    "VCommsDecode_GetTxPGN": _decoder(TxPgnRecord),
    "VCommsDecode_GetRxPGNList": _decoder(PgnListRecord),
    "VCommsDecode_GetTxPGNList": _decoder(PgnListRecord),
    "VCommsDecode_GetParamsPGNEnableLists": _decoder(ParamsRecord),
    "VCommsDecode_GetStartupStatus": _decoder(StartupStatusRecord),
    "VCommsDecode_GetSystemStatus": _decoder(SystemStatusRecord),
    "VCommsDecode_GetDbgTimeProfiler": _decoder(ProfilerRecord),
    "VCommsDecode_GetUARTBaudCodeName": (c_char_p, [c_int32, c_int32]),
    "VCommsDecode_GetCANBaudCodeName": (c_char_p, [c_int32, c_int32]),
    "VCommsDecode_GetModelIDName": (c_char_p, [c_int32, c_int32]),
    # Traffic log and port list.
    "VCommsLog_Enable": (ResultCode, [_H, c_char_p, c_uint32]),
    "VCommsEnumerateSerialPorts": (ResultCode, [POINTER(SerialPortList)]),
    "VCommsEnumerateSerialPortsGetName": (c_char_p, [c_int32]),
}

# --------------------------------------------------------------------------
# Loading.

if sys.platform == "win32":  # pragma: no cover - Windows only
    LIBRARY_NAME = "corvanecomms.dll"
elif sys.platform == "darwin":  # pragma: no cover - macOS only
    LIBRARY_NAME = "libcorvanecomms.1.dylib"
else:
    LIBRARY_NAME = "libcorvanecomms.so.1"

#: Where a copy installed with the package is looked for.
BUNDLED_DIR = Path(__file__).resolve().parent / "lib"


class LibraryNotFoundError(OSError):
    """The shared library could not be loaded; the message names every
    place that was tried and why each failed."""


class SharedLibrary:
    """One of the project's shared libraries, loaded once on first use: the
    file the environment variable `variable` names (then nothing else), else
    the copy installed with the package, else the system's by its file name
    `name`. `bind` gives the loaded library its prototypes."""

    def __init__(self, title: str, variable: str, name: str,
                 bind: Callable[[ctypes.CDLL], None]) -> None:
        self.title, self.variable, self.name, self._bind = title, variable, name, bind
        self._lock = threading.Lock()
        self._loaded: Optional[ctypes.CDLL] = None
        self._path: Optional[str] = None

    def candidates(self) -> List[Tuple[str, str]]:
        """(what, path or name) in the order they are tried."""
        explicit = os.environ.get(self.variable)
        if explicit:
            return [(self.variable, explicit)]
        return [("the copy installed with the package", str(BUNDLED_DIR / self.name)),
                ("the system's library", self.name)]

    def _path_of(self, fallback: str) -> str:
        """The file the loader found (read from /proc/self/maps where there
        is one), else `fallback`."""
        if os.path.isabs(fallback):
            return fallback
        try:
            with open("/proc/self/maps", encoding="utf-8", errors="replace") as maps:
                for line in maps:
                    path = line.rstrip("\n").split(maxsplit=5)[-1]
                    if os.path.basename(path).startswith(self.name.split(".")[0] + "."):
                        return path
        except OSError:
            pass
        return fallback

    def load(self) -> ctypes.CDLL:
        """The loaded library; loads it on the first call. Raises
        :class:`LibraryNotFoundError`."""
        if self._loaded is not None:
            return self._loaded
        with self._lock:
            if self._loaded is not None:
                return self._loaded
            failures = []
            for what, path in self.candidates():
                if os.path.isabs(path) and not os.path.exists(path):
                    failures.append(f"{what} ({path}): no such file")
                    continue
                try:
                    dll: ctypes.CDLL = _Loader(path)
                except OSError as error:
                    failures.append(f"{what} ({path}): {error}")
                    continue
                self._bind(dll)
                self._path = self._path_of(path)
                self._loaded = dll
                return dll
            raise LibraryNotFoundError(
                f"{self.title} cannot be loaded; tried " + "; ".join(failures) +
                f". Set {self.variable} to the library's path, or install the library.")

    def path(self) -> str:
        """The file of the loaded library (loading it first)."""
        self.load()
        assert self._path is not None
        return self._path


def _bind(dll: ctypes.CDLL) -> None:
    missing = [name for name in EXPORTS if not hasattr(dll, name)]
    if missing:
        raise LibraryNotFoundError(f"{dll._name} lacks the exports {', '.join(missing)}")
    for name, (restype, argtypes) in EXPORTS.items():
        function = getattr(dll, name)
        function.restype = restype
        function.argtypes = argtypes


_LINK_LIBRARY = SharedLibrary("libcorvanecomms", "CORVANE_LIBRARY", LIBRARY_NAME, _bind)


def library() -> ctypes.CDLL:
    """The loaded library with every export's prototype set; loads it on
    the first call. Raises :class:`LibraryNotFoundError`."""
    return _LINK_LIBRARY.load()


def library_path() -> str:
    """The file of the loaded library (loading it first)."""
    return _LINK_LIBRARY.path()
