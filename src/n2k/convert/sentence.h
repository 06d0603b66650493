// One NMEA 0183 sentence under construction: fields appended with the
// number forms the sentences use, then the checksum and CR LF. Written
// independently of the C locale.
#ifndef CORVANE_N2K_CONVERT_SENTENCE_H
#define CORVANE_N2K_CONVERT_SENTENCE_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane::n2k::convert {

class Sentence {
 public:
  // Starts "$TTXXX" (or "!TTXXX" when `lead` is '!').
  Sentence(std::string_view talker, std::string_view formatter, char lead = '$');

  // An empty field.
  Sentence& Empty();
  Sentence& Text(std::string_view text);
  Sentence& Char(char c);
  Sentence& Integer(long long value);
  // `value` with `decimals` decimals, or empty; never "-0.0".
  Sentence& Number(std::optional<double> value, int decimals);
  // An angle in degrees as 0 to 359.9..., wrapped, or empty.
  Sentence& Angle(std::optional<double> degrees, int decimals = 1);
  // Latitude or longitude in degrees as two fields: ddmm.mmmmmm,N (or
  // dddmm.mmmmmm,E), both empty when not given.
  Sentence& Latitude(std::optional<double> degrees);
  Sentence& Longitude(std::optional<double> degrees);
  // Seconds since midnight as hhmmss.ss, or empty.
  Sentence& TimeOfDay(std::optional<double> seconds);
  // A magnitude and its sign as a letter: `positive` or `negative`; both
  // fields empty when not given.
  Sentence& Signed(std::optional<double> value, int decimals, char positive, char negative);

  // Appends "*hh\r\n" and copies the sentence into out[0..size) at *used.
  // False, copying nothing, when it does not fit.
  bool Finish(char* out, std::size_t size, std::size_t* used);

  std::string_view View() const { return {text_, length_}; }

 private:
  void Put(char c);
  void Put(std::string_view text);
  void Separator() { Put(','); }
  void PutFixed(double value, int decimals);

  // NMEA 0183 allows 82 characters; AIS payloads and long lists may go
  // beyond that in what we build, and are cut by the callers before.
  char text_[160];
  std::size_t length_ = 0;
  bool overflow_ = false;
};

}  // namespace corvane::n2k::convert

#endif  // CORVANE_N2K_CONVERT_SENTENCE_H
