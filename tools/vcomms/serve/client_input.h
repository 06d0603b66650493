// What a client of `vcomms serve` sends, taken apart without trusting it:
// lines of bounded length, JSON of bounded depth, and NMEA 0183 sentences
// checked character by character and by their checksum before anything
// reaches the gateway.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "output/value.h"

namespace vcomms::serve {

// Splits a byte stream into lines ended by LF; a CR before the LF is taken
// off. A line longer than `maxLength` is not kept: its bytes are skipped up
// to its LF, and it is reported once, as overlong. Bytes of a line not yet
// ended stay held (at most `maxLength`) until more arrive.
class LineSplitter {
 public:
  explicit LineSplitter(size_t maxLength) : maxLength_(maxLength) {}

  // Calls onLine(std::string_view) for each complete line and onOverlong()
  // once for each line that was too long.
  template <class OnLine, class OnOverlong>
  void Feed(const char* data, size_t count, OnLine&& onLine, OnOverlong&& onOverlong) {
    size_t at = 0;
    while (at < count) {
      const void* found = std::memchr(data + at, '\n', count - at);
      const size_t end =
          found ? static_cast<size_t>(static_cast<const char*>(found) - data) : count;
      const size_t piece = end - at;
      if (!skipping_ && held_.size() + piece > maxLength_ + 1) {  // + its CR
        skipping_ = true;
        held_.clear();
        onOverlong();
      }
      if (!skipping_) held_.append(data + at, piece);
      if (!found) return;
      if (!skipping_) {
        if (!held_.empty() && held_.back() == '\r') held_.pop_back();
        onLine(std::string_view(held_));
      }
      held_.clear();
      skipping_ = false;
      at = end + 1;
    }
  }

  // Whether part of a line is held (the client stopped mid-line).
  bool Partial() const { return !held_.empty() || skipping_; }

 private:
  size_t maxLength_;
  std::string held_;
  bool skipping_ = false;
};

// The deepest nesting of arrays and objects taken from a client (the
// outermost counts): plenty for any request, and shallow enough that
// copying a value, comparing it or writing it out, each of which recurses
// into it, never comes near the end of a thread's stack.
inline constexpr int kMaxJsonDepth = 64;

enum class ClientJson { kParsed, kNotJson, kTooDeep };

// Parses `text`, one JSON value a client sent, into `out`. Arrays and
// objects nested deeper than kMaxJsonDepth are never built: the text is
// kTooDeep and `out` is null. Every JSON a client sends (requests, commands)
// is parsed here.
ClientJson ParseClientJson(std::string_view text, Value& out);

// Checks one line a client sent as an NMEA 0183 sentence: '$' or '!', then
// printable characters (0x20 to 0x7D) other than the delimiters '$', '!' and
// '*', then "*hh" with the right checksum. Returns an empty text when it is
// good and sets `body` to the sentence without "*hh" (as the library takes it
// to send); else why it was refused. Without `checksumRequired` the "*hh"
// may be left out (it is added when sent), but when given it must be right.
std::string CheckSentence(std::string_view line, bool checksumRequired, std::string& body);

}  // namespace vcomms::serve
