// Decoding: the fields of a message, one after the other, by the table's
// layout. Fields lie back to back from bit 0, least significant bit first;
// nothing is read beyond `length` bytes.
#include "n2k/decode.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace corvane::n2k {
namespace {

// Inlined where a field is decoded, so that a field costs no calls.
#if defined(__GNUC__)
#define N2K_INLINE [[gnu::always_inline]] inline
#else
#define N2K_INLINE inline
#endif

// `width` bits (1..64) from bit `bit` on, of `length` bytes of data; the
// caller has checked that they lie within the data.
N2K_INLINE uint64_t ReadBits(const uint8_t* data, std::size_t length, std::size_t bit,
                             unsigned width) {
  const uint8_t* p = data + (bit >> 3);
  const unsigned shift = bit & 7;
  const unsigned bytes = (shift + width + 7) / 8;
  uint64_t low = 0;
  if (std::endian::native == std::endian::little && length >= 8) {
    // One load of 8 bytes: from the field's first byte where 8 remain, else
    // the data's last 8, which then hold the whole field.
    const std::size_t first = bit >> 3;
    if (first + 8 <= length) {
      std::memcpy(&low, p, 8);
    } else {
      std::memcpy(&low, data + length - 8, 8);
      const unsigned skip = static_cast<unsigned>(first - (length - 8)) * 8 + shift;
      const uint64_t value = low >> skip;
      return width == 64 ? value : value & ((uint64_t{1} << width) - 1);
    }
  } else {
    for (unsigned i = 0; i < bytes && i < 8; ++i) low |= static_cast<uint64_t>(p[i]) << (8 * i);
  }
  uint64_t value = low >> shift;
  if (bytes == 9) value |= static_cast<uint64_t>(p[8]) << (64 - shift);
  return width == 64 ? value : value & ((uint64_t{1} << width) - 1);
}

// The end of a string's text: up to the first NUL or 0xFF, less the
// trailing spaces and '@' (the pad character of AIS text).
std::size_t TrimAscii(const uint8_t* bytes, std::size_t size) {
  std::size_t end = 0;
  while (end < size && bytes[end] != 0x00 && bytes[end] != 0xFF) ++end;
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '@')) --end;
  return end;
}

// The same for UTF-16LE text, in bytes.
std::size_t TrimUtf16(const uint8_t* bytes, std::size_t size) {
  std::size_t end = 0;
  while (end + 1 < size) {
    const unsigned unit = bytes[end] | (bytes[end + 1] << 8);
    if (unit == 0x0000 || unit == 0xFFFF) break;
    end += 2;
  }
  while (end >= 2 && bytes[end - 2] == ' ' && bytes[end - 1] == 0) end -= 2;
  return end;
}

// The state of a number by the standard's codes at the top of its range.
N2K_INLINE uint8_t SpecialState(const cvn2k_field_info& info, uint64_t raw) {
  const unsigned width = info.bit_width;
  if ((info.flags & CVN2K_FIELD_NO_SPECIAL) != 0 || width < 2) return CVN2K_STATE_VALID;
  uint64_t top;
  uint64_t value = raw;
  if ((info.flags & CVN2K_FIELD_SIGNED) != 0) {
    top = (uint64_t{1} << (width - 1)) - 1;
    // A negative value is never special.
    if (static_cast<int64_t>(raw) < 0) return CVN2K_STATE_VALID;
  } else {
    top = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  }
  if (value == top) return CVN2K_STATE_NOT_AVAILABLE;
  if (width >= 4 && value == top - 1) return CVN2K_STATE_OUT_OF_RANGE;
  if (width >= 4 && value == top - 2) return CVN2K_STATE_RESERVED;
  return CVN2K_STATE_VALID;
}

N2K_INLINE void DecodeNumber(const cvn2k_field_info& info, const uint8_t* data, std::size_t length,
                             std::size_t bit, cvn2k_field& field) {
  const unsigned width = info.bit_width;
  uint64_t raw = ReadBits(data, length, bit, width);
  const bool is_signed = (info.flags & CVN2K_FIELD_SIGNED) != 0;
  if (is_signed && width < 64 && (raw >> (width - 1)) != 0) raw |= ~uint64_t{0} << width;
  field.raw = raw;
  if (info.kind == CVN2K_KIND_LOOKUP) {
    // The table's search, here rather than through the exported function.
    for (const cvn2k_lookup* v = info.lookup; v != nullptr && v->name != nullptr; ++v) {
      if (v->value == raw) {
        field.name = v->name;
        break;
      }
    }
  }
  field.state = field.name != nullptr ? uint8_t{CVN2K_STATE_VALID} : SpecialState(info, raw);
  if (field.state != CVN2K_STATE_VALID) return;
  const double base =
      is_signed ? static_cast<double>(static_cast<int64_t>(raw)) : static_cast<double>(raw);
  field.value = base * info.resolution + info.offset;
}

