/*
 * Parses the text of one message to send, either NMEA 2000 or BST, into the library's message
 * structure. Both parsers return false on bad input, with an error text that begins with the
 * caller's label, and the comma forms fill the message only once every field has passed its
 * checks.
 */
#include "input/send_parse.h"

#include <cstring>
#include <vector>

#include "output/candump.h"
#include "output/format.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

// Splits "a,b,c,rest" into `fields` leading fields and the rest.
bool SplitFields(const std::string& text, size_t fields, std::vector<std::string>& out) {
  // Commas after the leading fields stay in the last one: "a,b,c" with one field gives "a" and
  // "b,c". On false, `out` may hold the fields found so far.
  out.clear();
  size_t start = 0;
  for (size_t i = 0; i < fields; ++i) {
    const size_t comma = text.find(',', start);
    if (comma == std::string::npos) return false;
    out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  out.push_back(text.substr(start));
  return true;
}

}  // namespace

// --n2k PGN,PRIORITY,DESTINATION,HEX or the cansend form IIIIIIII#HEX.
bool ParseN2k(const std::string& text, N2kMessage& m, std::string& error,
              const std::string& label) {
  // A '#' anywhere selects the cansend form, so this test must come before the split at commas.
  if (text.find('#') != std::string::npos) {
    if (!ParseCanFrame(text, m, error)) {
      error = label + " " + error;
      return false;
    }
    m.source = 0;  // the gateway sends with its own address
    return true;
  }
  std::vector<std::string> f;
  if (!SplitFields(text, 3, f)) {
    error = label + " needs PGN,PRIORITY,DESTINATION,HEX or IIIIIIII#HEX, not " + text;
    return false;
  }
  uint32_t pgn = 0;
  long long priority = 0, destination = 0;
  std::string data;
  if (!ParsePgn(f[0], pgn, error)) {
    error = label + ": " + error;
    return false;
  }
  if (!ParseNumber(f[1], 0, 7, priority)) {
    error = label + ": priority '" + f[1] + "' out of range (0 to 7)";
    return false;
  }
  if (!ParseNumber(f[2], 0, 255, destination)) {
    error = label + ": destination '" + f[2] + "' out of range (0 to 255)";
    return false;
  }
  // A PDU2 identifier has no room for a destination. PGN 127250 is 0x1F112, whose format byte 0xF1
  // is at least 0xF0, so only 255 is accepted.
  if (!IsPdu1(pgn) && destination != 255) {
    error = label + ": destination " + f[2] + ": PGN " + f[0] +
            " is broadcast (PDU2), its destination is 255";
    return false;
  }
  if (!ParseHexBytes(f[3], data) || data.size() > sizeof m.data) {
    error = label + ": data '" + f[3] + "': 0 to " + std::to_string(sizeof m.data) +
            " bytes in hexadecimal";
    return false;
  }
  // Starting afresh drops whatever the caller's message held before. The size check above is what
  // keeps the copy within `m.data`.
  m = N2kMessage{};
  m.pgn = pgn;
  m.priority = static_cast<uint8_t>(priority);
  m.destination = static_cast<uint8_t>(destination);
  m.length = static_cast<uint32_t>(data.size());
  std::memcpy(m.data, data.data(), data.size());
  return true;
}

bool ParseBst(const std::string& text, BstMessage& m, std::string& error,
              const std::string& label) {
  std::vector<std::string> f;
  long long id = 0;
  std::string data;
  // Set in advance because the three checks below share this text. It is still there after
  // success, so callers must go by the return value.
  error = label +
          " needs ID,HEX: the id from 0 to 255, in decimal or as 0x.. (0xA1), and the data in "
          "hexadecimal; not " +
          text;
  if (!SplitFields(text, 1, f) || !ParseNumber(f[0], 0, 255, id) || !ParseHexBytes(f[1], data)) {
    return false;
  }
  if (data.size() > sizeof m.data) {
    error = label + ": at most 236 data bytes";
    return false;
  }
  m = BstMessage{};
  m.id = static_cast<uint32_t>(id);
  m.length = static_cast<uint32_t>(data.size());
  std::memcpy(m.data, data.data(), data.size());
  return true;
}

}  // namespace vcomms
