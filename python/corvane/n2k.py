"""NMEA 2000 messages decoded by the project's decoder library,
``libcorvane-n2k``, through ctypes: this module decodes nothing itself.

::

    from corvane import n2k

    n2k.decode(127250, bytes.fromhex("2E8C5CFF7FA9FFFC"))
    # {'sid': 46, 'heading': 2.3692, 'deviation': None, 'variation': -0.0087,
    #  'reference': 'True'}
    n2k.text(127250, bytes.fromhex("2E8C5CFF7FA9FFFC"))
    # 'Vessel Heading: sid 46, heading 135.7°, ...'
    n2k.pgn(127250).fields[1].unit  # 'rad'

Values are in the units the network stores (SI: rad, m, m/s, K, Pa, s);
values that are not available, out of range or reserved are ``None``; lookups
are given by name; a message that ends early lacks the fields it does not
hold. :attr:`corvane.N2kMessage.fields` is :func:`decode` of the message.

The library is looked for as :mod:`corvane._native` looks for
libcorvanecomms: the file named by ``CORVANE_N2K_LIBRARY``, else the copy
installed with the package (``corvane/lib/``), else the system's
(``libcorvane-n2k.so.1``, ``corvane-n2k.dll`` on Windows).
"""

import ctypes
import json
import sys
from ctypes import (POINTER, Structure, c_char, c_char_p, c_double, c_int, c_int16, c_size_t,
                    c_uint, c_uint8, c_uint16, c_uint32)
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Tuple

from ._native import SharedLibrary

__all__ = ["Converter", "Field", "Pgn", "decode", "library_path", "pgn", "pgns", "text"]

if sys.platform == "win32":  # pragma: no cover - Windows only
    LIBRARY_NAME = "corvane-n2k.dll"
elif sys.platform == "darwin":  # pragma: no cover - macOS only
    LIBRARY_NAME = "libcorvane-n2k.1.dylib"
else:
    LIBRARY_NAME = "libcorvane-n2k.so.1"

# The kinds of field, as corvane/n2k.h numbers them.
_KINDS = ("number", "lookup", "flags", "date", "time", "string", "stringLau", "binary",
          "reserved", "pgn")
_FIELD_SIGNED = 0x01
_OFFSET_VARIABLE = 0xFFFF
_FAST_PACKET = 1


class _Lookup(Structure):
    _fields_ = [("value", c_uint32), ("name", c_char_p)]


class _FieldInfo(Structure):
    _fields_ = [("id", c_char_p), ("name", c_char_p), ("bit_offset", c_uint16),
                ("bit_width", c_uint16), ("kind", c_uint8), ("flags", c_uint8),
                ("reserved_", c_uint16), ("resolution", c_double), ("offset", c_double),
                ("unit", c_char_p), ("lookup", POINTER(_Lookup)), ("lookup_name", c_char_p)]


class _PgnInfo(Structure):
    _fields_ = [("pgn", c_uint32), ("name", c_char_p), ("id", c_char_p), ("transport", c_uint8),
                ("reserved_", c_uint8), ("length", c_uint16), ("fields", POINTER(_FieldInfo)),
                ("field_count", c_uint16), ("repeat_fields", c_uint16),
                ("repeat_count_field", c_int16), ("reserved2_", c_uint16),
                ("repeat_id", c_char_p), ("note", c_char_p)]


class _ConvertOptions(Structure):
    _fields_ = [("max_age", c_double), ("rate", c_double), ("sentences", c_uint32),
                ("talker_gnss", c_char * 3), ("talker_other", c_char * 3),
                ("talker_ais", c_char * 3), ("reserved_", c_uint8 * 7)]


class _Converter(Structure):
    _fields_ = [("opaque_", ctypes.c_uint64 * 256)]


