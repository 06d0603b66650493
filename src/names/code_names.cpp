/*
 * Turns numeric codes into text by scanning constant rows from the first to the last. The row
 * arrays are private to this translation unit, and callers reach them through the three exported
 * spans, which they pass to the lookup together with a code and a style. The lookup relies on each
 * table ending with its not-found row. Nothing is allocated or changed at run time, so the
 * returned pointers stay valid for the whole program.
 */
#include "names/code_names.h"

namespace corvane {
namespace {

// Codes 11, 12, 19 and 20 have rows of their own, so they give an UNDEFINED text and not the
// not-found one. Only the long text tells the MC rates from the others.
constexpr CodeNameRow kUartRows[] = {
    {0, "1200", "UART 1200 Baud"},
    {1, "2400", "UART 2400 Baud"},
    {2, "4800", "UART 4800 Baud"},
    {3, "9600", "UART 9600 Baud"},
    {4, "19200", "UART 19200 Baud"},
    {5, "38400", "UART 38400 Baud"},
    {6, "57600", "UART 57600 Baud"},
    {7, "115200", "UART 115200 Baud"},
    {8, "230400", "UART 230400 Baud"},
    {9, "460800", "UART 460800 Baud"},
    {10, "921600", "UART 921600 Baud"},
    {11, "UNDEFINED", "UART UNDEFINED Baud"},
    {12, "UNDEFINED", "UART UNDEFINED Baud"},
    {13, "31250", "UART MC 31250 Baud"},
    {14, "62500", "UART MC 62500 Baud"},
    {15, "125000", "UART MC 125000 Baud"},
    {16, "250000", "UART MC 250000 Baud"},
    {17, "500000", "UART MC 500000 Baud"},
    {18, "1000000", "UART MC 1000000 Baud"},
    {19, "UNDEFINED", "UART MC UNDEFINED Baud"},
    {20, "UNDEFINED", "UART MC UNDEFINED Baud"},
    {-1, "-----", "UART Baud Rate Not Found"},
};

// The same code means different things in different tables: 5 is 250000 here but 38400 for the
// UART, so the caller must pick the matching table.
constexpr CodeNameRow kCanRows[] = {
    {0, "10000", "CAN 10000 BPS"},      {1, "25000", "CAN 25000 BPS"},
    {2, "50000", "CAN 50000 BPS"},      {3, "100000", "CAN 100000 BPS"},
    {4, "125000", "CAN 125000 BPS"},    {5, "250000", "CAN 250000 BPS (NMEA 2000)"},
    {6, "500000", "CAN 500000 BPS"},    {7, "1000000", "CAN 1000000 BPS"},
    {-1, "-----", "CAN BPS Not Found"},
};

// Generic designations and descriptions of the device models (the codes are
// the gateway's, the texts stand in for its maker's names); code 28
// has a second row for a variant, which the lookup never reaches because the
// first row of a code wins.
// One row a line.
// clang-format off
constexpr CodeNameRow kModelRows[] = {
    {0, "CVN-M00", "Model 00 gateway"},
    {1, "CVN-M01", "Model 01 gateway"},
    {2, "CVN-M02", "Model 02 gateway"},
    {3, "CVN-M03", "Model 03 gateway"},
    {4, "CVN-M04", "Model 04 gateway"},
    {5, "CVN-M05", "Model 05 gateway"},
    {6, "CVN-M06", "Model 06 gateway"},
    {7, "CVN-M07", "Model 07 gateway"},
    {8, "CVN-M08", "Model 08 gateway"},
    {9, "CVN-M09", "Model 09 gateway"},
    {10, "CVN-M10", "Model 10 gateway"},
    {11, "CVN-M11", "Model 11 gateway"},
    {12, "CVN-M12", "Model 12 gateway"},
    {13, "CVN-M13", "Model 13 gateway"},
    {14, "CVN-M14", "Model 14 gateway"},
    {15, "CVN-M15", "Model 15 gateway"},
    {16, "CVN-M16", "Model 16 gateway"},
    {17, "CVN-M17", "Model 17 gateway"},
    {18, "CVN-M18", "Model 18 gateway"},
    {19, "CVN-M19", "Model 19 gateway"},
    {20, "CVN-M20", "Model 20 gateway"},
    {21, "CVN-M21", "Model 21 gateway"},
    {22, "CVN-M22", "Model 22 gateway"},
    {23, "CVN-M23", "Model 23 gateway"},
    {24, "CVN-M24", "Model 24 gateway"},
    {25, "CVN-M25", "Model 25 gateway"},
    {26, "CVN-M26", "Model 26 gateway"},
    {27, "CVN-M27", "Model 27 gateway"},
    {28, "CVN-M28", "Model 28 gateway"},
    {28, "CVN-M28B", "Model 28 gateway, variant B"},
    {29, "CVN-M29", "Model 29 gateway"},
    {30, "CVN-M30", "Model 30 gateway"},
    {31, "CVN-M31", "Model 31 gateway"},
    {-1, "-----", "Model ID Not Found"},
};
// clang-format on

static_assert(std::size(kUartRows) == 22);
static_assert(std::size(kCanRows) == 9);
// Codes 0 to 31 make 32 rows; the second row for 28 and the not-found row bring it to 34.
static_assert(std::size(kModelRows) == 34);

}  // namespace

// These constants have external linkage only because the header declares them extern; a const at
// namespace scope is otherwise local to its file.
const CodeNameTable kUartBaudCodeTable{kUartRows};
const CodeNameTable kCanBaudCodeTable{kCanRows};
const CodeNameTable kModelIdTable{kModelRows};

// The table must not be empty, since the fallback reads its last row.
const char* LookupCodeName(CodeNameTable table, int32_t code, int32_t style) {
  for (const CodeNameRow& row : table) {
    const char* text = style == 0 ? row.shortText : row.longText;
    // A row with the right code but no text in the chosen style is passed over, so a later row
    // with the same code can still answer.
    if (row.code == code && text != nullptr) return text;
  }
  // An unknown code such as 99 in the UART table gives "UART Baud Rate Not Found" even for style
  // 0.
  return table.back().longText;
}

}  // namespace corvane
