/*
 * Builds one text sentence in a fixed buffer, field by field, then closes it with a checksum and
 * line end. The constructor writes the lead character and the two name parts. Each field method
 * calls Separator before its content and returns the sentence for chaining, so the order of calls
 * is the order of fields. Running out of room only sets overflow_, which is never cleared here, so
 * callers need check nothing until Finish reports it.
 */
#include "n2k/convert/sentence.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace corvane::n2k::convert {

Sentence::Sentence(std::string_view talker, std::string_view formatter, char lead) {
  Put(lead);
  Put(talker);
  Put(formatter);
}

void Sentence::Put(char c) {
  if (length_ < sizeof text_) {
    text_[length_++] = c;
  } else {
    overflow_ = true;
  }
}

void Sentence::Put(std::string_view text) {
  for (char c : text) Put(c);
}

void Sentence::PutFixed(double value, int decimals) {
  char digits[48];
  auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  // A huge value such as 1e60 does not fit in 48 characters; it fails the whole sentence instead
  // of leaving a truncated number.
  if (error != std::errc{}) {
    overflow_ = true;
    return;
  }
  std::string_view text(digits, static_cast<std::size_t>(end - digits));
  // A negative value that rounds to zero is written as zero.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string_view::npos) {
    text.remove_prefix(1);
  }
  Put(text);
}

Sentence& Sentence::Empty() {
  Separator();
  return *this;
}

Sentence& Sentence::Text(std::string_view text) {
  Separator();
  Put(text);
  return *this;
}

Sentence& Sentence::Char(char c) {
  Separator();
  Put(c);
  return *this;
}

Sentence& Sentence::Integer(long long value) {
  Separator();
  char digits[24];
  // A 64-bit value needs at most 20 characters with its sign, so this conversion cannot run out of
  // room.
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  return *this;
}

Sentence& Sentence::Number(std::optional<double> value, int decimals) {
  Separator();
  // A missing or non-finite value leaves the field blank, but its separator is already written, so
  // later fields keep their position.
  if (value && std::isfinite(*value)) PutFixed(*value, decimals);
  return *this;
}

Sentence& Sentence::Angle(std::optional<double> degrees, int decimals) {
  Separator();
  if (!degrees || !std::isfinite(*degrees)) return *this;
  // Rounded first, then wrapped, so that 359.96 is written 0.0, not 360.0.
  const double scale = std::pow(10.0, decimals);
  const long long full = std::llround(360.0 * scale);
  long long units = std::llround(*degrees * scale) % full;
  // The remainder keeps the sign of the input: -0.5 with one decimal gives -5, then 3595, written
  // 359.5.
  if (units < 0) units += full;
  PutFixed(static_cast<double>(units) / scale, decimals);
  return *this;
}

namespace {

// Degrees as whole degrees and minutes with six decimals, in integers so
// that rounding never gives 60 minutes.
void PutDegreesMinutes(Sentence& s, double degrees, int degree_digits, char positive,
                       char negative) {
  constexpr long long kPerMinute = 1000000;
  const long long micro = std::llround(std::fabs(degrees) * 60.0 * kPerMinute);
  const long long whole = micro / (60 * kPerMinute);
  const long long rest = micro % (60 * kPerMinute);
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld%02lld.%06lld", degree_digits, whole, rest / kPerMinute,
                rest % kPerMinute);
  // For example, -33.5 with two degree digits gives 2010000000 millionths of a minute, written
  // 3330.000000 and then S.
  s.Text(text).Char(degrees < 0 && micro != 0 ? negative : positive);
}

}  // namespace

Sentence& Sentence::Latitude(std::optional<double> degrees) {
  // Position and hemisphere are two fields, so an unusable value must leave two blanks.
  if (!degrees || !std::isfinite(*degrees) || std::fabs(*degrees) > 90) return Empty().Empty();
  PutDegreesMinutes(*this, *degrees, 2, 'N', 'S');
  return *this;
}

Sentence& Sentence::Longitude(std::optional<double> degrees) {
  if (!degrees || !std::isfinite(*degrees) || std::fabs(*degrees) > 180) return Empty().Empty();
  PutDegreesMinutes(*this, *degrees, 3, 'E', 'W');
  return *this;
}

Sentence& Sentence::TimeOfDay(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return Empty();
  // Wrapping after rounding turns 86399.996 into 000000.00, not 240000.00.
  long long centi = std::llround(*seconds * 100) % (24LL * 3600 * 100);
  char text[16];
  std::snprintf(text, sizeof text, "%02lld%02lld%02lld.%02lld", centi / 360000, centi / 6000 % 60,
                centi / 100 % 60, centi % 100);
  return Text(text);
}

Sentence& Sentence::Signed(std::optional<double> value, int decimals, char positive,
                           char negative) {
  if (!value || !std::isfinite(*value)) return Empty().Empty();
  Number(std::fabs(*value), decimals);
  return Char(*value < 0 ? negative : positive);
}

bool Sentence::Finish(char* out, std::size_t size, std::size_t* used) {
  unsigned sum = 0;
  // The checksum skips the lead character and must be taken before the '*' is added.
  for (std::size_t i = 1; i < length_; ++i) sum ^= static_cast<unsigned char>(text_[i]);
  static constexpr char kHex[] = "0123456789ABCDEF";
  Put('*');
  Put(kHex[sum >> 4 & 0xF]);
  Put(kHex[sum & 0xF]);
  Put('\r');
  Put('\n');
  // On failure neither out nor *used changes, so sentences already there stay intact. The trailer
  // is by then part of text_, so call this once per sentence.
  if (overflow_ || out == nullptr || *used + length_ > size) return false;
  std::memcpy(out + *used, text_, length_);
  *used += length_;
  return true;
}

}  // namespace corvane::n2k::convert
