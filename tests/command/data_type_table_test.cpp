/*
 * Checks the table that describes the data types and the lookups built on it. They meet in the id
 * scheme: a command's BST id leads to the BST id of its reply, and that id times 256 plus the
 * command code is the data type id of the row. The first test holds the rows to this scheme; the
 * others try hits and misses by data type id, by BST id, by queued command for the delay after a
 * send, and by id for the exported name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "command/data_type_table.h"

using namespace corvane;

namespace {

// Each payload byte raises length, which starts at 0. The payload must fit the data area, as
// nothing checks it here.
BstMessage Message(uint32_t id, std::initializer_list<uint8_t> payload) {
  BstMessage m{};
  m.id = id;
  for (uint8_t b : payload) m.data[m.length++] = b;
  return m;
}

}  // namespace

TEST(DataTypeTable, EveryRowIsFoundUnderItsIdAndKeepsTableInvariants) {
  int rows = 0;
  // The table ends with a sentinel row, which the walk must not treat as data.
  for (; DataTypeTable[rows].dataTypeId != END_OF_DATA_TYPES; ++rows) {
    const DataTypeDescriptor& row = DataTypeTable[rows];
    DataTypeDescriptor found{};
    ASSERT_EQ(FindDataType(row.dataTypeId, found), RC_OK) << std::hex << row.dataTypeId;
    // Compares pointers, not text, so a second row with the same id but another name would fail
    // here.
    EXPECT_EQ(found.name, row.name);
    EXPECT_EQ(found.commandCode, row.commandCode);
    if (row.dataTypeId == 0x0011) continue;  // the reboot row has no code byte
    // For example, 0xA0 * 256 + 0x10 = 0xA010.
    EXPECT_EQ(row.dataTypeId, row.reply.bstId * 256 + row.commandCode) << row.name;
    EXPECT_EQ(row.reply.codePosition, 2u) << row.name;
    EXPECT_EQ(row.reply.partPosition, 3u) << row.name;
    EXPECT_EQ(row.reply.dataOffset, 12u) << row.name;
    EXPECT_EQ(row.reply.format, FORMAT_REPLY) << row.name;
    EXPECT_EQ(row.timeoutMs, 2000u) << row.name;
    // A row that is not solicited has no command, which is written as BST id 0xFF.
    EXPECT_EQ(row.command.bstId, row.solicited ? 0xA1u : 0xFFu) << row.name;
  }
  EXPECT_EQ(rows, DATA_TYPE_ROWS);
  // Table order is kept, including the one row out of numeric order.
  EXPECT_EQ(DataTypeTable[6].dataTypeId, 0xA016u);
  EXPECT_EQ(DataTypeTable[7].dataTypeId, 0xA012u);
}

TEST(DataTypeTable, FindDataTypeCopiesRowsAndRejectsUnknownIds) {
  DataTypeDescriptor row{};
  ASSERT_EQ(FindDataType(0xA0F4, row), RC_OK);
  EXPECT_STREQ(row.name, "ddNegativeAcknowledge");
  EXPECT_EQ(row.solicited, 0u);
  ASSERT_EQ(FindDataType(0xA049, row), RC_OK);
  EXPECT_EQ(row.replyParts, 4u);
  ASSERT_EQ(FindDataType(0xA041, row), RC_OK);
  EXPECT_EQ(row.replyParts, 5u);
  ASSERT_EQ(FindDataType(0x0011, row), RC_OK);
  EXPECT_EQ(row.postSendDelayMs, 500u);
  EXPECT_EQ(row.timeoutMs, 2500u);

  // 0x1A010 equals a known id in its low 16 bits, so the lookup has to compare the full value. The
  // 77 shows that a miss leaves the caller's row alone.
  for (uint32_t missing : {0xA003u, 0xFFFFu, 0xA0u, 0x1A010u, 0xFFFFFFFFu}) {
    DataTypeDescriptor untouched{};
    untouched.dataTypeId = 77;
    EXPECT_EQ(FindDataType(missing, untouched), RC_DATA_TYPE_NOT_FOUND) << std::hex << missing;
    EXPECT_EQ(untouched.dataTypeId, 77u);
  }
}

TEST(DataTypeTable, FindBstFormat) {
  BstFormat format{};
  ASSERT_EQ(FindBstFormat(0xA1, format), RC_OK);
  EXPECT_EQ(format.pairedBstId, 0xA0u);
  EXPECT_EQ(format.dataOffset, 1u);
  EXPECT_EQ(format.format, FORMAT_COMMAND);
  ASSERT_EQ(FindBstFormat(0x11, format), RC_OK);
  EXPECT_EQ(format.codePosition, NO_CODE);
  EXPECT_EQ(FindBstFormat(0xFF, format), RC_DATA_TYPE_NOT_FOUND);
  EXPECT_EQ(FindBstFormat(0x93, format), RC_DATA_TYPE_NOT_FOUND);
  EXPECT_EQ(FindBstFormat(0x1A1, format), RC_DATA_TYPE_NOT_FOUND);
}

// The path for {0xA1, 0x10}: 0xA1 pairs with 0xA0, the code makes 0xA010, and that row's delay is
// 1. A miss at one of these steps gives 0.
TEST(DataTypeTable, PostSendDelayFollowsTheCommandCode) {
  struct Case {
    BstMessage message;
    uint32_t delay;
  } cases[] = {
      {Message(0xA1, {0x00}), 50},
      {Message(0xA1, {0x01}), 25},
      {Message(0xA1, {0x02, 9, 9}), 25},
      {Message(0xA1, {0x4B}), 50},
      {Message(0xA1, {0x10}), 1},
      {Message(0xA1, {0x03}), 0},       // no 0xA0 row carries code 0x03
      {Message(0xA1, {}), 0},           // too short to hold a code
      {Message(0x93, {0x00}), 0},       // no format row
      {Message(0xA4, {0x10}), 0},       // no 0xA3xx row
      {Message(0x11, {254, 1, 2}), 0},  // reboot: code part 0xFF gives 0x11FF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PostSendDelay(c.message), c.delay)
        << std::hex << c.message.id << " len " << c.message.length;
  }
  // A length above the data area is read within the data area only.
  BstMessage oversized = Message(0xA1, {0x00});
  oversized.length = 5000;
  EXPECT_EQ(PostSendDelay(oversized), 50u);
}

TEST(DataTypeName, AnswersNamesAndNotFound) {
  EXPECT_STREQ(VCommsDecode_GetDataTypeName(0xA010, 0), "ddHardwareInfo");
  EXPECT_STREQ(VCommsDecode_GetDataTypeName(0x11, 0), "ddReBoot");
  EXPECT_STREQ(VCommsDecode_GetDataTypeName(0xA220, 0), "ddDebugProfileCrtl");
  EXPECT_STREQ(VCommsDecode_GetDataTypeName(0xA016, 12345), "ddHardwareBaud");
  EXPECT_STREQ(VCommsDecode_GetDataTypeName(0xFFFF, 0), "Datatype Not Found");
  EXPECT_STREQ(VCommsDecode_GetDataTypeName(0xA0, 0), "Datatype Not Found");
  // The same static text every time.
  EXPECT_EQ(VCommsDecode_GetDataTypeName(0xA0, 1), VCommsDecode_GetDataTypeName(0xFFFF, 2));
}
