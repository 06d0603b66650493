// CAN identifiers and candump lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corvane/n2k.h"

namespace {

// One identifier and the fields it splits into. Each row is checked in both directions, so the
// fields must be enough to rebuild id exactly.
struct IdCase {
  uint32_t id;
  uint32_t pgn;
  uint8_t priority, source, destination;
};

// PDU2 PGNs hold the identifier's low byte; PDU1 PGNs send to it.
const IdCase kIds[] = {
    {0x09F11205, 127250, 2, 0x05, 255},
    {0x1DEFFF13, 126720, 7, 0x13, 255},  // PDU1 0xEF sent to all
    {0x18EA2301, 59904, 6, 0x01, 0x23},
    {0x18EEFF80, 60928, 6, 0x80, 255},
    {0x0DF80103, 129025, 3, 0x03, 255},
    {0x09F20017, 127488, 2, 0x17, 255},
    {0x1FFFFFFF, 0x3FFFF, 7, 0xFF, 255},
};

// In 0x09F11205 the top three of the 29 bits give priority 2, the next 18 give 0x1F112, which is
// 127250, and the last byte is source 0x05. In 0x18EA2301 the byte 0x23 is the destination, so it
// is left out of the PGN, 0xEA00 or 59904.
TEST(CanId, DecodesAndEncodes) {
  for (const IdCase& c : kIds) {
    const cvn2k_can_header h = cvn2k_can_id_decode(c.id);
    EXPECT_EQ(h.pgn, c.pgn) << std::hex << c.id;
    EXPECT_EQ(h.priority, c.priority) << std::hex << c.id;
    EXPECT_EQ(h.source, c.source) << std::hex << c.id;
    EXPECT_EQ(h.destination, c.destination) << std::hex << c.id;
    EXPECT_EQ(cvn2k_can_id_encode(&h), c.id) << std::hex << c.id;
  }
}

// A timestamp of -1 is expected where an accepted line carries no time. For refused lines only
// line and result are used; the other fields are fillers.
struct LineCase {
  const char* line;
  int result;
  double timestamp;
  uint32_t id;
  std::string data;  // hexadecimal
};

// Writes upper-case digits whatever the case of the input, so a line with 2e8c is expected as
// "2E8C". A frame of length 0 gives an empty string.
std::string Hex(const cvn2k_can_frame& f) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < f.length; ++i) {
    s += digits[f.data[i] >> 4];
    s += digits[f.data[i] & 15];
  }
  return s;
}

// The bracketed count must match the bytes that follow, and so must the characters between the
// outer quotes. For 2E 27 5C these are a dot, a quote and a backslash, so the inner quote is data
// and doesn't end the column. Two bytes with one character, or with no closing quote, are refused.
const LineCase kLines[] = {
    {"(1609459200.123456) can0 09F11205#2E8C5CFF7FA9FFFC\n", CVN2K_OK, 1609459200.123456,
     0x09F11205, "2E8C5CFF7FA9FFFC"},
    {"can0 09F11205#2e8c", CVN2K_OK, -1, 0x09F11205, "2E8C"},
    {"vcan1 18EA2301#", CVN2K_OK, -1, 0x18EA2301, ""},
    {"  can0  09F11205   [8]  2E 8C 5C FF 7F A9 FF FC", CVN2K_OK, -1, 0x09F11205,
     "2E8C5CFF7FA9FFFC"},
    {"(0.5)  can0  09F11205   [2]  2E 8C\r\n", CVN2K_OK, 0.5, 0x09F11205, "2E8C"},
    // The direction flag (candump -x, asc2log) and the data as characters
    // (candump -a, log2long), one for each byte, quote included.
    {"(1.500000) can0 09F11205#2E8C R", CVN2K_OK, 1.5, 0x09F11205, "2E8C"},
    {"can0 09F11205#2E8C T", CVN2K_OK, -1, 0x09F11205, "2E8C"},
    {"(1.5)  can0  09F11205   [3]  2E 27 5C   '.'\\'", CVN2K_OK, 1.5, 0x09F11205, "2E275C"},
    {"can0 09F11205#2E8C X", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"can0  09F11205   [2]  2E 8C   '.'", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"can0  09F11205   [2]  2E 8C   '..", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"can0 123#00", CVN2K_ERR_SYNTAX, 0, 0, ""},                       // standard identifier
    {"can0 09F11205#2E8C5CFF7FA9FFFC00", CVN2K_ERR_SYNTAX, 0, 0, ""},  // nine bytes
    {"can0 09F11205#2E8", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"can0 09F11205#R", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"can0 09F11205##1DEAD", CVN2K_ERR_SYNTAX, 0, 0, ""},  // CAN FD
    {"can0 3FFFFFFF#00", CVN2K_ERR_SYNTAX, 0, 0, ""},      // more than 29 bits
    {"(12x) can0 09F11205#00", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"can0  09F11205   [3]  2E 8C", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"", CVN2K_ERR_SYNTAX, 0, 0, ""},
    {"# a comment", CVN2K_ERR_SYNTAX, 0, 0, ""},
};

TEST(Candump, ReadsBothFormsAndRefusesTheRest) {
  for (const LineCase& c : kLines) {
    cvn2k_can_frame f;
    // A non-zero pattern makes any write to the frame show, even one that merely clears it, and
    // keeps an accepted line from passing on fields that happened to be zero.
    std::memset(&f, 0x5A, sizeof f);
    // Its bytes, padding included, which a copy of the struct need not keep.
    unsigned char before[sizeof f];
    std::memcpy(before, &f, sizeof f);
    // The length leaves out the terminating zero, so the empty line is passed with length 0.
    EXPECT_EQ(cvn2k_candump_parse(c.line, std::strlen(c.line), &f), c.result) << c.line;
    if (c.result != CVN2K_OK) {
      unsigned char after[sizeof f];
      std::memcpy(after, &f, sizeof f);
      // Compares the whole struct, so a parser that fills some fields before it finds the error
      // fails here.
      EXPECT_EQ(std::memcmp(after, before, sizeof f), 0) << c.line;  // untouched
      continue;
    }
    // Allows for rounding in the last digits, since a decimal fraction such as .123456 has no
    // exact double.
    EXPECT_DOUBLE_EQ(f.timestamp, c.timestamp) << c.line;
    EXPECT_EQ(f.can_id, c.id) << c.line;
    EXPECT_EQ(Hex(f), c.data) << c.line;
  }
}

}  // namespace
