"""NMEA 2000 decoding through the decoder library: corvane.n2k and
N2kMessage.fields."""

import math
import os

import pytest

import corvane
from corvane import n2k

HEADING = bytes.fromhex("2E8C5CFF7FA9FFFC")  # sid 46, 2.3692 rad, deviation n/a, -0.0087 rad


@pytest.fixture(scope="module", autouse=True)
def decoder_library() -> str:
    path = os.environ.get("CORVANE_N2K_LIBRARY")
    if not path or not os.path.exists(path):
        pytest.fail(f"CORVANE_N2K_LIBRARY must name the built decoder library (it is {path!r})")
    return path


@pytest.mark.parametrize("data, expected", [
    (HEADING, {"sid": 46, "heading": 2.3692, "deviation": None, "variation": -0.0087,
               "reference": "True"}),
    # Not available everywhere: every value None.
    (bytes.fromhex("FFFFFFFF7FFF7FFF"), {"sid": None, "heading": None, "deviation": None,
                                         "variation": None}),
    # Cut short after the heading: the fields it does not hold are left out.
    (HEADING[:3], {"sid": 46, "heading": 2.3692}),
])
def test_decode_gives_the_fields_in_the_units_of_the_network(data, expected):
    fields = n2k.decode(127250, data)
    assert fields is not None
    for key, value in expected.items():
        if isinstance(value, float):
            assert math.isclose(fields[key], value, abs_tol=1e-9), (key, fields)
        else:
            assert fields[key] == value, (key, fields)
    if len(data) < 8:
        assert "deviation" not in fields and "variation" not in fields, fields


def test_a_pgn_the_table_lacks_has_no_fields_and_no_text():
    assert n2k.decode(130817, b"\x01\x02") is None
    assert n2k.text(130817, b"\x01\x02") is None
    assert n2k.pgn(130817) is None


def test_text_is_for_people():
    line = n2k.text(127250, HEADING)
    assert line is not None and line.startswith("Vessel Heading: "), line
    assert "135.7" in line and "°" in line, line


def test_the_table_as_python_values():
    table = n2k.pgns()
    numbers = [p.pgn for p in table]
    assert numbers == sorted(numbers) and len(set(numbers)) == len(numbers)
    assert {127250, 129029, 60928} <= set(numbers)
    heading = n2k.pgn(127250)
    assert heading is not None and heading in table
    assert (heading.name, heading.id, heading.fast_packet) == ("Vessel Heading",
                                                               "vesselHeading", False)
    by_id = {f.id: f for f in heading.fields}
    assert by_id["heading"].unit == "rad" and by_id["heading"].resolution == 0.0001
    assert by_id["variation"].signed and not by_id["heading"].signed
    assert by_id["reference"].kind == "lookup" and by_id["reference"].lookup[0] == "True"
    gnss = n2k.pgn(129029)
    assert gnss is not None and gnss.fast_packet
    # Every key decode gives is a field of the table.
    fields = n2k.decode(127250, HEADING)
    assert fields is not None and set(fields) <= set(by_id)


def test_a_message_carries_its_fields():
    message = corvane.N2kMessage(pgn=127250, priority=2, source=5, destination=255,
                                 timestamp=0, data=HEADING)
    assert message.fields == n2k.decode(127250, HEADING)
    assert message.name == "Vessel Heading"
    other = corvane.N2kMessage(pgn=130817, priority=7, source=5, destination=255,
                               timestamp=0, data=b"\x01")
    assert other.fields is None and other.name is None


def test_live_messages_from_the_gateway_are_decoded(gateway):
    seen = {}
    for message in gateway.n2k(timeout=5):
        if message.fields is not None:
            seen[message.pgn] = message.fields
        if 127250 in seen and 129025 in seen:
            break
    assert 127250 in seen and 129025 in seen, seen
    assert 0 <= seen[127250]["heading"] < 2 * math.pi
    assert -90 <= seen[129025]["latitude"] <= 90


def test_the_library_named_by_the_variable_is_the_one_loaded(decoder_library):
    assert os.path.samefile(n2k.library_path(), decoder_library)


def _with_checksum(body: str) -> str:
    checksum = 0
    for c in body[1:]:
        checksum ^= ord(c)
    return f"{body}*{checksum:02X}"


# 52.3676 N, 4.9041 W (129025).
POSITION = ((523676000).to_bytes(4, "little", signed=True)
            + (-49041000).to_bytes(4, "little", signed=True))


@pytest.mark.parametrize("options, steps, expected", [
    # A true heading with the variation: HDG and HDM by the variation.
    ({}, [(127250, HEADING, 1, 0.0)],
     ["$IIHDG,136.2,,,0.5,W", "$IIHDT,135.7,T", "$IIHDM,136.2,M"]),
    # Only the sentences asked for, with the talker asked for.
    ({"sentences": ["hdt"], "talker_other": "HE"}, [(127250, HEADING, 1, 0.0)],
     ["$HEHDT,135.7,T"]),
    # A second source of a PGN is not taken while the first one sends.
    ({}, [(129025, POSITION, 1, 0.0), (129025, POSITION, 2, 0.5)], []),
    # A source named for a PGN is the only one taken.
    ({"sources": {129025: 2}}, [(129025, POSITION, 1, 0.0)], []),
])
def test_converter_makes_the_sentences_of_the_library(options, steps, expected):
    converter = n2k.Converter(**options)
    lines = []
    for pgn_number, data, source, time in steps:
        lines = converter.convert(pgn_number, data, source=source, time=time)
    assert lines == [_with_checksum(body) for body in expected]


def test_converter_names_the_chosen_source_and_refuses_bad_options():
    converter = n2k.Converter()
    assert converter.source(129025) is None
    assert converter.convert(129025, POSITION, source=7, time=0.0) == [
        _with_checksum("$GPRMC,,A,5222.056000,N,00454.246000,W,,,,,,A"),
        _with_checksum("$GPGLL,5222.056000,N,00454.246000,W,,A,A")]
    assert converter.source(129025) == 7
    with pytest.raises(ValueError):
        n2k.Converter(sentences=["XYZ"])
    with pytest.raises(ValueError):
        n2k.Converter(sources={129025: 254})
