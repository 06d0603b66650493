#include "names/code_names.h"

namespace corvane {
namespace {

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

constexpr CodeNameRow kCanRows[] = {
    {0, "10000", "CAN 10000 BPS"},      {1, "25000", "CAN 25000 BPS"},
    {2, "50000", "CAN 50000 BPS"},      {3, "100000", "CAN 100000 BPS"},
    {4, "125000", "CAN 125000 BPS"},    {5, "250000", "CAN 250000 BPS (NMEA 2000)"},
    {6, "500000", "CAN 500000 BPS"},    {7, "1000000", "CAN 1000000 BPS"},
    {-1, "-----", "CAN BPS Not Found"},
};

// Placeholder designations and descriptions of the device models; code 28
// has a second row for a variant, which the lookup never reaches because the
// first row of a code wins.
constexpr CodeNameRow kModelRows[] = {
    {0, "CVN-M00", "Model 00 gateway (placeholder)"},
    {1, "CVN-M01", "Model 01 gateway (placeholder)"},
    {2, "CVN-M02", "Model 02 gateway (placeholder)"},
    {3, "CVN-M03", "Model 03 gateway (placeholder)"},
    {4, "CVN-M04", "Model 04 gateway (placeholder)"},
    {5, "CVN-M05", "Model 05 gateway (placeholder)"},
    {6, "CVN-M06", "Model 06 gateway (placeholder)"},
    {7, "CVN-M07", "Model 07 gateway (placeholder)"},
    {8, "CVN-M08", "Model 08 gateway (placeholder)"},
    {9, "CVN-M09", "Model 09 gateway (placeholder)"},
    {10, "CVN-M10", "Model 10 gateway (placeholder)"},
    {11, "CVN-M11", "Model 11 gateway (placeholder)"},
    {12, "CVN-M12", "Model 12 gateway (placeholder)"},
    {13, "CVN-M13", "Model 13 gateway (placeholder)"},
    {14, "CVN-M14", "Model 14 gateway (placeholder)"},
    {15, "CVN-M15", "Model 15 gateway (placeholder)"},
    {16, "CVN-M16", "Model 16 gateway (placeholder)"},
    {17, "CVN-M17", "Model 17 gateway (placeholder)"},
    {18, "CVN-M18", "Model 18 gateway (placeholder)"},
    {19, "CVN-M19", "Model 19 gateway (placeholder)"},
    {20, "CVN-M20", "Model 20 gateway (placeholder)"},
    {21, "CVN-M21", "Model 21 gateway (placeholder)"},
    {22, "CVN-M22", "Model 22 gateway (placeholder)"},
    {23, "CVN-M23", "Model 23 gateway (placeholder)"},
    {24, "CVN-M24", "Model 24 gateway (placeholder)"},
    {25, "CVN-M25", "Model 25 gateway (placeholder)"},
    {26, "CVN-M26", "Model 26 gateway (placeholder)"},
    {27, "CVN-M27", "Model 27 gateway (placeholder)"},
    {28, "CVN-M28", "Model 28 gateway (placeholder)"},
    {28, "CVN-M28B", "Model 28 gateway, variant B (placeholder)"},
    {29, "CVN-M29", "Model 29 gateway (placeholder)"},
    {30, "CVN-M30", "Model 30 gateway (placeholder)"},
    {31, "CVN-M31", "Model 31 gateway (placeholder)"},
    {-1, "-----", "Model ID Not Found"},
};

static_assert(std::size(kUartRows) == 22);
static_assert(std::size(kCanRows) == 9);
static_assert(std::size(kModelRows) == 34);

}  // namespace

const CodeNameTable kUartBaudCodeTable{kUartRows};
const CodeNameTable kCanBaudCodeTable{kCanRows};
const CodeNameTable kModelIdTable{kModelRows};

const char* LookupCodeName(CodeNameTable table, int32_t code, int32_t style) {
  for (const CodeNameRow& row : table) {
    const char* text = style == 0 ? row.shortText : row.longText;
    if (row.code == code && text != nullptr) return text;
  }
  return table.back().longText;
}

}  // namespace corvane
