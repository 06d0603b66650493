"""corvane._native against the C compiler and the header: every record's
size and field offsets, every named value, every export's prototype."""

import ctypes
import re
import subprocess
from collections import defaultdict
from typing import Dict, List, Tuple

import pytest

import corvane
from corvane import _native

from conftest import required_path


@pytest.fixture(scope="module")
def probe() -> Tuple[Dict[str, int], Dict[str, List[Tuple[str, int, int, str]]], Dict[str, int]]:
    """What the C compiler makes of the header: sizes; fields with their
    offsets, sizes and element types; values (tests/python/make_layout_probe.py)."""
    output = subprocess.run([required_path("CORVANE_LAYOUT_PROBE")], check=True,
                            capture_output=True, text=True).stdout
    sizes: Dict[str, int] = {}
    fields: Dict[str, List[Tuple[str, int, int, str]]] = defaultdict(list)
    values: Dict[str, int] = {}
    for line in output.splitlines():
        kind, *rest = line.split()
        if kind == "struct":
            sizes[rest[0]] = int(rest[1])
        elif kind == "field":
            fields[rest[0]].append((rest[1], int(rest[2]), int(rest[3]), rest[4]))
        else:
            values[rest[0]] = int(rest[1])
    assert sizes and values, output
    return sizes, fields, values


def declared_structures() -> Dict[str, type]:
    return {name: value for name, value in vars(_native).items()
            if isinstance(value, type) and issubclass(value, ctypes.Structure)
            and value is not ctypes.Structure}


KINDS = {ctypes.c_uint8: "u8", ctypes.c_int8: "i8", ctypes.c_char: "char",
         ctypes.c_uint16: "u16", ctypes.c_int16: "i16", ctypes.c_uint32: "u32",
         ctypes.c_int32: "i32", ctypes.c_uint64: "u64", ctypes.c_int64: "i64",
         ctypes.c_float: "f32", ctypes.c_double: "f64"}


def kind(ctype: type) -> str:
    """The probe's name of the type of a field's innermost element."""
    while issubclass(ctype, ctypes.Array):
        ctype = ctype._type_
    return ctype.__name__ if issubclass(ctype, ctypes.Structure) else KINDS[ctype]


def test_every_record_has_the_compilers_layout(probe):
    sizes, fields, _ = probe
    structures = declared_structures()
    assert sorted(structures) == sorted(sizes), "records of the header and of _native differ"
    wrong = []
    for name, size in sizes.items():
        cls = structures[name]
        if ctypes.sizeof(cls) != size:
            wrong.append(f"sizeof({name}): ctypes {ctypes.sizeof(cls)}, C {size}")
        declared = [field[0] for field in cls._fields_]
        if declared != [field[0] for field in fields[name]]:
            wrong.append(f"{name} fields: ctypes {declared}, C {[f[0] for f in fields[name]]}")
            continue
        for (field, ctype), (_, offset, field_size, field_kind) in zip(cls._fields_,
                                                                        fields[name]):
            python = (getattr(cls, field).offset, ctypes.sizeof(ctype), kind(ctype))
            if python != (offset, field_size, field_kind):
                wrong.append(f"{name}.{field} (offset, size, type): ctypes {python}, "
                             f"C {(offset, field_size, field_kind)}")
    assert not wrong, "\n".join(wrong)


def test_every_named_value_matches_the_header(probe):
    _, _, values = probe
    wrong = {name: (getattr(_native, name, None), value) for name, value in values.items()
             if getattr(_native, name, None) != value}
    assert not wrong, f"name: (python, C) {wrong}"


def test_every_result_code_has_its_name_and_a_text(probe):
    _, _, values = probe
    codes = {name: value for name, value in values.items() if name.startswith("RC_")}
    assert {c.name: c.value for c in corvane.ResultCode} == codes
    for name, code in codes.items():
        error = corvane.CorvaneError(code, "doing it")
        assert (error.code, error.name) == (code, name)
        assert error.text != corvane.result_text(12345), f"{name} has no text"
        assert str(error) == f"doing it: {error.text} ({name}, {code})"
    assert corvane.result_name(12345) == "RC_12345"


# ---------------------------------------------------------------------------
# Prototypes: each export of the header, its C types turned into ctypes.

SCALARS = {"int32_t": ctypes.c_int32, "uint32_t": ctypes.c_uint32, "uint8_t": ctypes.c_uint8,
           "ResultCode": ctypes.c_int32, "VCommsContext": ctypes.c_size_t, "void": None}


def ctype(declaration: str) -> object:
    """The ctypes type of a C parameter or result declaration."""
    text = re.sub(r"\bconst\b", " ", declaration)
    stars = text.count("*")
    words = text.replace("*", " ").split()
    base = words[0]
    if base in ("RxCallback", "DecodeCallback"):
        return getattr(_native, base)
    if stars == 0:
        return SCALARS[base]
    assert stars == 1, declaration
    if base == "char":
        return ctypes.c_char_p
    if base == "void":
        return ctypes.c_void_p
    return ctypes.POINTER(SCALARS.get(base) or getattr(_native, base))


def header_text() -> str:
    text = open(required_path("CORVANE_HEADER"), encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"^\s*#.*$", " ", text, flags=re.M)


def parameters(text: str) -> List[object]:
    text = text.strip()
    if text == "void":
        return []
    # Each parameter without its name.
    return [ctype(re.sub(r"\w+\s*$", "", p)) for p in text.split(",")]


def test_every_export_of_the_header_is_bound_with_its_types():
    declared = {}
    for result, name, params in re.findall(
            r"VCOMMS_API\s+([^;{}()]*?)\s*VCOMMS_CALL\s+(VComms\w+)\s*\((.*?)\)\s*;", header_text(),
            flags=re.S):
        declared[name] = (ctype(result), parameters(params))
    assert len(declared) > 100
    assert sorted(_native.EXPORTS) == sorted(declared)
    wrong = {name: (_native.EXPORTS[name], c) for name, c in declared.items()
             if (_native.EXPORTS[name][0], list(_native.EXPORTS[name][1])) != c}
    assert not wrong, f"name: (python, header) {wrong}"
    library = _native.library()
    for name, (result, arguments) in declared.items():
        function = getattr(library, name)
        assert (function.restype, list(function.argtypes)) == (result, arguments), name


def test_the_callback_types_match_the_header():
    typedefs = re.findall(r"typedef\s+(\w+)\s*\(\s*VCOMMS_CALL\s*\*\s*(\w+)\s*\)\s*\((.*?)\)\s*;",
                          header_text(), flags=re.S)
    assert {name for _, name, _ in typedefs} == {"RxCallback", "DecodeCallback"}
    for result, name, params in typedefs:
        function_type = getattr(_native, name)
        assert function_type._restype_ is ctype(result)
        assert list(function_type._argtypes_) == parameters(params), name


def test_the_header_s_data_type_ids_are_the_library_s():
    ids = {name: value for name, value in vars(_native).items() if name.startswith("VCOMMS_DT_")}
    assert len(ids) > 1, "no VCOMMS_DT_ values in _native"
    unknown = {name: hex(value) for name, value in ids.items()
               if corvane.data_type_name(value) == "Datatype Not Found"}
    assert not unknown, f"ids the library has no data type for: {unknown}"
    assert not {d.name for d in corvane.DataType if d.value not in ids.values()}
