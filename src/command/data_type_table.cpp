/*
 * Holds the constant tables of data types and BST formats and finds a row by its id without
 * searching. Two index arrays, filled once from the tables, turn an id into a row number, and both
 * public lookups go through FindRow, which copies the row out. PostSendDelay chains the two
 * lookups: the message id gives the format, the format tells where the code byte is, and the
 * paired BST id with that code gives the data type row.
 */
#include "command/data_type_table.h"

#include <array>

#include "codec/data_type_ids.h"
#include "codec/protocol.h"

namespace corvane {
namespace {

// The device-protocol BST formats, named by their BST id.
constexpr BstFormat kReplyA0{BST_REPLY, 0xFF, 2, 3, 12, FORMAT_REPLY};
// The code is at message position 2, the first payload byte, so parameters begin at payload offset
// 1. The paired id is what PostSendDelay uses to reach the data type row.
constexpr BstFormat kCommandA1{BST_COMMAND, BST_REPLY, 2, 0, 1, FORMAT_COMMAND};
constexpr BstFormat kReportA2{BST_DEBUG_REPORT, 0xFF, 2, 3, 12, FORMAT_REPLY};
constexpr BstFormat kReplyA3{BST_REPLY_A3, 0xFF, 2, 3, 12, FORMAT_REPLY};
constexpr BstFormat kCommandA4{BST_COMMAND_A4, BST_REPLY_A3, 2, 0, 1, FORMAT_COMMAND};
constexpr BstFormat kReboot11{BST_REBOOT, BST_REBOOT, NO_CODE, 0, 0, FORMAT_NONE};
// Serves twice: as the terminating row of BstFormatTable, and as the command format of reports
// that are sent unasked.
constexpr BstFormat kNone{END_OF_BST_FORMATS, 0xFF, NO_CODE, 0, 0, FORMAT_NONE};

}  // namespace

// The index loop stops at the first row with END_OF_BST_FORMATS, so kNone has to stay last; a row
// placed after it would never be found.
const BstFormat BstFormatTable[BST_FORMAT_ROWS + 1] = {
    kReplyA0, kCommandA1, kReportA2, kReplyA3, kCommandA4, kReboot11, kNone,
};

// Not sorted: 0xA016 stands between 0xA011 and 0xA012.
const DataTypeDescriptor DataTypeTable[DATA_TYPE_ROWS + 1] = {
    {DT_REBOOT, 0xFF, 1, 1, 500, 2500, kReboot11, kReboot11, "ddReBoot"},
    {DT_REINIT_MAIN_APP, 0x00, 1, 1, 50, 2000, kCommandA1, kReplyA0, "ddReInitMainApp"},
    {DT_COMMIT_TO_EEPROM, 0x01, 1, 1, 25, 2000, kCommandA1, kReplyA0, "ddCommitToEEPROM"},
    {DT_COMMIT_TO_FLASH, 0x02, 1, 1, 25, 2000, kCommandA1, kReplyA0, "ddCommitToFlash"},
    {DT_HARDWARE_INFO, 0x10, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddHardwareInfo"},
    {DT_OPERATING_MODE, 0x11, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddOperatingMode"},
    {DT_HARDWARE_BAUD_CODES, 0x16, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddHardwareBaud"},
    {DT_PORT_BAUD_CODES, 0x12, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddPortBaudCfg"},
    {DT_PORT_P_CODES, 0x13, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddPortPCodeCfg"},
    {DT_PORT_DUP_DELETE, 0x14, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddPortDupDelete"},
    {DT_TOTAL_TIME, 0x15, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddTotalTime"},
    {DT_PRODUCT_INFO_N2K, 0x41, 5, 1, 1, 2000, kCommandA1, kReplyA0, "ddProductInfoN2K"},
    {DT_CAN_CONFIG, 0x42, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddCANConfig"},
    {DT_CAN_INFO_FIELD1, 0x43, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddCANInfoField1"},
    {DT_CAN_INFO_FIELD2, 0x44, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddCANInfoField2"},
    {DT_CAN_INFO_FIELD3, 0x45, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddCANInfoField3"},
    {DT_ENABLE_RX_PGN, 0x46, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddEnableRxPGN"},
    {DT_ENABLE_TX_PGN, 0x47, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddEnableTxPGN"},
    {DT_RX_PGN_ENABLE_LIST, 0x48, 2, 1, 1, 2000, kCommandA1, kReplyA0, "ddRxPGNEnableList"},
    {DT_TX_PGN_ENABLE_LIST, 0x49, 4, 1, 1, 2000, kCommandA1, kReplyA0, "ddTxPGNEnableList"},
    {DT_DELETE_PGN_ENABLE_LIST, 0x4A, 1, 1, 1, 2000, kCommandA1, kReplyA0, "ddDeletePGNEnableList"},
    {DT_ACTIVATE_PGN_ENABLE_LISTS, 0x4B, 1, 1, 50, 2000, kCommandA1, kReplyA0,
     "ddActivatePGNEnableLists"},
    {DT_DEFAULT_PGN_ENABLE_LIST, 0x4C, 1, 1, 1, 2000, kCommandA1, kReplyA0,
     "ddDefaultPGNEnableList"},
    {DT_PARAMS_PGN_ENABLE_LISTS, 0x4D, 1, 1, 1, 2000, kCommandA1, kReplyA0,
     "ddParamsPGNEnableLists"},
    {DT_STARTUP_STATUS, 0xF0, 1, 0, 1, 2000, kNone, kReplyA0, "ddStartupStatus"},
    {DT_ERROR_REPORT, 0xF1, 1, 0, 1, 2000, kNone, kReplyA0, "ddErrorReport"},
    {DT_SYSTEM_STATUS, 0xF2, 1, 0, 1, 2000, kNone, kReplyA0, "ddSystemStatus"},
    {DT_NEGATIVE_ACKNOWLEDGE, 0xF4, 1, 0, 1, 2000, kNone, kReplyA0, "ddNegativeAcknowledge"},
    {DT_DEBUG_TEXT, 0x00, 1, 0, 1, 2000, kNone, kReportA2, "ddDebugText"},
    {DT_DEBUG_VALUE_U32, 0x01, 1, 0, 1, 2000, kNone, kReportA2, "ddDebugValueU32"},
    {DT_DEBUG_VALUE_S32, 0x02, 1, 0, 1, 2000, kNone, kReportA2, "ddDebugValueS32"},
    {DT_DEBUG_PROFILE_CTRL, 0x20, 1, 0, 1, 2000, kNone, kReportA2, "ddDebugProfileCrtl"},
    {END_OF_DATA_TYPES, 0x00, 0, 0, 0, 100, kNone, kNone, ""},
};

namespace {

// Index value for an id that has no row.
constexpr uint8_t kNoRow = 0xFF;
// Row numbers are stored in one byte, so each must fit below the marker; a table grown to 255 rows
// stops the build here.
static_assert(DATA_TYPE_ROWS < kNoRow && BST_FORMAT_ROWS < kNoRow);

// The two lookup indexes: a row number per possible data type id and per BST
// id. Fixed-size, so building them allocates nothing and cannot fail.
struct Indexes {
  // One byte for each 16-bit id, 65536 in all, so a lookup is a single array access.
  std::array<uint8_t, 0x10000> dataTypeRow;
  std::array<uint8_t, 0x100> bstFormatRow;

  Indexes() {
    dataTypeRow.fill(kNoRow);
    bstFormatRow.fill(kNoRow);
    // A later row with the same id replaces an earlier one.
    for (int row = 0; DataTypeTable[row].dataTypeId != END_OF_DATA_TYPES; ++row) {
      // The mask keeps the subscript inside the array whatever id a row holds.
      dataTypeRow[DataTypeTable[row].dataTypeId & 0xFFFF] = static_cast<uint8_t>(row);
    }
    for (int row = 0; BstFormatTable[row].bstId != END_OF_BST_FORMATS; ++row) {
      bstFormatRow[BstFormatTable[row].bstId & 0xFF] = static_cast<uint8_t>(row);
    }
  }
};

// The static is built by the first call, whoever makes it, so a lookup that runs before
// builtAtLoad is initialised still gets filled indexes.
const Indexes& TheIndexes() {
  static const Indexes indexes;
  return indexes;
}

// Builds the indexes while the library is loaded, before any export runs.
[[maybe_unused]] const Indexes& builtAtLoad = TheIndexes();

// The byte at `position` of a BST message counted from its id byte (id at 0,
// length at 1, payload from 2); false when the message is too short.
bool ByteAt(const BstMessage& message, uint32_t position, uint32_t& out) {
  if (position == 0) {
    out = message.id & 0xFF;
    return true;
  }
  if (position == 1) {
    out = message.length & 0xFF;
    return true;
  }
  // Position 2 is payload index 0. Positions 0 and 1 have returned above, so the unsigned
  // subtraction cannot wrap.
  const uint32_t index = position - 2;
  const uint32_t length =
      message.length < sizeof message.data ? message.length : sizeof message.data;
  // The length was first limited to the size of the buffer, so a message that claims more than it
  // can hold is not read past its end.
  if (index >= length) return false;
  out = message.data[index];
  return true;
}

}  // namespace

namespace {

// Copies the row that `index` gives for `key` out of `table`.
template <class Row, size_t N>
ResultCode FindRow(const std::array<uint8_t, N>& index, const Row* table, uint32_t key, Row& out) {
  // The range test must come first, as it guards the subscript. The terminating ids 0xFFFF and
  // 0xFF are in range but were never indexed, so they too give RC_DATA_TYPE_NOT_FOUND.
  if (key >= N || index[key] == kNoRow) return RC_DATA_TYPE_NOT_FOUND;
  out = table[index[key]];
  return RC_OK;
}

}  // namespace

ResultCode FindDataType(uint32_t dataTypeId, DataTypeDescriptor& out) {
  return FindRow(TheIndexes().dataTypeRow, DataTypeTable, dataTypeId, out);
}

ResultCode FindBstFormat(uint32_t bstId, BstFormat& out) {
  return FindRow(TheIndexes().bstFormatRow, BstFormatTable, bstId, out);
}

uint32_t PostSendDelay(const BstMessage& message) {
  BstFormat format;
  if (FindBstFormat(message.id & 0xFF, format) != RC_OK) return 0;
  uint32_t code = NO_CODE;
  // A format with a code position needs that byte to be present; a command with an empty payload
  // gets no delay.
  if (format.codePosition != NO_CODE && !ByteAt(message, format.codePosition, code)) return 0;
  DataTypeDescriptor row;
  // A BST_COMMAND message with code 0x4B pairs with 0xA0, giving 0xA04B, the
  // ddActivatePGNEnableLists row, and a delay of 50 ms.
  if (FindDataType(format.pairedBstId * 256 + code, row) != RC_OK) return 0;
  return row.postSendDelayMs;
}

}  // namespace corvane
