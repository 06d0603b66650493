"""Result codes and the exceptions that carry them."""

import builtins
from enum import IntEnum
from typing import Optional

from . import _native

#: The library's result codes, by their names in the header.
ResultCode = IntEnum("ResultCode", {  # type: ignore[misc]
    name: value for name, value in vars(_native).items() if name.startswith("RC_")})
ResultCode.__doc__ = "The result codes of the C interface (RC_OK, RC_BAD_HANDLE, ...)."


def result_name(code: int) -> str:
    """The header's name of a result code ("RC_BAD_HANDLE"), or "RC_<code>"
    for a code the header does not name."""
    try:
        return ResultCode(code).name
    except ValueError:
        return f"RC_{code}"


def result_text(code: int) -> str:
    """What a result code means, in words: the library's own text
    (VCommsResultText), which also names a code it does not know as such.
    Raises LibraryNotFoundError when the library cannot be loaded."""
    text: Optional[bytes] = _native.library().VCommsResultText(code)
    return (text or b"").decode("ascii", "replace")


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
