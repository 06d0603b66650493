"""The three kinds of traffic as Python values, and their conversion from
and to the library's records."""

import ctypes
from dataclasses import dataclass
from functools import cached_property
from typing import Any, Dict, Optional

from . import _native, n2k


@dataclass(frozen=True)
class N2kMessage:
    """One NMEA 2000 message.

    ``timestamp`` is the gateway's time stamp in milliseconds where the
    gateway gives one, else 0; ``source`` is 255 when the carrier names
    none. :attr:`fields` and :attr:`name` are the message decoded by the
    decoder library (:mod:`corvane.n2k`), on first use.
    """

    pgn: int
    priority: int
    source: int
    destination: int
    timestamp: int
    data: bytes

    @cached_property
    def fields(self) -> Optional[Dict[str, Any]]:
        """The decoded fields by their ids (:func:`corvane.n2k.decode`), or
        ``None`` for a PGN the decoder's table lacks."""
        return n2k.decode(self.pgn, self.data)

    @property
    def name(self) -> Optional[str]:
        """The PGN's name ("Vessel Heading"), or ``None`` for a PGN the
        decoder's table lacks."""
        found = n2k.pgn(self.pgn)
        return found.name if found else None


@dataclass(frozen=True)
class Nmea0183Sentence:
    """One NMEA 0183 sentence as received: from ``$`` or ``!`` to the end of
    the checksum field, without CR LF. ``timestamp`` is the library's tick
    count in milliseconds when it was received."""

    text: str
    timestamp: int


@dataclass(frozen=True)
class BstMessage:
    """One BST message that is neither NMEA 2000 traffic nor a reply the
    library took for a device command. ``timestamp`` is the library's tick
    count in milliseconds."""

    id: int
    data: bytes
    timestamp: int


def _bytes(array: "ctypes.Array[ctypes.c_uint8]", length: int) -> bytes:
    return bytes(array[:min(length, len(array))])


def n2k_from(record: _native.N2kMessage) -> N2kMessage:
    return N2kMessage(record.pgn, record.priority, record.source, record.destination,
                      record.timestamp, _bytes(record.data, record.length))


def sentence_from(record: _native.N183Sentence) -> Nmea0183Sentence:
    length = min(record.length, _native.N183Sentence.text.size)
    raw = ctypes.string_at(ctypes.addressof(record) + _native.N183Sentence.text.offset, length)
    return Nmea0183Sentence(raw.decode("latin-1"), record.timestamp)


def bst_from(record: _native.BstMessage) -> BstMessage:
    return BstMessage(record.id & 0xFF, _bytes(record.data, record.length), record.timestamp)


def n2k_record(pgn: int, data: bytes, priority: int, destination: int) -> _native.N2kMessage:
    if not 0 <= pgn <= 0x3FFFF:
        raise ValueError(f"PGN {pgn} is not an 18-bit number")
    if not 0 <= priority <= 7:
        raise ValueError(f"priority {priority} is not 0 to 7")
    if not 0 <= destination <= 255:
        raise ValueError(f"destination {destination} is not 0 to 255")
    record = _native.N2kMessage(pgn=pgn, priority=priority, destination=destination, source=0)
    _fill(record, bytes(data), "an NMEA 2000 message")
    return record


def sentence_record(text: str) -> _native.N183Sentence:
    body = text.rstrip("\r\n")
    # The library appends '*', the checksum and CR LF itself.
    star = body.rfind("*")
    if star >= 0 and len(body) - star == 3:
        body = body[:star]
    if not body or body[0] not in "$!":
        raise ValueError(f"a sentence starts with '$' or '!': {text!r}")
    raw = body.encode("ascii")
    if len(raw) > _native.N183Sentence.text.size:
        raise ValueError(f"a sentence holds at most {_native.N183Sentence.text.size} characters")
    record = _native.N183Sentence(length=len(raw))
    ctypes.memmove(ctypes.addressof(record) + _native.N183Sentence.text.offset, raw, len(raw))
    return record


def bst_record(id: int, data: bytes) -> _native.BstMessage:
    if not 0 <= id <= 255:
        raise ValueError(f"BST id {id} is not 0 to 255")
    record = _native.BstMessage(id=id)
    _fill(record, bytes(data), "a BST message")
    return record


def _fill(record: ctypes.Structure, data: bytes, what: str) -> None:
    capacity = len(record.data)
    if len(data) > capacity:
        raise ValueError(f"{what} holds at most {capacity} data bytes, not {len(data)}")
    record.length = len(data)
    ctypes.memmove(record.data, data, len(data))
