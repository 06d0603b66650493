// CAN identifiers and candump lines.
#include <charconv>
#include <string_view>

#include "corvane/n2k.h"

namespace {

// PDU1 PGNs (PDU format below 240) are sent to one address, which takes the
// identifier's PDU-specific byte; PDU2 PGNs hold that byte themselves.
constexpr uint32_t kPdu2 = 240;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A read position over one line of text. Take and Byte move it only when they succeed, so a failed
// Take can be followed by a try for something else.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The NUL given at the end matches none of the characters the parser takes, so Take needs no end
  // check of its own.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(text_[pos_])) ++pos_;
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // Does not look at the end; the caller tests AtEnd first.
  void Skip() { ++pos_; }
  // A run of non-space characters (stopping also at `stop`).
  std::string_view Word(char stop = '\0') {
    // The word is empty when the position is at the end, on a space or on the stop character,
    // which callers use to detect a missing item.
    const std::size_t start = pos_;
    while (!AtEnd() && !IsSpace(text_[pos_]) && text_[pos_] != stop) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool Byte(uint8_t& out) {
    if (pos_ + 2 > text_.size()) return false;
    const int high = HexDigit(text_[pos_]);
    const int low = HexDigit(text_[pos_ + 1]);
    if (high < 0 || low < 0) return false;
    out = static_cast<uint8_t>(high << 4 | low);
    pos_ += 2;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// An extended identifier: 8 hexadecimal digits, 29 bits.
bool ParseId(std::string_view word, uint32_t& id) {
  if (word.size() != 8) return false;
  uint32_t value = 0;
  for (char c : word) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  // Eight digits fill 32 bits without overflow, but an extended identifier has 29, so anything
  // above is refused.
  if (value > 0x1FFFFFFF) return false;
  id = value;
  return true;
}

}  // namespace

extern "C" {

// Example: 0x09F80123 has priority 2, page 1, format 0xF8 and specific 0x01, giving PGN 0x1F801
// (129025) for everyone (255) from source 0x23. In 0x18EA2301 the format 0xEA is below 240, so the
// PGN is 0xEA00 (59904) and 0x23 is the destination.
CVN2K_API cvn2k_can_header cvn2k_can_id_decode(uint32_t can_id) {
  cvn2k_can_header header{};
  header.priority = static_cast<uint8_t>(can_id >> 26 & 7);
  header.source = static_cast<uint8_t>(can_id & 0xFF);
  const uint32_t page = can_id >> 24 & 3;  // extended data page and data page
  const uint32_t format = can_id >> 16 & 0xFF;
  const uint32_t specific = can_id >> 8 & 0xFF;
  if (format < kPdu2) {
    header.pgn = page << 16 | format << 8;
    header.destination = static_cast<uint8_t>(specific);
  } else {
    header.pgn = page << 16 | format << 8 | specific;
    header.destination = 255;
  }
  return header;
}

// The inverse of cvn2k_can_id_decode. For a PDU1 PGN the destination replaces the PGN's low byte;
// for a PDU2 PGN the destination is ignored. Bits beyond the 3 of the priority and the 18 of the
// PGN are dropped.
CVN2K_API uint32_t cvn2k_can_id_encode(const cvn2k_can_header* header) {
  if (header == nullptr) return 0;
  const uint32_t pgn = header->pgn & 0x3FFFF;
  const uint32_t format = pgn >> 8 & 0xFF;
  const uint32_t specific = format < kPdu2 ? header->destination : (pgn & 0xFF);
  return static_cast<uint32_t>(header->priority & 7) << 26 | (pgn >> 16) << 24 | format << 16 |
         specific << 8 | header->source;
}

// Builds the frame in a local and copies it out at the end, so the caller's frame is untouched on
// an error.
CVN2K_API int cvn2k_candump_parse(const char* line, size_t length, cvn2k_can_frame* frame) {
  if (line == nullptr || frame == nullptr) return CVN2K_ERR_ARGUMENT;
  Cursor cursor(std::string_view(line, length));
  cvn2k_can_frame result{};
  // Stays -1 when the line has no time stamp.
  result.timestamp = -1;
  cursor.SkipSpace();
  if (cursor.Take('(')) {
    const std::string_view stamp = cursor.Word(')');
    double seconds = 0;
    auto [end, error] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), seconds);
    // The number must fill the parentheses: "12.5x" is refused, as is an empty stamp.
    if (error != std::errc{} || end != stamp.data() + stamp.size() || !cursor.Take(')')) {
      return CVN2K_ERR_SYNTAX;
    }
    result.timestamp = seconds;
    cursor.SkipSpace();
  }
  if (cursor.Word().empty()) return CVN2K_ERR_SYNTAX;  // the interface
  cursor.SkipSpace();
  // Stopping at '#' or a space serves both forms; which character follows decides between them.
  if (!ParseId(cursor.Word('#'), result.can_id)) return CVN2K_ERR_SYNTAX;
  if (cursor.Take('#')) {
    // Log form: ID#DATA, the data as hexadecimal pairs.
    while (!cursor.AtEnd() && !IsSpace(cursor.Peek())) {
      // The length is tested first, so a ninth byte is refused before data is indexed. An odd
      // digit at the end fails in Byte.
      if (result.length == 8 || !cursor.Byte(result.data[result.length])) return CVN2K_ERR_SYNTAX;
      ++result.length;
    }
    // The direction flag that candump -x and asc2log add: R received, T sent.
    cursor.SkipSpace();
    if (!cursor.Take('R')) cursor.Take('T');
  } else {
    // Screen form: ID  [n]  B0 B1 ...
    cursor.SkipSpace();
    if (!cursor.Take('[')) return CVN2K_ERR_SYNTAX;
    const char count = cursor.Peek();
    if (count < '0' || count > '8' || !cursor.Take(count) || !cursor.Take(']')) {
      return CVN2K_ERR_SYNTAX;
    }
    result.length = static_cast<uint8_t>(count - '0');
    for (uint8_t i = 0; i < result.length; ++i) {
      cursor.SkipSpace();
      if (!cursor.Byte(result.data[i])) return CVN2K_ERR_SYNTAX;
    }
    // The data as characters, as candump -a and log2long add it: '.+..'.
    cursor.SkipSpace();
    if (cursor.Take('\'')) {
      // Skips exactly as many characters as there are data bytes, because a data byte may itself
      // be shown as a quote.
      for (uint8_t i = 0; i < result.length; ++i) {
        if (cursor.AtEnd()) return CVN2K_ERR_SYNTAX;
        cursor.Skip();
      }
      if (!cursor.Take('\'')) return CVN2K_ERR_SYNTAX;
    }
  }
  cursor.SkipSpace();
  if (!cursor.AtEnd()) return CVN2K_ERR_SYNTAX;
  *frame = result;
  return CVN2K_OK;
}

}  // extern "C"
