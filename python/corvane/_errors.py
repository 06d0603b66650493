"""Result codes and the exceptions that carry them."""

import builtins
from enum import IntEnum
from typing import Optional

from . import _native

#: The library's result codes, by their names in the header.
ResultCode = IntEnum("ResultCode", {  # type: ignore[misc]
    name: value for name, value in vars(_native).items() if name.startswith("RC_")})
ResultCode.__doc__ = "The result codes of the C interface (RC_OK, RC_BAD_HANDLE, ...)."

# What each code means. The one place a code gets its text: when the library
# can give it (VCommsResultText), result_text() asks the library instead.
_TEXTS = {
    _native.RC_OK: "success",
    _native.RC_NULL_ARGUMENT: "a required argument was null",
    _native.RC_BUFFER_TOO_SMALL: "the buffer is too small",
    _native.RC_BAD_HANDLE: "no such instance, or its port is not open",
    _native.RC_TOO_MANY_INSTANCES: "too many instances (at most 10 exist at once)",
    _native.RC_THREAD_START_FAILED: "a thread could not be started",
    _native.RC_WRITE_FAILED: "writing failed",
    _native.RC_CLOSE_FAILED: "closing the port failed",
    _native.RC_GET_COMM_STATE_FAILED: "the line settings cannot be read (not a serial device?)",
    _native.RC_SET_COMM_STATE_FAILED: "the device refused the line settings (the baud rate?)",
    _native.RC_SET_TIMEOUTS_FAILED: "the device refused the read time-outs",
    _native.RC_BAD_PORT_NUMBER: "port numbers run from 1 to 250",
    _native.RC_PORT_OPEN_FAILED: "the port cannot be opened",
    _native.RC_QUEUE_OVERFLOW: "the queue was full and its oldest record was dropped",
    _native.RC_QUEUE_EMPTY: "the queue is empty",
    _native.RC_BAD_CHECKSUM: "bad checksum",
    _native.RC_COMMAND_TOO_LONG: "the command is too long",
    _native.RC_BAD_PARAMETER: "a parameter is out of range",
    _native.RC_NO_RESPONSE: "no reply",
    _native.RC_COMMAND_NOT_STARTED: "the command could not be built",
    _native.RC_BAD_N2K_ADDRESS: "NMEA 2000 addresses are 0 to 251, or 254",
    _native.RC_BAD_STREAM: "the command route is 0 (BST), 1 (armoured NMEA 0183) or 2 (NMEA 2000)",
    _native.RC_LOG_WRITE_FAILED: "writing the log failed",
    _native.RC_LOG_NO_NAME: "the log was enabled without a file name",
    _native.RC_LOG_NAME_TOO_LONG: "the log file name is too long (it must be under 200 characters)",
    _native.RC_LOG_OPEN_FAILED: "the log file cannot be created, or another writer holds it",
    _native.RC_RESPONSE_LENGTH_MISMATCH: "the reply is shorter or longer than its fields",
    _native.RC_DATA_TYPE_NOT_FOUND: "unknown data type",
    _native.RC_N2K_CONVERSION_FAILED: "the NMEA 2000 message cannot be converted",
    _native.RC_FIELD_LENGTH_INVALID: "a length inside the reply is out of range",
    _native.RC_INTERNAL_ERROR: "a failure inside the library",
}


def result_name(code: int) -> str:
    """The header's name of a result code ("RC_BAD_HANDLE"), or "RC_<code>"
    for a code the header does not name."""
    try:
        return ResultCode(code).name
    except ValueError:
        return f"RC_{code}"


def result_text(code: int) -> str:
    """What a result code means, in words: the library's own text
    (VCommsResultText), or this module's where the library cannot be loaded."""
    try:
        text: Optional[bytes] = _native.library().VCommsResultText(code)
    except Exception:  # no library: the package's own texts
        return _TEXTS.get(code, "unknown result code")
    return text.decode("ascii", "replace") if text else _TEXTS.get(code, "unknown result code")


class CorvaneError(Exception):
    """A call of the library failed.

    ``code`` is the library's result code, ``name`` its name in the header
    (``"RC_PORT_OPEN_FAILED"``) and ``text`` what it means. A failed
    :meth:`Gateway.open` also gives ``reason``, an :class:`OpenFailure`;
    other failures leave it None.
    """

    reason: Optional[int] = None

    def __init__(self, code: int, message: Optional[str] = None) -> None:
        self.code = int(code)
        self.name = result_name(self.code)
        self.text = result_text(self.code)
        detail = f"{self.text} ({self.name}, {self.code})"
        super().__init__(f"{message}: {detail}" if message else detail)


class TimeoutError(CorvaneError, builtins.TimeoutError):  # noqa: A001 - corvane.TimeoutError
    """A device command got no reply in time (code ``RC_NO_RESPONSE``).
    Also a :class:`builtins.TimeoutError`."""

    def __init__(self, message: str, data_type: int) -> None:
        self.data_type = data_type
        super().__init__(_native.RC_NO_RESPONSE, message)


def check(code: int, what: str) -> None:
    """Raises CorvaneError for any result but RC_OK."""
    if code != _native.RC_OK:
        raise CorvaneError(code, what)
