// NMEA 0183 sentences: the receiving deserialiser, which assembles and checks
// sentences one byte at a time, and the encoder, which adds the checksum
// field and CR LF to a sentence to send.
#pragma once

#include <cstdint>

#include "codec/byte_buffer.h"
#include "corvane/vcomms.h"

namespace corvane {

// Most characters of a sentence, start character and checksum field included.
constexpr uint32_t N183_MAX_SENTENCE = 300;

constexpr char N183_HEX_DIGITS[] = "0123456789ABCDEF";

// The value of a received checksum digit: upper-case hexadecimal only; any
// other character, lower-case letters included, counts as 0.
constexpr uint8_t N183DigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// What a completed sentence holds (valid until the next start character).
struct SentenceInfo {
  uint32_t startTime;  // tick count when its start character arrived
  uint32_t length;     // characters held
  uint32_t capacity;   // N183_MAX_SENTENCE
  const char* text;
};

class N183_Deserialise {
 public:
  N183_Deserialise() : buffer_(N183_MAX_SENTENCE) {}
  virtual ~N183_Deserialise() { buffer_.Release(); }
  N183_Deserialise(const N183_Deserialise&) = delete;
  N183_Deserialise& operator=(const N183_Deserialise&) = delete;

  virtual const ByteBuffer* GetMessageBuffer() const { return &buffer_; }

  DeserialiseResult ProcessByte(uint8_t c);

  // The tick count at which the bytes fed from now on arrived: a sentence
  // that starts among them carries it as its start time. 0 until set.
  void SetTime(uint32_t now) { now_ = now; }

  SentenceInfo GetSentenceInfo() const {
    return {startTime_, buffer_.length(), buffer_.capacity(),
            reinterpret_cast<const char*>(buffer_.data())};
  }

  // Fills `out` with the completed sentence: its start time, length and text.
  void CopySentence(N183Sentence& out) const;

 private:
  void StartSentence(uint8_t c);

  bool inSentence_ = false;
  bool crSeen_ = false;
  // 0 before any '*'; 2 and 3 while the two checksum digits are expected;
  // counts on by one with every later character.
  uint32_t checksumState_ = 0;
  uint8_t computedChecksum_ = 0;  // XOR of the characters between start and '*'
  uint8_t receivedChecksum_ = 0;
  bool badCharacter_ = false;
  uint32_t startTime_ = 0;
  uint32_t now_ = 0;
  ByteBuffer buffer_;
};

// Appends the sentence s[0..n) to `sink` followed by '*', the two checksum
// digits (XOR of s[1..n)) and CR LF. s[0] must be '$' or '!'; otherwise
// nothing is appended and the result is RC_WRITE_FAILED. s[0] is examined and
// sent even when n is 0. Bytes that do not fit are dropped by the sink.
template <class Sink>
ResultCode EncodeN183Sentence(const char* s, Sink& sink, uint32_t n) {
  const uint8_t first = static_cast<uint8_t>(s[0]);
  if (first != '$' && first != '!') return RC_WRITE_FAILED;
  sink.Append(first);
  uint8_t x = 0;
  for (uint32_t i = 1; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    sink.Append(c);
    x ^= c;
  }
  sink.Append('*');
  sink.Append(static_cast<uint8_t>(N183_HEX_DIGITS[x >> 4]));
  sink.Append(static_cast<uint8_t>(N183_HEX_DIGITS[x & 0x0F]));
  sink.Append('\r');
  sink.Append('\n');
  return RC_OK;
}

}  // namespace corvane