_U8P = POINTER(c_uint8)
_PROTOTYPES = {
    "cvn2k_pgn_info_get": (POINTER(_PgnInfo), [c_uint32]),
    "cvn2k_pgn_at": (POINTER(_PgnInfo), [c_size_t]),
    "cvn2k_pgn_count": (c_size_t, []),
    "cvn2k_json": (c_int, [c_uint32, _U8P, c_size_t, POINTER(c_char), c_size_t, c_uint]),
    "cvn2k_text": (c_int, [c_uint32, _U8P, c_size_t, POINTER(c_char), c_size_t]),
    "cvn2k_convert_options_default": (None, [POINTER(_ConvertOptions)]),
    "cvn2k_converter_init": (c_int, [POINTER(_Converter), POINTER(_ConvertOptions)]),
    "cvn2k_converter_set_source": (c_int, [POINTER(_Converter), c_uint32, c_int]),
    "cvn2k_converter_source": (c_int, [POINTER(_Converter), c_uint32]),
    "cvn2k_convert": (c_int, [POINTER(_Converter), c_double, c_uint32, c_uint8, _U8P, c_size_t,
                              POINTER(c_char), c_size_t, POINTER(c_size_t)]),
    "cvn2k_sentence_from_name": (c_int, [c_char_p]),
}


def _bind(dll: ctypes.CDLL) -> None:
    for name, (restype, argtypes) in _PROTOTYPES.items():
        function = getattr(dll, name)
        function.restype = restype
        function.argtypes = argtypes


_LIBRARY = SharedLibrary("libcorvane-n2k", "CORVANE_N2K_LIBRARY", LIBRARY_NAME, _bind)


def library_path() -> str:
    """The file of the loaded decoder library (loading it first)."""
    return _LIBRARY.path()


@dataclass(frozen=True)
class Field:
    """One field of a PGN's layout. ``bit_offset`` counts from the start of
    the message, or of the repeating group for a field in it; it is ``None``
    after a field of variable width. Physical value = raw × ``resolution``
    + ``offset``, in ``unit``. ``lookup`` names the values of a lookup
    field (the bits of a flags field)."""

    id: str
    name: str
    bit_offset: Optional[int]
    bit_width: int
    kind: str
    signed: bool
    resolution: float
    offset: float
    unit: str
    lookup: Dict[int, str]


@dataclass(frozen=True)
class Pgn:
    """One PGN of the decoder's table. ``repeated`` is the number of fields
    at the end of ``fields`` that repeat as a group (0: none), ``note`` what
    the decoder leaves undecoded."""

    pgn: int
    name: str
    id: str
    fast_packet: bool
    length: int
    fields: Tuple[Field, ...]
    repeated: int
    note: Optional[str]


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8") if value else ""


def _field(info: _FieldInfo) -> Field:
    lookup: Dict[int, str] = {}
    if info.lookup:
        i = 0
        while info.lookup[i].name is not None:
            lookup[info.lookup[i].value] = _text(info.lookup[i].name)
            i += 1
    return Field(id=_text(info.id), name=_text(info.name),
                 bit_offset=None if info.bit_offset == _OFFSET_VARIABLE else info.bit_offset,
                 bit_width=info.bit_width,
                 kind=_KINDS[info.kind] if info.kind < len(_KINDS) else str(info.kind),
                 signed=bool(info.flags & _FIELD_SIGNED), resolution=info.resolution,
                 offset=info.offset, unit=_text(info.unit), lookup=lookup)


def _pgn(info: _PgnInfo) -> Pgn:
    return Pgn(pgn=info.pgn, name=_text(info.name), id=_text(info.id),
               fast_packet=info.transport == _FAST_PACKET, length=info.length,
               fields=tuple(_field(info.fields[i]) for i in range(info.field_count)),
               repeated=info.repeat_fields, note=_text(info.note) or None)


def pgn(number: int) -> Optional[Pgn]:
    """The table's entry for PGN `number`, or ``None``."""
    found = _LIBRARY.load().cvn2k_pgn_info_get(number & 0xFFFFFFFF)
    return _pgn(found.contents) if found else None


def pgns() -> List[Pgn]:
    """Every PGN of the table, in increasing order."""
    dll = _LIBRARY.load()
    return [_pgn(dll.cvn2k_pgn_at(i).contents) for i in range(dll.cvn2k_pgn_count())]


