/*
 * Checks how numeric codes for baud rates and models are turned into text, both through the
 * exported functions and directly on the tables behind them. A table of cases pins the texts the
 * exports return, while the other tests look at the order of the model table's rows, at repeated
 * codes and at the lifetime of the returned text. A lookup takes the first row that matches the
 * code and has text in the chosen style, and otherwise falls back on the last row, whose code is
 * -1.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvane/vcomms.h"
#include "names/code_names.h"

namespace {

using Lookup = const char* (*)(int32_t, int32_t);

// The table member only labels failures; lookup decides which function is called.
struct Case {
  const char* table;
  Lookup lookup;
  int32_t code;
  int32_t style;
  const char* expected;
};

// Style 0 selects the short text and the other styles here, even -5, the long one. An unknown code
// gives the last row's long text in either style: 21 with style 0 gives "UART Baud Rate Not
// Found". Code -1 matches that row itself, so style 0 gives its short text, "-----".
const Case kCases[] = {
    {"uart", VCommsDecode_GetUARTBaudCodeName, 7, 0, "115200"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 7, 1, "UART 115200 Baud"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 7, 2, "UART 115200 Baud"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 7, -5, "UART 115200 Baud"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 0, 0, "1200"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 11, 0, "UNDEFINED"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 12, 0, "UNDEFINED"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 13, 1, "UART MC 31250 Baud"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 19, 1, "UART MC UNDEFINED Baud"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 20, 1, "UART MC UNDEFINED Baud"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 21, 0, "UART Baud Rate Not Found"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, 21, 1, "UART Baud Rate Not Found"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, -1, 0, "-----"},
    {"uart", VCommsDecode_GetUARTBaudCodeName, -1, 1, "UART Baud Rate Not Found"},
    {"can", VCommsDecode_GetCANBaudCodeName, 5, 1, "CAN 250000 BPS (NMEA 2000)"},
    {"can", VCommsDecode_GetCANBaudCodeName, 7, 0, "1000000"},
    {"can", VCommsDecode_GetCANBaudCodeName, 8, 0, "CAN BPS Not Found"},
    {"can", VCommsDecode_GetCANBaudCodeName, 8, 1, "CAN BPS Not Found"},
    {"can", VCommsDecode_GetCANBaudCodeName, -1, 0, "-----"},
    {"can", VCommsDecode_GetCANBaudCodeName, -2, 0, "CAN BPS Not Found"},
    {"model", VCommsDecode_GetModelIDName, -1, 0, "-----"},
    {"model", VCommsDecode_GetModelIDName, -1, 3, "Model ID Not Found"},
    {"model", VCommsDecode_GetModelIDName, 32, 0, "Model ID Not Found"},
    {"model", VCommsDecode_GetModelIDName, 32, 1, "Model ID Not Found"},
};

TEST(CodeNames, ExportsGiveTheTextOfTheTable) {
  for (const Case& c : kCases) {
    const char* text = c.lookup(c.code, c.style);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.expected) << c.table << " code " << c.code << " style " << c.style;
  }
}

TEST(CodeNames, ModelTableCoversCodes0To31WithCode28Twice) {
  const corvane::CodeNameTable t = corvane::kModelIdTable;
  ASSERT_EQ(t.size(), 34u);
  // Codes 0..31 ascending, with one extra 28 right after the first.
  int32_t expected = 0;
  // Stops before the closing -1 row, which also keeps t[i + 1] in range.
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    EXPECT_EQ(t[i].code, expected) << "row " << i;
    ASSERT_NE(t[i].shortText, nullptr);
    ASSERT_NE(t[i].longText, nullptr);
    EXPECT_GT(std::string(t[i].shortText).size(), 0u);
    EXPECT_GT(std::string(t[i].longText).size(), 0u);
    // The first 28 is followed by another, so the expected code stays at 28 for one more row; the
    // second moves it on to 29.
    if (!(t[i].code == 28 && t[i + 1].code == 28)) ++expected;
  }
  EXPECT_EQ(expected, 32);
  EXPECT_EQ(t.back().code, -1);
  EXPECT_STREQ(t.back().shortText, "-----");
  EXPECT_STREQ(t.back().longText, "Model ID Not Found");
}

TEST(CodeNames, FirstRowOfARepeatedCodeWins) {
  const corvane::CodeNameTable t = corvane::kModelIdTable;
  const corvane::CodeNameRow* first = nullptr;
  const corvane::CodeNameRow* second = nullptr;
  for (const auto& row : t) {
    if (row.code != 28) continue;
    (first ? second : first) = &row;
  }
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STRNE(first->shortText, second->shortText);
  // Compares addresses, not characters, so the text must come from the first row itself.
  EXPECT_EQ(VCommsDecode_GetModelIDName(28, 0), first->shortText);
  EXPECT_EQ(VCommsDecode_GetModelIDName(28, 1), first->longText);
}

TEST(CodeNames, RowWithoutTheSelectedTextIsPassedOver) {
  const corvane::CodeNameRow rows[] = {
      {4, nullptr, "long four"},
      {4, "four", "second long four"},
      {-1, "-----", "Nothing"},
  };
  // Style 0 skips the first row for its null short text; style 1 finds its long text there.
  EXPECT_STREQ(corvane::LookupCodeName(rows, 4, 0), "four");
  EXPECT_STREQ(corvane::LookupCodeName(rows, 4, 1), "long four");
  EXPECT_STREQ(corvane::LookupCodeName(rows, 9, 0), "Nothing");
}

TEST(CodeNames, ReturnedTextIsStatic) {
  // The same pointer every time: the caller may keep it.
  EXPECT_EQ(VCommsDecode_GetCANBaudCodeName(3, 0), VCommsDecode_GetCANBaudCodeName(3, 0));
  EXPECT_EQ(VCommsDecode_GetUARTBaudCodeName(99, 0), VCommsDecode_GetUARTBaudCodeName(99, 1));
}

}  // namespace
