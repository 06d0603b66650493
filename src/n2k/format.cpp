// The written forms of a decoded message: one JSON form for programs and one
// line of text for people. Both are written into the caller's buffer with
// snprintf's rules and independently of the C locale.
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

#include "n2k/decode.h"

namespace corvane::n2k {
namespace {

// Writes into buffer[0..size), counting what would not fit.
class Out {
 public:
  // A size of 0 drops the buffer pointer, so a caller may pass null and 0 and still learn the
  // length the text needs; Put and Finish then only count.
  Out(char* buffer, std::size_t size) : buffer_(size == 0 ? nullptr : buffer), size_(size) {}

  // One byte stays free for the closing NUL: with a size of 4 only three characters are stored.
  // length_ grows past that point on purpose, since Finish reports the length of the whole text.
  void Put(char c) {
    if (buffer_ != nullptr && length_ + 1 < size_) buffer_[length_] = c;
    ++length_;
  }
  void Put(std::string_view text) {
    for (char c : text) Put(c);
  }
  // Ends the text and returns its whole length.
  int Finish() {
    // The NUL follows the text when it fitted, else it takes the last byte: "abcde" into 4 bytes
    // leaves "abc" and a NUL, and Finish returns 5. A result of `size` or more therefore means the
    // text was cut.
    if (buffer_ != nullptr) buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return length_ > INT_MAX ? INT_MAX : static_cast<int>(length_);
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// The decimals that show a multiple of `step` exactly, at most 12.
int Decimals(double step) {
  // The step is multiplied by ten until it is a whole number: 0.01 becomes 0.1, then 1, which
  // gives 2. A step of 0 needs no decimals.
  double scaled = std::fabs(step);
  for (int d = 0; d < 12; ++d) {
    // The tolerance is relative to the scaled step. It absorbs the rounding of repeated
    // multiplication, yet does not take a tiny step for zero: 1e-7 differs from 0 by all of
    // itself, so it goes on to 7 decimals.
    if (scaled == 0 || std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    scaled *= 10;
  }
  return 12;
}

// `value` with `decimals` decimals; trailing zeros dropped unless `keep`
// (the text form keeps them, so that a column of values lines up).
void PutNumber(Out& out, double value, int decimals, bool keep = false) {
  char text[64];
  auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // The fixed form of a very large value does not fit 64 characters. The shortest form is used
  // then, and its zeros are not trimmed, since cutting those of "1e+300" would change the number.
  if (error != std::errc{}) {
    auto general = std::to_chars(text, text + sizeof text, value);
    end = general.ptr;
  } else if (decimals > 0 && !keep) {
    while (end[-1] == '0') --end;
    // Trimming stops at the point, so zeros before it survive: "10.000" becomes "10." and then
    // "10", while "2.500" becomes "2.5".
    if (end[-1] == '.') --end;
  }
  std::string_view number(text, static_cast<std::size_t>(end - text));
  // Only minus signs, zeros and points in the text mean that the value rounded to zero: -0.04 with
  // one decimal gives "-0.0", written as "0.0".
  if (number.find_first_not_of("-0.") == std::string_view::npos && number[0] == '-') {
    number.remove_prefix(1);  // no "-0.0"
  }
  out.Put(number);
}

// The largest 64-bit number has 20 digits, so the conversion cannot run out of room and its error
// is not looked at.
void PutUnsigned(Out& out, uint64_t value) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.Put(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

// The integer as sent, before resolution and offset. DecodeNumber has already extended the sign of
// narrow fields to 64 bits, so the cast alone recovers a negative value.
void PutRaw(Out& out, const cvn2k_field& field) {
  if ((field.info->flags & CVN2K_FIELD_SIGNED) != 0) {
    const int64_t value = static_cast<int64_t>(field.raw);
    if (value < 0) {
      out.Put('-');
      // The subtraction is done unsigned because negating the smallest int64_t would overflow;
      // this way it gives 9223372036854775808.
      PutUnsigned(out, 0 - static_cast<uint64_t>(value));
      return;
    }
  }
  PutUnsigned(out, field.raw);
}

void PutHex(Out& out, const uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    out.Put(kDigits[bytes[i] >> 4]);
    out.Put(kDigits[bytes[i] & 15]);
  }
}

// Escapes what JSON does not allow bare in a string and encodes the rest as UTF-8 in one to four
// bytes: U+00B0 becomes C2 B0. Surrogates must be replaced before the call, as PutString does,
// because they would be encoded here like other code points.
void PutCodePoint(Out& out, uint32_t c) {
  if (c == '"' || c == '\\') {
    out.Put('\\');
    out.Put(static_cast<char>(c));
  } else if (c < 0x20 || c == 0x7F) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.Put("\\u00");
    out.Put(kDigits[c >> 4]);
    out.Put(kDigits[c & 15]);
  } else if (c < 0x80) {
    out.Put(static_cast<char>(c));
  } else if (c < 0x800) {
    out.Put(static_cast<char>(0xC0 | (c >> 6)));
    out.Put(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.Put(static_cast<char>(0xE0 | (c >> 12)));
    out.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.Put(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.Put(static_cast<char>(0xF0 | (c >> 18)));
    out.Put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.Put(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A string field as a quoted JSON string in UTF-8: 8-bit text is read as
// ISO 8859-1, UTF-16 with its surrogate pairs; a lone surrogate becomes
// U+FFFD.
void PutString(Out& out, const cvn2k_field& field) {
  out.Put('"');
  if (field.info->kind == CVN2K_KIND_STRING_LAU && field.encoding == CVN2K_ENCODING_UTF16LE) {
    for (std::size_t i = 0; i + 1 < field.size; i += 2) {
      uint32_t c = field.bytes[i] | (field.bytes[i + 1] << 8);
      // A pair needs a whole second unit within the field. A high surrogate in the last unit fails
      // this test and falls to the branch below, which replaces it.
      if (c >= 0xD800 && c < 0xDC00 && i + 3 < field.size) {
        const uint32_t low = field.bytes[i + 2] | (field.bytes[i + 3] << 8);
        if (low >= 0xDC00 && low < 0xE000) {
          // Ten bits come from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
          // extra step of i then skips the low half.
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        } else {
          // Only the high surrogate is replaced; i stays put, so the unit after it is read on its
          // own in the next round.
          c = 0xFFFD;
        }
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      PutCodePoint(out, c);
    }
  } else {
    for (std::size_t i = 0; i < field.size; ++i) PutCodePoint(out, field.bytes[i]);
  }
  out.Put('"');
}

// A value is a multiple of the resolution plus the offset, so it needs the decimals of the finer
// one: resolution 1 with offset 0.25 needs 2.
int ValueDecimals(const cvn2k_field_info& info) {
  const int a = Decimals(info.resolution);
  const int b = Decimals(info.offset);
  return a > b ? a : b;
}

// ---- JSON ----------------------------------------------------------------

// Strings and bytes, which have no state: whether the field was one. The
// JSON form quotes the hexadecimal bytes; the text shows "(none)" for none.
bool PutStringOrBytes(Out& out, const cvn2k_field& field, bool json) {
  switch (field.info->kind) {
    case CVN2K_KIND_STRING:
    case CVN2K_KIND_STRING_LAU:
      PutString(out, field);
      return true;
    case CVN2K_KIND_BINARY:
      if (json) out.Put('"');
      if (!json && field.size == 0) out.Put("(none)");
      PutHex(out, field.bytes, field.size);
      if (json) out.Put('"');
      return true;
    default:
      return false;
  }
}

// Calls each(bit, name) for the set bits of a flags field, name null for a
// bit the table does not name; whether any bit was set.
template <typename Each>
bool ForEachFlag(const cvn2k_field& field, Each each) {
  bool any = false;
  // The raw value holds 64 bits, and a shift by 64 or more would be undefined, hence the second
  // limit.
  for (unsigned bit = 0; bit < field.info->bit_width && bit < 64; ++bit) {
    if ((field.raw >> bit & 1) == 0) continue;
    // The third argument says whether an earlier bit was reported, which is how the callers know
    // to write a separator first.
    each(bit, cvn2k_lookup_name(field.info->lookup, bit), any);
    any = true;
  }
  return any;
}

// The JSON type depends on kind and state: null for a number without a valid value, an array for
// flags, and either a string or a number for a lookup, depending on whether the table names the
// code.
void PutJsonValue(Out& out, const cvn2k_field& field) {
  const cvn2k_field_info& info = *field.info;
  if (PutStringOrBytes(out, field, true)) return;
  if (field.state != CVN2K_STATE_VALID) return out.Put("null");
  switch (info.kind) {
    case CVN2K_KIND_LOOKUP:
      if (field.name == nullptr) return PutRaw(out, field);
      out.Put('"');
      for (char c : std::string_view(field.name)) PutCodePoint(out, static_cast<uint8_t>(c));
      out.Put('"');
      return;
    case CVN2K_KIND_FLAGS:
      out.Put('[');
      ForEachFlag(field, [&](unsigned bit, const char* name, bool after) {
        if (after) out.Put(',');
        if (name == nullptr) return PutUnsigned(out, bit);
        out.Put('"');
        out.Put(name);
        out.Put('"');
      });
      out.Put(']');
      return;
    case CVN2K_KIND_PGN:
    case CVN2K_KIND_DATE:
      return PutRaw(out, field);
    default:
      // Plain integers are written from the raw bits, because a double holds only 53 bits exactly
      // and would round large 64-bit values.
      if (info.resolution == 1 && info.offset == 0) return PutRaw(out, field);
      return PutNumber(out, field.value, ValueDecimals(info));
  }
}

// The id is written without escaping, so the table's ids must contain no quotes, backslashes or
// control characters.
void PutKey(Out& out, const char* id) {
  out.Put('"');
  out.Put(id);
  out.Put("\":");
}

// The "fields" object of a walk; whether the message was truncated.
bool PutJsonFields(Out& out, Walk& walk) {
  out.Put('{');
  bool first = true;
  uint16_t repetition = 0;
  cvn2k_field field;
  while (Next(walk, field)) {
    // A change of repetition is the only sign of the group in the walk. The first one opens the
    // array and its first object; each later one closes an object and opens the next.
    if (field.repetition != repetition) {
      if (repetition == 0) {
        if (!first) out.Put(',');
        PutKey(out, walk.pgn->repeat_id);
        out.Put("[{");
      } else {
        out.Put("},{");
      }
      repetition = field.repetition;
      first = true;
    }
    // This test comes after the group handling, so a repetition that starts with a reserved field
    // still opens its object.
    if (field.info->kind == CVN2K_KIND_RESERVED || field.state == CVN2K_STATE_MISSING) continue;
    if (!first) out.Put(',');
    first = false;
    PutKey(out, field.info->id);
    PutJsonValue(out, field);
  }
  if (repetition != 0) {
    out.Put("}]");
  } else if (walk.pgn->repeat_fields != 0 && walk.pgn->repeat_count_field >= 0 && !walk.truncated) {
    // An empty group, said so rather than left out (unless the message
    // ended before its count).
    if (!first) out.Put(',');
    PutKey(out, walk.pgn->repeat_id);
    out.Put("[]");
  }
  out.Put('}');
  return walk.truncated;
}

// ---- Text ----------------------------------------------------------------

constexpr double kPi = 3.14159265358979323846;

// The shown number is value * scale + add, for fields whose SI unit is not the customary one.
struct Display {
  double scale;
  double add;
  const char* unit;  // written after the value
  int decimals;      // -1: from the field's resolution
};

Display DisplayOf(const cvn2k_field_info& info) {
  const std::string_view unit = info.unit;
  if (unit == "rad") return {180 / kPi, 0, "°", 1};
  if (unit == "rad/s") return {180 / kPi, 0, "°/s", 2};
  if (unit == "m/s") return {3600.0 / 1852.0, 0, " kn", 2};
  if (unit == "K") return {1, -273.15, " °C", 2};
  if (unit == "Pa") return {0.01, 0, " hPa", 2};
  if (unit == "deg") return {1, 0, "°", 7};
  if (unit == "ratio") return {100, 0, " %", 1};
  // A null unit tells PutTextValue to keep the field's own unit and take the decimals from its
  // resolution and offset.
  return {1, 0, nullptr, -1};
}

void PutTextValue(Out& out, const cvn2k_field& field) {
  const cvn2k_field_info& info = *field.info;
  if (PutStringOrBytes(out, field, false)) return;
  switch (field.state) {
    case CVN2K_STATE_NOT_AVAILABLE:
      return out.Put("n/a");
    case CVN2K_STATE_OUT_OF_RANGE:
      return out.Put("out of range");
    case CVN2K_STATE_RESERVED:
      return out.Put("reserved");
    case CVN2K_STATE_MISSING:
      return out.Put("missing");
    default:
      break;
  }
  switch (info.kind) {
    case CVN2K_KIND_LOOKUP:
      if (field.name != nullptr) return out.Put(field.name);
      return PutRaw(out, field);
    case CVN2K_KIND_FLAGS: {
      const bool any = ForEachFlag(field, [&](unsigned bit, const char* name, bool after) {
        if (after) out.Put('|');
        if (name != nullptr) return out.Put(name);
        out.Put("bit ");
        PutUnsigned(out, bit);
      });
      if (!any) out.Put("none");
      return;
    }
    case CVN2K_KIND_PGN:
      return PutRaw(out, field);
    case CVN2K_KIND_DATE: {
      // Days since 1970-01-01 to the civil date.
      const int64_t z = static_cast<int64_t>(field.raw) + 719468;
      // The shifted count starts on 1 March of year 0, so a leap day ends its year, and 146097
      // days make 400 years. Day 0 gives era 4, day 135080 of it, year 369, day 306 and month
      // index 10: 1 January, which belongs to the next calendar year, so 1600 + 369 + 1 = 1970.
      const int64_t era = z / 146097;
      const int64_t doe = z - era * 146097;
      const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
      const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
      const int64_t mp = (5 * doy + 2) / 153;
      const int64_t day = doy - (153 * mp + 2) / 5 + 1;
      const int64_t month = mp < 10 ? mp + 3 : mp - 9;
      const int64_t year = yoe + era * 400 + (month <= 2);
      char text[16];
      const int64_t parts[] = {year, month, day};
      std::size_t n = 0;
      for (int i = 0; i < 3; ++i) {
        if (i > 0) text[n++] = '-';
        const int64_t v = parts[i];
        if (i > 0 && v < 10) text[n++] = '0';
        n = static_cast<std::size_t>(std::to_chars(text + n, text + sizeof text, v).ptr - text);
      }
      return out.Put(std::string_view(text, n));
    }
    case CVN2K_KIND_TIME: {
      // Seconds since midnight as hh:mm:ss.ssss.
      const uint64_t ticks = field.raw;  // 0.0001 s
      // Integer arithmetic on the raw count avoids the rounding of a double: 452965000 ticks are
      // 45296 seconds and 5000 ticks, shown as 12:34:56.5. Hours are not wrapped, so 86400 seconds
      // show as 24:00:00.
      const uint64_t seconds = ticks / 10000;
      const uint64_t parts[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
      for (int i = 0; i < 3; ++i) {
        if (i > 0) out.Put(':');
        if (parts[i] < 10) out.Put('0');
        PutUnsigned(out, parts[i]);
      }
      const uint64_t fraction = ticks % 10000;
      if (fraction != 0) {
        char digits[5] = {
            static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
            static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
        // The fraction is not zero here, so the loop below meets a nonzero digit before n reaches
        // 0.
        std::size_t n = 4;
        while (digits[n - 1] == '0') --n;
        out.Put('.');
        out.Put(std::string_view(digits, n));
      }
      return;
    }
    default:
      break;
  }
  const Display display = DisplayOf(info);
  if (display.unit == nullptr) {
    if (info.resolution == 1 && info.offset == 0) {
      PutRaw(out, field);
    } else {
      PutNumber(out, field.value, ValueDecimals(info), true);
    }
    if (info.unit[0] != '\0') {
      out.Put(' ');
      out.Put(info.unit);
    }
    return;
  }
  // For example, 293.15 K becomes "20.00 °C" and 10 m/s becomes "19.44 kn".
  PutNumber(out, field.value * display.scale + display.add, display.decimals, true);
  out.Put(display.unit);
}

}  // namespace
}  // namespace corvane::n2k

using corvane::n2k::Out;
using corvane::n2k::Walk;

extern "C" {

CVN2K_API int cvn2k_json(uint32_t pgn, const uint8_t* data, size_t length, char* buffer,
                         size_t size, unsigned flags) {
  if (buffer == nullptr && size != 0) return CVN2K_ERR_ARGUMENT;
  Out out(buffer, size);
  Walk walk;
  const bool known = corvane::n2k::Start(walk, pgn, data, length);
  if ((flags & CVN2K_JSON_FIELDS_ONLY) != 0) {
    if (known) {
      // The result is dropped here: the bare object has no place for the "truncated" mark that the
      // full form adds.
      corvane::n2k::PutJsonFields(out, walk);
    } else {
      out.Put("null");
    }
    return out.Finish();
  }
  out.Put("{\"pgn\":");
  corvane::n2k::PutUnsigned(out, pgn);
  if (!known) {
    // An unknown PGN is no error for this function: the result is still valid JSON, with null for
    // the name and the fields.
    out.Put(",\"name\":null,\"fields\":null}");
    return out.Finish();
  }
  out.Put(",\"name\":\"");
  out.Put(walk.pgn->name);
  out.Put("\",\"fields\":");
  if (corvane::n2k::PutJsonFields(out, walk)) out.Put(",\"truncated\":true");
  out.Put('}');
  return out.Finish();
}

CVN2K_API int cvn2k_field_text(const cvn2k_field* field, char* buffer, size_t size) {
  if (field == nullptr || field->info == nullptr || (buffer == nullptr && size != 0)) {
    return CVN2K_ERR_ARGUMENT;
  }
  Out out(buffer, size);
  corvane::n2k::PutTextValue(out, *field);
  return out.Finish();
}

CVN2K_API int cvn2k_text(uint32_t pgn, const uint8_t* data, size_t length, char* buffer,
                         size_t size) {
  if (buffer == nullptr && size != 0) return CVN2K_ERR_ARGUMENT;
  Out out(buffer, size);
  Walk walk;
  if (!corvane::n2k::Start(walk, pgn, data, length)) {
    out.Put("PGN ");
    corvane::n2k::PutUnsigned(out, pgn);
    out.Put(": unknown, ");
    corvane::n2k::PutUnsigned(out, length);
    out.Put(" bytes");
    return out.Finish();
  }
  out.Put(walk.pgn->name);
  out.Put(':');
  bool first = true;
  uint16_t repetition = 0;
  cvn2k_field field;
  while (corvane::n2k::Next(walk, field)) {
    // Repetitions are numbered and share one pair of brackets, as in "id [1: a 5, b 6; 2: a 7, b
    // 8]". Resetting `first` keeps a comma from following the number.
    if (field.repetition != repetition) {
      if (repetition == 0) {
        out.Put(first ? " " : ", ");
        out.Put(walk.pgn->repeat_id);
        out.Put(" [");
      } else {
        out.Put("; ");
      }
      repetition = field.repetition;
      corvane::n2k::PutUnsigned(out, repetition);
      out.Put(':');
      first = true;
    }
    if (field.info->kind == CVN2K_KIND_RESERVED || field.state == CVN2K_STATE_MISSING) continue;
    out.Put(first ? " " : ", ");
    first = false;
    out.Put(field.info->id);
    out.Put(' ');
    corvane::n2k::PutTextValue(out, field);
  }
  if (repetition != 0) out.Put(']');
  if (walk.truncated) out.Put(" (truncated)");
  return out.Finish();
}

}  // extern "C"
