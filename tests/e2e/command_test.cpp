// A device command and its reply over the link: the command goes out as its
// frame, the gateway's reply comes back, the decode callback reports it and
// the decoder reads it.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "link_fixture.h"

namespace corvane::e2e {
namespace {

struct CallbackLog {
  std::mutex lock;
  std::vector<std::pair<uint32_t, int32_t>> calls;  // data type id, status

  static void VCOMMS_CALL Record(VCommsContext user, uint32_t dataTypeId, int32_t status) {
    auto& log = *reinterpret_cast<CallbackLog*>(user);
    std::lock_guard<std::mutex> hold(log.lock);
    log.calls.emplace_back(dataTypeId, status);
  }
  std::vector<std::pair<uint32_t, int32_t>> Calls() {
    std::lock_guard<std::mutex> hold(lock);
    return calls;
  }
};

// The gateway's hardware information reply: code 0x10, part 1, the three
// header values, then the data fields.
Bytes HardwareInfoReply() {
  const Bytes data = {
      0x34, 0x12,              // code1
      0x02, 0x00,              // day serial 1 (stored as 1)
      0x00, 0x80,              // time1: half a day
      0x78, 0x56,              // code2
      0x01, 0x00,              // day serial 2 (stored as 0)
      0x00, 0x40,              // time2: a quarter of a day
      0xBC, 0x9A,              // code3
      0x0D, 0x0E, 0x00, 0x00,  // 3597 s
      0x21, 0x43,              // code4
      0x65, 0x87,              // code5
  };
  return Concat({{0xA0, static_cast<uint8_t>(12 + data.size()), 0x10, 0x01, 0x07, 0x00, 0x44, 0x33,
                  0x22, 0x11, 0x88, 0x77, 0x66, 0x55},
                 data});
}

using Command = LinkTest;

TEST_F(Command, HardwareInfoRequestIsAnsweredCalledBackAndDecoded) {
  Open();
  CallbackLog log;
  ASSERT_EQ(VCommsDecode_SetCallback(handle, 0xA010, CallbackLog::Record,
                                     reinterpret_cast<VCommsContext>(&log)),
            RC_OK);
  ASSERT_EQ(VCommsCommand_GetHardwareInfo(handle), RC_OK);

  // The gateway reads the command and answers it.
  // Code 0x10 is a DLE and goes out doubled.
  const Bytes command = {0x10, 0x02, 0xA1, 0x01, 0x10, 0x10, 0x4E, 0x10, 0x03};
  ASSERT_EQ(Receive(command.size()).bytes, command);
  Send(Frame(HardwareInfoReply()));

  ASSERT_TRUE(WaitUntil([&] { return !log.Calls().empty(); }));
  EXPECT_EQ(log.Calls(), (std::vector<std::pair<uint32_t, int32_t>>{{0xA010, DECODE_COMPLETE}}));

  HardwareInfoRecord record{};
  ASSERT_EQ(VCommsDecode_GetHardwareInfo(handle, &record), RC_OK);
  EXPECT_EQ(record.header.dataTypeId, 0xA010u);
  EXPECT_EQ(record.header.origin, static_cast<uint32_t>(ORIGIN_BST_FRAME));
  EXPECT_EQ(record.header.source, 255u);
  EXPECT_EQ(record.header.replyByte2, 0x07u);
  EXPECT_EQ(record.header.replyWord4, 0x11223344u);
  EXPECT_EQ(record.header.replyWord8, 0x55667788u);
  EXPECT_LT(record.header.elapsedMs, 2000u);
  EXPECT_EQ(record.code1, 0x1234u);
  EXPECT_EQ(record.date1.serial, 1u);
  EXPECT_EQ(record.time1Raw, 0x8000u);
  EXPECT_EQ(record.time1.hours, 12u);
  EXPECT_EQ(record.code2, 0x5678u);
  EXPECT_EQ(record.date2.serial, 0u);
  EXPECT_EQ(record.time2.hours, 6u);
  EXPECT_EQ(record.code3, 0x9ABCu);
  EXPECT_EQ(record.secondsCount, 3597u);
  EXPECT_EQ(record.secondsSplit.minutes, 59u);
  EXPECT_EQ(record.secondsSplit.seconds, 57u);
  EXPECT_EQ(record.code4, 0x4321u);
  EXPECT_EQ(record.code5, 0x8765u);

  // The tracker took the reply: it is not among the received messages.
  uint32_t queued = 99;
  EXPECT_EQ(VCommsBST_GetRxQSize(handle, &queued), RC_OK);
  EXPECT_EQ(queued, 0u);
}

}  // namespace
}  // namespace corvane::e2e