// Decodes the field at walk.bit and moves past it.
N2K_INLINE void DecodeField(Walk& walk, const cvn2k_field_info& info, cvn2k_field& field) {
  const std::size_t total = walk.length * 8;
  const bool reserved = info.kind == CVN2K_KIND_RESERVED;
  auto missing = [&] {
    field.state = CVN2K_STATE_MISSING;
    walk.bit = total;
    if (!reserved) walk.truncated = true;
  };
  if (walk.bit > total) walk.bit = total;
  const std::size_t byte = walk.bit / 8;

  if (info.kind == CVN2K_KIND_STRING_LAU) {
    if (byte + 2 > walk.length) return missing();
    std::size_t size = walk.data[byte];
    if (size < 2) size = 2;  // a length that does not even count its own two bytes
    if (byte + size > walk.length) return missing();
    field.encoding = walk.data[byte + 1];
    field.bytes = walk.data + byte + 2;
    field.size = field.encoding == CVN2K_ENCODING_UTF16LE ? TrimUtf16(field.bytes, size - 2)
                                                          : TrimAscii(field.bytes, size - 2);
    walk.bit += size * 8;
    return;
  }
  if (info.kind == CVN2K_KIND_BINARY && info.bit_width == 0) {
    // The rest of a message that ended before an earlier field is missing
    // too, not empty.
    if (walk.truncated) return missing();
    field.bytes = walk.data + byte;
    field.size = walk.length - byte;
    walk.bit = total;
    return;
  }
  if (walk.bit + info.bit_width > total) return missing();
  switch (info.kind) {
    case CVN2K_KIND_STRING:
      field.encoding = CVN2K_ENCODING_ASCII;
      field.bytes = walk.data + byte;
      field.size = TrimAscii(field.bytes, info.bit_width / 8);
      break;
    case CVN2K_KIND_BINARY:
      field.bytes = walk.data + byte;
      field.size = info.bit_width / 8;
      break;
    case CVN2K_KIND_RESERVED:
      field.raw =
          ReadBits(walk.data, walk.length, walk.bit, info.bit_width > 64 ? 64 : info.bit_width);
      break;
    default:
      DecodeNumber(info, walk.data, walk.length, walk.bit, field);
      break;
  }
  walk.bit += info.bit_width;
}

// The walk's next field, inlined into the loops of cvn2k_decode and Next so
// that the walk's state can stay in registers.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool
NextField(Walk& walk, cvn2k_field& field) {
  if (walk.done) return false;
  const cvn2k_pgn_info& pgn = *walk.pgn;
  const uint16_t group = static_cast<uint16_t>(pgn.field_count - pgn.repeat_fields);
  if (walk.index == group) {
    // Before the group, or after one repetition of it: is there another?
    if (pgn.repeat_fields == 0) {
      walk.done = true;
      return false;
    }
    const std::size_t total = walk.length * 8;
    bool another;
    if (pgn.repeat_count_field < 0) {
      const cvn2k_field_info& last = pgn.fields[pgn.field_count - 1];
      another = walk.bit + last.bit_offset + last.bit_width <= total;
    } else {
      another = walk.repetition < walk.repetitions;
      if (another && walk.bit >= total) {
        walk.truncated = true;
        another = false;
      }
    }
    if (!another) {
      walk.done = true;
      return false;
    }
    ++walk.repetition;
  }
  const cvn2k_field_info& info = pgn.fields[walk.index];
  field = cvn2k_field{};
  field.info = &info;
  field.repetition = walk.repetition;
  DecodeField(walk, info, field);
  if (walk.index == pgn.repeat_count_field) {
    walk.repetitions = field.state == CVN2K_STATE_VALID ? static_cast<uint32_t>(field.raw) : 0;
  }
  if (++walk.index == pgn.field_count && pgn.repeat_fields != 0) walk.index = group;
  return true;
}

}  // namespace

bool Start(Walk& walk, uint32_t pgn, const uint8_t* data, std::size_t length) {
  walk = Walk{};
  walk.pgn = cvn2k_pgn_info_get(pgn);
  if (walk.pgn == nullptr) return false;
  walk.data = data;
  walk.length = data == nullptr ? 0 : length;
  return true;
}

bool Next(Walk& walk, cvn2k_field& field) { return NextField(walk, field); }

}  // namespace corvane::n2k

using corvane::n2k::Walk;

static_assert(sizeof(Walk) <= sizeof(cvn2k_iter), "the iterator holds a walk");
static_assert(std::is_trivially_copyable_v<Walk>);

extern "C" {

CVN2K_API int cvn2k_iter_init(cvn2k_iter* it, uint32_t pgn, const uint8_t* data, size_t length) {
  if (it == nullptr) return CVN2K_ERR_ARGUMENT;
  Walk walk;
  const bool known = corvane::n2k::Start(walk, pgn, data, length);
  if (!known) walk.done = true;
  std::memcpy(it, &walk, sizeof walk);
  return known ? CVN2K_OK : CVN2K_ERR_UNKNOWN_PGN;
}

CVN2K_API int cvn2k_iter_next(cvn2k_iter* it, cvn2k_field* out) {
  if (it == nullptr || out == nullptr) return 0;
  Walk walk;
  std::memcpy(static_cast<void*>(&walk), it, sizeof walk);
  if (walk.pgn == nullptr) return 0;
  const bool more = corvane::n2k::Next(walk, *out);
  std::memcpy(it, &walk, sizeof walk);
  return more ? 1 : 0;
}

CVN2K_API int cvn2k_decode(uint32_t pgn, const uint8_t* data, size_t length, cvn2k_field* out,
                           size_t capacity) {
  if (out == nullptr && capacity != 0) return CVN2K_ERR_ARGUMENT;
  Walk walk;
  if (!corvane::n2k::Start(walk, pgn, data, length)) return CVN2K_ERR_UNKNOWN_PGN;
  std::size_t count = 0;
  cvn2k_field scratch;
  while (corvane::n2k::NextField(walk, count < capacity ? out[count] : scratch)) ++count;
  return static_cast<int>(count);
}

}  // extern "C"
