// Readable names for the small numeric codes the gateway reports: UART baud
// rate codes, CAN bit rate codes and model identifiers. Each table is
// constant; its last row is the not-found row (code -1, short text "-----").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane {

struct CodeNameRow {
  int32_t code;
  const char* shortText;
  const char* longText;
};

using CodeNameTable = std::span<const CodeNameRow>;

extern const CodeNameTable kUartBaudCodeTable;
extern const CodeNameTable kCanBaudCodeTable;
extern const CodeNameTable kModelIdTable;

// The text of the first row whose code equals `code` and whose selected text
// exists: the short text for style 0, the long text for any other style. When
// no row matches, the not-found row's long text whatever the style. The
// not-found row takes part in the scan, so code -1 with style 0 gives "-----".
const char* LookupCodeName(CodeNameTable table, int32_t code, int32_t style);

}  // namespace corvane