def _written(function: Any, pgn: int, data: bytes, *flags: int) -> str:
    """Runs one of the library's writers (snprintf rules) on `data`."""
    raw = bytes(data)
    array = (c_uint8 * max(len(raw), 1)).from_buffer_copy(raw or b"\0")
    size = 2048
    while True:
        buffer = ctypes.create_string_buffer(size)
        n = function(pgn & 0xFFFFFFFF, array, len(raw), buffer, size, *flags)
        if n < 0:
            raise ValueError(f"the decoder refused PGN {pgn}: {n}")
        if n < size:
            return buffer.raw[:n].decode("utf-8", errors="replace")
        size = n + 1


def decode(pgn: int, data: bytes) -> Optional[Dict[str, Any]]:
    """The fields of a message of PGN `pgn` with the data bytes `data`, by
    their ids, as the JSON form of the library gives them; ``None`` when the
    table lacks the PGN."""
    form = json.loads(_written(_LIBRARY.load().cvn2k_json, pgn, data, 0))
    fields = form.get("fields")
    return fields if isinstance(fields, dict) else None


def text(pgn: int, data: bytes) -> Optional[str]:
    """The message for people, in display units ("Vessel Heading: sid 46,
    heading 135.7°, ..."); ``None`` when the table lacks the PGN."""
    dll = _LIBRARY.load()
    if not dll.cvn2k_pgn_info_get(pgn & 0xFFFFFFFF):
        return None
    return _written(dll.cvn2k_text, pgn, data)


class Converter:
    """NMEA 2000 messages as NMEA 0183 sentences, by the library's converter
    (the one ``vcomms serve`` uses)::

        converter = n2k.Converter(max_age=3)
        for line in converter.convert(129025, data, source=3, time=time.monotonic()):
            print(line)            # '$GPRMC,...*hh', without CR LF

    It keeps the latest value of each quantity with the time it came, so a
    sentence that combines several messages (RMC) takes the latest fresh
    value of each and leaves the rest empty. `time` is the caller's clock in
    seconds. `sentences` names the sentences wanted (all when ``None``);
    `rate` limits each to so many per second; `sources` maps a PGN to the
    only source address taken for it (else the first seen)."""

    def __init__(self, max_age: float = 3.0, rate: float = 0.0,
                 sentences: Optional[List[str]] = None, talker_gnss: str = "GP",
                 talker_other: str = "II", sources: Optional[Dict[int, int]] = None) -> None:
        dll = _LIBRARY.load()
        options = _ConvertOptions()
        dll.cvn2k_convert_options_default(ctypes.byref(options))
        options.max_age = max_age
        options.rate = rate
        if sentences is not None:
            bits = 0
            for name in sentences:
                index = dll.cvn2k_sentence_from_name(name.encode("ascii"))
                if index < 0:
                    raise ValueError(f"no such sentence: {name}")
                bits |= 1 << index
            options.sentences = bits
        for field, talker in (("talker_gnss", talker_gnss), ("talker_other", talker_other)):
            if len(talker) != 2 or not talker.isascii():
                raise ValueError(f"a talker is two characters, not {talker!r}")
            setattr(options, field, talker.encode("ascii"))
        self._state = _Converter()
        dll.cvn2k_converter_init(ctypes.byref(self._state), ctypes.byref(options))
        for pgn_number, address in (sources or {}).items():
            if dll.cvn2k_converter_set_source(ctypes.byref(self._state), pgn_number,
                                              address) != 0:
                raise ValueError(f"source {address} for PGN {pgn_number}: an address is 0-253")

    def convert(self, pgn: int, data: bytes, source: int, time: float) -> List[str]:
        """The sentences the message makes, each without its CR LF."""
        raw = bytes(data)
        buffer = ctypes.create_string_buffer(1024)
        written = c_size_t(0)
        _LIBRARY.load().cvn2k_convert(ctypes.byref(self._state), time, pgn & 0xFFFFFFFF,
                                      source & 0xFF, (c_uint8 * len(raw)).from_buffer_copy(raw),
                                      len(raw), buffer, len(buffer), ctypes.byref(written))
        return buffer.raw[:written.value].decode("ascii").split("\r\n")[:-1]

    def source(self, pgn: int) -> Optional[int]:
        """The source address taken for a PGN, or ``None`` before any."""
        chosen = _LIBRARY.load().cvn2k_converter_source(ctypes.byref(self._state), pgn)
        return None if chosen < 0 else chosen
