// The decoder exports on a real instance: registration through
// VCommsDecode_SetCallback, replies fed through the dispatcher as the
// receive worker feeds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "command/command_fixture.h"
#include "command/decoder_fixture.h"
#include "platform/platform.h"

namespace corvane::decoder_test {
namespace {

using corvane::testing::Bytes;

// The BST message (id, L, payload) of a payload.
Bytes Message(const Payload& p) {
  // Two bytes go in front of the payload: its id and its length. There is no checksum or framing,
  // since the message is handed over at the point where those have been removed. The length has to
  // fit one byte.
  Bytes m(p.bytes.size() + 2);
  m[0] = static_cast<uint8_t>(p.id);
  m[1] = static_cast<uint8_t>(p.bytes.size());
  std::copy(p.bytes.begin(), p.bytes.end(), m.begin() + 2);
  return m;
}

// For tests that need a registered entry but not the notification.
void VCOMMS_CALL IgnoreDecode(VCommsContext, uint32_t, int32_t) {}

// Ties the two halves of the path together: Register makes the entry for a data type, Feed from
// the base fixture passes a reply to the dispatcher, and the decode exports read what the entry
// holds. A type must therefore be registered before its reply is fed.
class DecoderExports : public corvane::testing::InstanceTest {
 protected:
  void Register(uint32_t id, DecodeCallback callback = IgnoreDecode, VCommsContext user = 0) {
    ASSERT_EQ(VCommsDecode_SetCallback(handle, id, callback, user), RC_OK);
  }
};

// One decode export with its record type hidden behind a void pointer, so that a single loop can
// put them all through the same checks. The size is the number of bytes the record takes.
struct Export {
  std::string name;
  size_t size;
  std::function<ResultCode(int32_t, void*)> call;
};

template <class Record>
Export Of(std::string name, ResultCode(VCOMMS_CALL* f)(int32_t, Record*),
          size_t size = sizeof(Record)) {
  // The pointer passed in is cast back to the record type, so it must point to a buffer of at
  // least the stated size.
  return {std::move(name), size,
          [f](int32_t h, void* record) { return f(h, static_cast<Record*>(record)); }};
}

// The first two exports take further arguments and need lambdas of their own. Sizes are spelled
// out where the record's layout is to be pinned or depends on a limit: the header and count of a
// tag-and-data record take 36 bytes, so a limit of 20 gives 56 and the port decoders' 16 give 52.
std::vector<Export> AllExports() {
  return {
      {"GetTag", sizeof(ReplyHeader),
       [](int32_t h, void* r) {
         return VCommsDecode_GetTag(h, static_cast<ReplyHeader*>(r), 0xA010);
       }},
      {"GetTagAndData", 36 + 20,
       [](int32_t h, void* r) {
         return VCommsDecode_GetTagAndData(h, static_cast<TagAndDataRecord*>(r), 0xA013, 20);
       }},
      Of("GetHardwareInfo", VCommsDecode_GetHardwareInfo),
      Of("GetOperatingMode", VCommsDecode_GetOperatingMode),
      Of("GetHardwareBaudCodes", VCommsDecode_GetHardwareBaudCodes),
      Of("GetPortBaudCodes", VCommsDecode_GetPortBaudCodes),
      Of("GetPortPCodes", VCommsDecode_GetPortPCodes, 52),
      Of("GetPortDupDelete", VCommsDecode_GetPortDupDelete, 52),
      Of("GetTotalTime", VCommsDecode_GetTotalTime),
      Of("GetProductInfoN2K", VCommsDecode_GetProductInfoN2K, 170),
      Of("GetCanConfig", VCommsDecode_GetCanConfig),
      Of("GetCanInfoField1", VCommsDecode_GetCanInfoField1, 106),
      Of("GetCanInfoField2", VCommsDecode_GetCanInfoField2, 106),
      Of("GetCanInfoField3", VCommsDecode_GetCanInfoField3, 106),
      Of("GetRxPGN", VCommsDecode_GetRxPGN),
      Of("GetTxPGN", VCommsDecode_GetTxPGN),
      Of("GetRxPGNList", VCommsDecode_GetRxPGNList, 476),
      Of("GetTxPGNList", VCommsDecode_GetTxPGNList),
      Of("GetParamsPGNEnableLists", VCommsDecode_GetParamsPGNEnableLists, 45),
      Of("GetStartupStatus", VCommsDecode_GetStartupStatus),
      Of("GetSystemStatus", VCommsDecode_GetSystemStatus),
      Of("GetDbgTimeProfiler", VCommsDecode_GetDbgTimeProfiler),
  };
}

TEST_F(DecoderExports, HandleThenRecordPointerThenRegistrationAreChecked) {
  for (const Export& e : AllExports()) {
    SCOPED_TRACE(e.name);
    // The buffer is longer than the record and filled with a known pattern, so a write past the
    // record's end is found as well as one inside it.
    std::vector<uint8_t> buffer(e.size + Image::kSlack, kUntouched);
    EXPECT_EQ(e.call(handle + 1000, buffer.data()), RC_BAD_HANDLE);
    EXPECT_EQ(buffer, Image(e.size).bytes) << "a bad handle wrote into the record";
    // Both arguments are wrong here, and the handle is the one reported; with a good handle the
    // null pointer is reported ahead of the missing registration.
    EXPECT_EQ(e.call(handle + 1000, nullptr), RC_BAD_HANDLE);
    EXPECT_EQ(e.call(handle, nullptr), RC_NULL_ARGUMENT);

    // Nothing registered: no entry; only the list decoders set their count.
    EXPECT_EQ(e.call(handle, buffer.data()), RC_NO_RESPONSE);
    Image expected(e.size);
    // The count lies at byte offset 32. It is set to 0 even though the call fails, so a caller who
    // goes through the list regardless finds it empty.
    if (e.name == "GetRxPGNList" || e.name == "GetTxPGNList") expected.U32(32, 0);
    ExpectSameBytes(buffer, expected.bytes);
  }
}

TEST_F(DecoderExports, DecodeTheRepliesTheDispatcherStored) {
  Register(0xA010);
  Register(0xA041);
  Register(0xA046);
  Register(0xA013);

  // Registered, nothing received yet.
  HardwareInfoRecord hw;
  // An entry without a reply still decodes: the values are zero, and origin 255 with source 254
  // stands for nothing received. The PGN decoder below returns a length mismatch in the same
  // state.
  ASSERT_EQ(VCommsDecode_GetHardwareInfo(handle, &hw), RC_OK);
  EXPECT_EQ(hw.header.elapsedMs, 0u);
  EXPECT_EQ(hw.header.origin, 255u);
  EXPECT_EQ(hw.header.source, 254u);
  EXPECT_EQ(hw.header.dataTypeId, 0xA010u);
  EXPECT_EQ(hw.code1, 0u);
  RxPgnRecord rx;
  EXPECT_EQ(VCommsDecode_GetRxPGN(handle, &rx), RC_RESPONSE_LENGTH_MISMATCH);

  // The values are picked to exercise the conversions: day count 61 comes out as 1 March, 0x8000
  // is half of the 16-bit range and so half a day, 12 hours, and 90061 seconds are 25 hours, 1
  // minute and 1 second, which shows that hours are not wrapped at 24.
  Payload info = Payload::Reply(0x10).U16(0x0102).U16(61).U16(0x8000).U16(0).U16(0).U16(0);
  info.U16(0).U32(90061).U16(0).U16(0x0506);
  Feed(Message(info));
  ASSERT_EQ(VCommsDecode_GetHardwareInfo(handle, &hw), RC_OK);
  EXPECT_EQ(hw.header.replyWord4, kWord4);
  EXPECT_EQ(hw.header.replyWord8, kWord8);
  EXPECT_EQ(hw.header.origin, static_cast<uint32_t>(ORIGIN_BST_FRAME));
  EXPECT_EQ(hw.header.source, 255u);
  EXPECT_LT(hw.header.elapsedMs, 60000u);
  EXPECT_EQ(hw.code1, 0x0102u);
  EXPECT_EQ(hw.date1.day, 1u);
  EXPECT_EQ(hw.date1.month, 3u);
  EXPECT_EQ(hw.time1.hours, 12u);
  EXPECT_EQ(hw.secondsSplit.hours, 25u);
  EXPECT_EQ(hw.code5, 0x0506u);

  // Five parts, in order, from the serial link.
  Feed(Message(Payload::Reply(0x41, 1).U16(2100).U16(777).U8(1).U8(2)));
  const char* texts[4] = {"Model", "Software", "Version", "Serial"};
  for (uint8_t k = 0; k < 4; ++k) {
    // Part 1 carried the numbers, so index 0 is sent as part 2 and "Serial" as part 5. Each text
    // fills a field of 32 bytes.
    Feed(Message(Payload::Reply(0x41, static_cast<uint8_t>(k + 2)).Text(texts[k], 32)));
  }
  ProductInfoRecord product;
  ASSERT_EQ(VCommsDecode_GetProductInfoN2K(handle, &product), RC_OK);
  EXPECT_EQ(product.productCode, 777);
  EXPECT_STREQ(product.modelId, "Model");
  EXPECT_STREQ(product.softwareVersion, "Software");
  EXPECT_STREQ(product.modelVersion, "Version");
  EXPECT_STREQ(product.serialCode, "Serial");

  // A reply that came over NMEA 2000 from address 35.
  Feed(corvane::testing::InstanceTest::ViaN2k(
      Message(Payload::Reply(0x46).U32(127250).U8(1).U32(9)), 35));
  // The call that gave a length mismatch before now succeeds, and the source is the sender's
  // address instead of the 255 seen for the serial link.
  ASSERT_EQ(VCommsDecode_GetRxPGN(handle, &rx), RC_OK);
  EXPECT_EQ(rx.header.origin, static_cast<uint32_t>(ORIGIN_N2K_PROPRIETARY));
  EXPECT_EQ(rx.header.source, 35u);
  EXPECT_EQ(rx.pgn, 127250u);
  EXPECT_EQ(rx.enabled, 1u);
  EXPECT_EQ(rx.value1, 9u);

  // The port decoders take at most 16 data bytes.
  TagAndDataRecord codes;
  Feed(Message(Payload::Reply(0x13).Counting(16)));
  ASSERT_EQ(VCommsDecode_GetPortPCodes(handle, &codes), RC_OK);
  EXPECT_EQ(codes.dataLength, 16u);
  EXPECT_EQ(codes.data[15], 16);
  // The limit is one below the 16 bytes stored. The call succeeds but reports no data, rather than
  // a shortened copy.
  EXPECT_EQ(VCommsDecode_GetTagAndData(handle, &codes, 0xA013, 15), RC_OK);
  EXPECT_EQ(codes.dataLength, 0u);
  Feed(Message(Payload::Reply(0x13).Counting(17)));
  // One byte over the fixed limit of the port decoder gives an empty result, while the general
  // call with a limit of 17 returns the same reply in full.
  ASSERT_EQ(VCommsDecode_GetPortPCodes(handle, &codes), RC_OK);
  EXPECT_EQ(codes.dataLength, 0u);
  EXPECT_EQ(VCommsDecode_GetTagAndData(handle, &codes, 0xA013, 17), RC_OK);
  EXPECT_EQ(codes.dataLength, 17u);
}

TEST_F(DecoderExports, AgeCountsFromTheDecode) {
  Register(0xA011);
  OperatingModeRecord mode;
  ASSERT_EQ(VCommsDecode_GetOperatingMode(handle, &mode), RC_OK);
  // No reply was fed, so the age measured here can come from nothing but the decode itself. The
  // bounds allow for a coarse tick and a slow machine.
  platform::SleepMs(200);
  const int32_t age = VCommsDecode_GetAge(&mode);
  EXPECT_GE(age, 190);
  EXPECT_LT(age, 2000);
}

// Decodes from the tracker thread, inside the decode callback.
struct CallbackDecode {
  int32_t handle = 0;
  // The atomics are written on the tracker thread and read by the test thread. The handle is plain
  // because it is set before the callback is registered.
  std::atomic<int> calls{0};
  std::atomic<uint32_t> mode{0};
  std::atomic<int32_t> rc{1};
};

void VCOMMS_CALL DecodeInCallback(VCommsContext user, uint32_t, int32_t status) {
  auto* state = reinterpret_cast<CallbackDecode*>(user);
  // Other statuses are passed over, so calls counts complete replies.
  if (status != DECODE_COMPLETE) return;
  OperatingModeRecord record;
  state->rc = VCommsDecode_GetOperatingMode(state->handle, &record);
  state->mode = record.mode;
  // Raised last: once the test sees the count change, the result and the mode are already in
  // place.
  ++state->calls;
}

TEST_F(DecoderExports, DecodeInsideItsCallback) {
  CallbackDecode state;
  // Set before registering, because the callback may use it from then on.
  state.handle = handle;
  Register(0xA011, DecodeInCallback, reinterpret_cast<VCommsContext>(&state));
  Feed(Message(Payload::Reply(0x11).U16(0x0203)));
  const uint32_t start = platform::TickCount();
  while (state.calls == 0 && platform::TickCount() - start < 5000) platform::SleepMs(5);
  // A time-out ends the loop above with the count still 0, and this is where it shows.
  ASSERT_EQ(state.calls, 1);
  EXPECT_EQ(state.rc, RC_OK);
  EXPECT_EQ(state.mode, 0x0203u);
}

// While the receive path stores reply after reply into the entry, every
// decode sees one whole reply: all values from one of the two replies, never
// a mix.
TEST_F(DecoderExports, DecodesNeverSeeAHalfStoredReply) {
  // The first reply is stored before the reader starts, so even its first decode finds one.
  Register(0xA010);
  auto reply = [](uint16_t v) {
    Payload p = Payload::Reply(0x10);
    for (int i = 0; i < 7; ++i) p.U16(v);
    return Message(p.U32(v).U16(v).U16(v));
  };
  // Each reply repeats one value in all its fields, so a record put together from both would hold
  // 0x1111 in one field and 0x2222 in another.
  const Bytes a = reply(0x1111), b = reply(0x2222);
  Feed(a);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, decodes{0};
  std::thread reader([&] {
    HardwareInfoRecord r;
    while (!done) {
      // A decode that fails counts as torn too, since the entry holds a reply throughout.
      if (VCommsDecode_GetHardwareInfo(handle, &r) != RC_OK) ++torn;
      // The compared fields are spread over the record and come through unconverted; the date and
      // time parts would not equal the raw value.
      if (r.code1 != r.code5 || r.code1 != r.secondsCount || r.code1 != r.time2Raw) ++torn;
      ++decodes;
    }
  });
  // Store until the reader has decoded often enough, within a generous cap.
  const uint32_t start = platform::TickCount();
  // Reply a is already stored, so the loop begins with b and each store changes the values. It
  // goes on until there have been 2000 stores and 2000 decodes, or 20 seconds have passed.
  for (int i = 0; (i < 2000 || decodes < 2000) && platform::TickCount() - start < 20000; ++i) {
    Feed(i % 2 ? a : b);
  }
  // The reader runs until this is set, so it has to come before the join, which would otherwise
  // never return.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // Without this, a reader that hardly ran would pass as one that found nothing torn.
  EXPECT_GE(decodes, 2000);
}

}  // namespace
}  // namespace corvane::decoder_test
