// The PGN table's building blocks. Each file of pgns/ lists the PGNs of one
// group with these helpers; table.cpp merges the groups into one table
// sorted by PGN.
//
// A layout is written as the fields in the order they lie in the message,
// each with its width in bits; Layout() works out the offsets at compile
// time (restarting at the repeating group, whose offsets count from its own
// start) and Pgn() checks that a single-frame PGN fits its 8 bytes.
#ifndef CORVANE_N2K_TABLE_H
#define CORVANE_N2K_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/n2k.h"

namespace corvane::n2k {

// ---- Fields ------------------------------------------------------------

constexpr cvn2k_field_info Field(const char* id, const char* name, uint16_t bits, uint8_t kind,
                                 uint8_t flags, double resolution, const char* unit,
                                 double offset = 0) {
  return cvn2k_field_info{id, name,       0,      bits, kind,    flags,
                          0,  resolution, offset, unit, nullptr, nullptr};
}

// An unsigned number: physical = raw * resolution + offset.
constexpr cvn2k_field_info U(const char* id, const char* name, uint16_t bits, double resolution = 1,
                             const char* unit = "", double offset = 0) {
  return Field(id, name, bits, CVN2K_KIND_NUMBER, 0, resolution, unit, offset);
}
// A signed (two's complement) number.
constexpr cvn2k_field_info S(const char* id, const char* name, uint16_t bits, double resolution = 1,
                             const char* unit = "", double offset = 0) {
  return Field(id, name, bits, CVN2K_KIND_NUMBER, CVN2K_FIELD_SIGNED, resolution, unit, offset);
}
// An unsigned number whose every value is a value (identifiers, bit-exact
// parts of a NAME).
constexpr cvn2k_field_info Plain(const char* id, const char* name, uint16_t bits) {
  return Field(id, name, bits, CVN2K_KIND_NUMBER, CVN2K_FIELD_NO_SPECIAL, 1, "");
}
// A code with names. The table name is shown in the documentation.
template <std::size_t N>
constexpr cvn2k_field_info Lookup(const char* id, const char* name, uint16_t bits,
                                  const cvn2k_lookup (&table)[N], const char* table_name) {
  cvn2k_field_info f = Field(id, name, bits, CVN2K_KIND_LOOKUP, 0, 1, "");
  f.lookup = table;
  f.lookup_name = table_name;
  return f;
}
// Named bits; lookup values are bit numbers.
template <std::size_t N>
constexpr cvn2k_field_info Flags(const char* id, const char* name, uint16_t bits,
                                 const cvn2k_lookup (&table)[N], const char* table_name) {
  cvn2k_field_info f = Field(id, name, bits, CVN2K_KIND_FLAGS, CVN2K_FIELD_NO_SPECIAL, 1, "");
  f.lookup = table;
  f.lookup_name = table_name;
  return f;
}
// Days since 1970-01-01, 16 bits.
constexpr cvn2k_field_info Date(const char* id, const char* name) {
  return Field(id, name, 16, CVN2K_KIND_DATE, 0, 1, "d");
}
// Seconds since midnight, 32 bits of 0.0001 s.
constexpr cvn2k_field_info Time(const char* id, const char* name) {
  return Field(id, name, 32, CVN2K_KIND_TIME, 0, 0.0001, "s");
}
// A PGN number, 24 bits.
constexpr cvn2k_field_info PgnNumber(const char* id, const char* name) {
  return Field(id, name, 24, CVN2K_KIND_PGN, 0, 1, "");
}
// A fixed-width string of `bytes` bytes.
constexpr cvn2k_field_info Text(const char* id, const char* name, uint16_t bytes) {
  return Field(id, name, static_cast<uint16_t>(bytes * 8), CVN2K_KIND_STRING,
               CVN2K_FIELD_NO_SPECIAL, 1, "");
}
// A string led by its length byte (counting itself and the encoding byte)
// and its encoding byte.
constexpr cvn2k_field_info TextLau(const char* id, const char* name) {
  return Field(id, name, 0, CVN2K_KIND_STRING_LAU, CVN2K_FIELD_NO_SPECIAL, 1, "");
}
// Bytes left undecoded: `bytes` of them, or with 0 the rest of the message.
constexpr cvn2k_field_info Binary(const char* id, const char* name, uint16_t bytes) {
  return Field(id, name, static_cast<uint16_t>(bytes * 8), CVN2K_KIND_BINARY,
               CVN2K_FIELD_NO_SPECIAL, 1, "");
}
constexpr cvn2k_field_info Reserved(uint16_t bits) {
  return Field("reserved", "Reserved", bits, CVN2K_KIND_RESERVED, CVN2K_FIELD_NO_SPECIAL, 1, "");
}

// ---- Layouts -----------------------------------------------------------

template <std::size_t N>
struct LaidOut {
  std::array<cvn2k_field_info, N> fields{};
  uint16_t fixed_bits = 0;     // bits before the repeating group (all, without one)
  uint16_t repeat_fields = 0;  // the last repeat_fields fields repeat
  bool variable = false;       // a field of variable width lies before the group
};

// The fields with their offsets. `repeat_fields`: how many of the last
// fields form the repeating group.
template <std::size_t N>
constexpr LaidOut<N> Layout(const cvn2k_field_info (&fields)[N], std::size_t repeat_fields = 0) {
  LaidOut<N> out;
  out.repeat_fields = static_cast<uint16_t>(repeat_fields);
  const std::size_t group = N - repeat_fields;
  std::size_t bit = 0;
  bool variable = false;
  for (std::size_t i = 0; i < N; ++i) {
    if (i == group) {
      out.fixed_bits = static_cast<uint16_t>(bit);
      bit = 0;
      variable = false;
    }
    out.fields[i] = fields[i];
    const uint8_t kind = fields[i].kind;
    if (kind == CVN2K_KIND_STRING || kind == CVN2K_KIND_STRING_LAU || kind == CVN2K_KIND_BINARY) {
      if (bit % 8 != 0) throw "strings and bytes must start on a byte";
    }
    if (fields[i].bit_width > 64 && kind != CVN2K_KIND_STRING && kind != CVN2K_KIND_BINARY) {
      throw "numbers are at most 64 bits wide";
    }
    out.fields[i].bit_offset = variable ? CVN2K_OFFSET_VARIABLE : static_cast<uint16_t>(bit);
    if (fields[i].bit_width == 0) variable = true;
    bit += fields[i].bit_width;
    if (i + 1 == group) out.variable = variable;
  }
  if (repeat_fields == 0) {
    out.fixed_bits = static_cast<uint16_t>(bit);
  } else if (variable) {
    throw "a repeating group has a fixed width";
  }
  return out;
}

// A PGN of the table. `count_field`: the index of the field that says how
// often the group repeats, or -1 when it repeats until the data ends.
template <std::size_t N>
constexpr cvn2k_pgn_info Pgn(uint32_t pgn, const char* name, const char* id, uint8_t transport,
                             const LaidOut<N>& layout, const char* repeat_id = nullptr,
                             int count_field = -1, const char* note = nullptr) {
  if (transport == CVN2K_SINGLE_FRAME && (layout.fixed_bits > 64 || layout.repeat_fields != 0)) {
    throw "a single-frame PGN holds at most 8 bytes";
  }
  if (layout.repeat_fields != 0 && repeat_id == nullptr) throw "a repeating group needs its id";
  if (count_field >= static_cast<int>(N - layout.repeat_fields)) {
    throw "the count field lies before the group";
  }
  return cvn2k_pgn_info{pgn,
                        name,
                        id,
                        transport,
                        0,
                        static_cast<uint16_t>((layout.fixed_bits + 7) / 8),
                        layout.fields.data(),
                        static_cast<uint16_t>(N),
                        layout.repeat_fields,
                        static_cast<int16_t>(count_field),
                        0,
                        repeat_id,
                        note};
}

// ---- The groups --------------------------------------------------------

std::span<const cvn2k_pgn_info> NetworkPgns();
std::span<const cvn2k_pgn_info> NavigationPgns();
std::span<const cvn2k_pgn_info> EnvironmentPgns();
std::span<const cvn2k_pgn_info> PowerPgns();
std::span<const cvn2k_pgn_info> AisPgns();

}  // namespace corvane::n2k

#endif  // CORVANE_N2K_TABLE_H
