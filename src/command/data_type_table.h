// The data type table: everything the library knows about each kind of device
// command and its reply, and about each device-protocol BST id. Both tables
// are constant; their lookup indexes are built once when the library is
// loaded and only read afterwards, without locks, from every thread.
#pragma once

#include <cstdint>

#include "corvane/vcomms.h"

namespace corvane {

// Layout of one device-protocol BST message id. Positions count from the
// start of the BST message (id at 0, length at 1, payload from 2);
// dataOffset counts within the payload.
struct BstFormat {
  uint32_t bstId;
  uint32_t pairedBstId;   // BST id of the answering message; 0xFF when none
  uint32_t codePosition;  // command code byte; 0xFF when there is none
  uint32_t partPosition;  // part number byte of a multi-part reply; 0 when none
  uint32_t dataOffset;    // first parameter or data byte within the payload
  uint32_t format;        // FORMAT_NONE, FORMAT_COMMAND or FORMAT_REPLY
};

constexpr uint32_t FORMAT_NONE = 0;
constexpr uint32_t FORMAT_COMMAND = 1;
constexpr uint32_t FORMAT_REPLY = 2;

// Marks "no code byte" in codePosition and "no command code" in commandCode.
constexpr uint32_t NO_CODE = 0xFF;
// The id of the terminating rows of the two tables.
constexpr uint32_t END_OF_BST_FORMATS = 0xFF;
constexpr uint32_t END_OF_DATA_TYPES = 0xFFFF;

// One kind of command and its reply, or one kind of report.
struct DataTypeDescriptor {
  uint32_t dataTypeId;       // reply BST id * 256 + command code (reboot: 0x0011)
  uint32_t commandCode;      // NO_CODE when the message carries none
  uint32_t replyParts;       // BST messages in one reply: 1, 2, 4 or 5
  uint32_t solicited;        // 1: answers a command; 0: sent unasked
  uint32_t postSendDelayMs;  // transmit worker's pause after the command
  uint32_t timeoutMs;        // time allowed for a complete reply
  BstFormat command;
  BstFormat reply;
  const char* name;
};

// Rows in table order, the terminating row last.
constexpr int BST_FORMAT_ROWS = 6;
constexpr int DATA_TYPE_ROWS = 32;
extern const BstFormat BstFormatTable[BST_FORMAT_ROWS + 1];
extern const DataTypeDescriptor DataTypeTable[DATA_TYPE_ROWS + 1];

// RC_OK with a copy of the row, or RC_DATA_TYPE_NOT_FOUND (out untouched).
ResultCode FindDataType(uint32_t dataTypeId, DataTypeDescriptor& out);
ResultCode FindBstFormat(uint32_t bstId, BstFormat& out);

// Milliseconds the transmit worker pauses after writing `message`; 0 when the
// message names no data type.
uint32_t PostSendDelay(const BstMessage& message);

}  // namespace corvane
