// The reply decoders over stored replies, one table per record family. Each
// row decodes a stored reply into a buffer pre-filled with kUntouched and
// compares the whole buffer, slack included, with an image built from the
// record layouts' literal offsets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "command/decoder_fixture.h"
#include "command/decoders.h"

namespace corvane::decoder_test {
namespace {

namespace dec = corvane::decoders;

// The tick handed to each decoder; the images expect it at offset 4 of the record.
constexpr uint32_t kNow = 0xDEC0DE01;

// Hides the record type of a decoder behind a void pointer, so that decoders for different records
// fit in one table.
struct Decoder {
  std::string name;
  size_t size;  // bytes of the record the caller must provide
  std::function<ResultCode(const StoredReply*, uint32_t, void*)> decode;
};

// The wrapper casts the raw output back to Record before calling f. The size defaults to
// sizeof(Record); it is passed explicitly where the bytes a caller must provide are stated
// separately or depend on an argument.
template <class Record, class F>
Decoder Make(std::string name, F f, size_t size = sizeof(Record)) {
  return {std::move(name), size, [f](const StoredReply* r, uint32_t now, void* out) {
            return f(r, now, static_cast<Record*>(out));
          }};
}

// Allocates the record plus 16 slack bytes, so a decoder that writes too far changes slack that
// the caller can compare. The result code comes back through rc because the return value is the
// buffer.
std::vector<uint8_t> DecodeInto(const Decoder& d, const StoredReply* reply, ResultCode& rc,
                                uint8_t fill = kUntouched) {
  std::vector<uint8_t> buffer(d.size + Image::kSlack, fill);
  rc = d.decode(reply, kNow, buffer.data());
  return buffer;
}

// The image is compared for failing rows too, so it also fixes which bytes a decoder has written
// by the time it reports an error.
struct Row {
  std::string name;
  Decoder decoder;
  Stored stored;
  ResultCode rc;
  Image image;
};

void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " (" + row.decoder.name + ")");
    // The view points into row.stored.parts and owns nothing, so the row must stay alive while it
    // is decoded.
    const StoredReply view = row.stored.View();
    ResultCode rc = 0;
    const std::vector<uint8_t> actual = DecodeInto(row.decoder, &view, rc);
    EXPECT_EQ(rc, row.rc);
    ExpectSameBytes(actual, row.image.bytes);
  }
}

// --- the decoders, each with the size of the record its caller provides ---

Decoder TagOf(uint32_t id) {
  // The id is bound by capture because this decoder serves more than one data type and has to be
  // told which id to put in the header.
  return Make<ReplyHeader>("Tag",
                           [id](auto r, auto now, auto out) { return dec::Tag(r, id, now, out); });
}
Decoder TagAndDataOf(uint32_t id, uint32_t max) {
  // 32 header bytes and a 4-byte length come before the data. A maximum of 16 gives 52 bytes;
  // 0xFFFFFFFF is held to TAG_DATA_MAX_LENGTH, which the images below put at 223, giving 259.
  const size_t size = 36 + (max < TAG_DATA_MAX_LENGTH ? max : TAG_DATA_MAX_LENGTH);
  return Make<TagAndDataRecord>(
      "TagAndData max " + std::to_string(max),
      [id, max](auto r, auto now, auto out) { return dec::TagAndData(r, id, max, now, out); },
      size);
}
Decoder BaudCodesOf(uint32_t id) {
  return Make<BaudCodesRecord>(
      "BaudCodes", [id](auto r, auto now, auto out) { return dec::BaudCodes(r, id, now, out); });
}
Decoder CanInfoOf(uint32_t id) {
  // 106 = 32 header bytes + 2 single bytes + 72 bytes of text.
  return Make<CanInfoRecord>(
      "CanInfo", [id](auto r, auto now, auto out) { return dec::CanInfo(r, id, now, out); }, 106);
}
const Decoder DT_HARDWARE_INFO = Make<HardwareInfoRecord>("HardwareInfo", dec::HardwareInfo);
const Decoder DT_OPERATING_MODE = Make<OperatingModeRecord>("OperatingMode", dec::OperatingMode);
const Decoder DT_TOTAL_TIME = Make<TotalTimeRecord>("TotalTime", dec::TotalTime);
// 170 = 38 + 4 * 33: four texts of 32 characters, each followed by a zero byte.
const Decoder kProductInfo = Make<ProductInfoRecord>("ProductInfo", dec::ProductInfo, 170);
const Decoder DT_CAN_CONFIG = Make<CanConfigRecord>("CanConfig", dec::CanConfig);
const Decoder DT_ENABLE_RX_PGN = Make<RxPgnRecord>("RxPgn", dec::RxPgn);
const Decoder DT_ENABLE_TX_PGN = Make<TxPgnRecord>("TxPgn", dec::TxPgn);
// 476 = 36 + 2 * 220: header and count, then two columns of 55 four-byte slots. The transmit list
// below uses four such columns and so takes the whole record, 916 bytes.
const Decoder DT_RX_PGN_ENABLE_LIST = Make<PgnListRecord>("RxPgnList", dec::RxPgnList, 476);
const Decoder DT_TX_PGN_ENABLE_LIST = Make<PgnListRecord>("TxPgnList", dec::TxPgnList);
// 45 = 32 header bytes + six 16-bit values + one byte.
const Decoder kParams = Make<ParamsRecord>("Params", dec::Params, 45);
const Decoder DT_STARTUP_STATUS = Make<StartupStatusRecord>("StartupStatus", dec::StartupStatus);
const Decoder DT_SYSTEM_STATUS = Make<SystemStatusRecord>("SystemStatus", dec::SystemStatus);
const Decoder kProfiler = Make<ProfilerRecord>("Profiler", dec::Profiler);

// ---------------------------------------------------------------------------
// The reader
// ---------------------------------------------------------------------------

TEST(ReplyReader, ReadsPastTheLengthAsZeroAndNeverPassesByte233) {
  Stored s(1, {Payload().Counting(236, 0)});  // byte i holds i
  StoredReply view = s.View();
  ReplyReader r(view);
  r.SelectPart(0);
  // SelectPart places the position behind the 12 header bytes of the part.
  EXPECT_EQ(r.Position(), 12u);
  r.SetPosition(231);
  EXPECT_EQ(r.ReadU8(), 231);
  EXPECT_EQ(r.ReadU8(), 232);
  EXPECT_EQ(r.ReadU8(), 233);
  EXPECT_EQ(r.ReadU8(), 233);  // the position stayed at 233
  EXPECT_EQ(r.Position(), 233u);
  r.SetPosition(1000);
  EXPECT_EQ(r.Position(), 233u);

  Stored shortPart(1, {Payload().Counting(14, 0)});
  view = shortPart.View();
  ReplyReader s2(view);
  s2.SelectPart(0);
  // The part ends after byte 13, so the four bytes read are 0C 0D 00 00.
  EXPECT_EQ(s2.ReadU32(), 0x0D0Cu);  // bytes 12, 13, then zeros
  // AtEnd asks for an exact match: the read left the position at 16, beyond the 14 stored bytes,
  // and that does not count as the end.
  EXPECT_FALSE(s2.AtEnd());
  s2.SetPosition(14);
  EXPECT_TRUE(s2.AtEnd());
}

TEST(ReplyReader, StaysInsideThePayloadWhateverTheStoredLength) {
  Stored s(2, {Payload().Counting(236, 0), Payload().Fill(236, 0xEE)});
  // A stored length larger than the data area must not widen what can be read.
  s.parts[0].length = 1000;
  // Together with the 0xEE payload this marks the part that follows in memory, so a copy running
  // on into it would bring back 0xEE where zeros are expected.
  s.parts[1].timestamp = 0xEEEEEEEE;
  const StoredReply view = s.View();
  ReplyReader r(view);
  r.SelectPart(0);
  uint8_t out[10];
  // CopyBytes reaches byte 235, while the moving position used by ReadU8 stops at 233. What lies
  // beyond the data area is filled with zeros.
  r.CopyBytes(230, out, 10);
  const uint8_t expected[10] = {230, 231, 232, 233, 234, 235, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10), std::vector<uint8_t>(expected, expected + 10));
}

// ---------------------------------------------------------------------------
// Every decoder: no entry, no gateway reply, and an entry with no reply yet
// ---------------------------------------------------------------------------

struct AnyDecoder {
  Decoder decoder;
  uint32_t id;
  uint32_t slots;
  // The result when the slots are empty and read as zeros. Decoders that insist on an exact length
  // report a mismatch, those that accept short parts return RC_OK, and CanInfo sees a length byte
  // of 0, which is below its minimum of 2.
  ResultCode rcBeforeAnyReply;
};

// The ids and slot counts have to match the decoder in the same row, because the tests below build
// the stored reply and the expected header from them.
std::vector<AnyDecoder> AllDecoders() {
  const ResultCode kMismatch = RC_RESPONSE_LENGTH_MISMATCH;
  return {
      {TagOf(0xA0F4), 0xA0F4, 1, RC_OK},
      {TagAndDataOf(0xA013, 16), 0xA013, 1, RC_OK},
      {DT_HARDWARE_INFO, 0xA010, 1, RC_OK},
      {DT_OPERATING_MODE, 0xA011, 1, RC_OK},
      {BaudCodesOf(0xA016), 0xA016, 1, RC_OK},
      {DT_TOTAL_TIME, 0xA015, 1, RC_OK},
      {kProductInfo, 0xA041, 5, kMismatch},
      {DT_CAN_CONFIG, 0xA042, 1, kMismatch},
      {CanInfoOf(0xA043), 0xA043, 1, RC_FIELD_LENGTH_INVALID},
      {DT_ENABLE_RX_PGN, 0xA046, 1, kMismatch},
      {DT_ENABLE_TX_PGN, 0xA047, 1, kMismatch},
      {DT_RX_PGN_ENABLE_LIST, 0xA048, 2, kMismatch},
      {DT_TX_PGN_ENABLE_LIST, 0xA049, 4, kMismatch},
      {kParams, 0xA04D, 1, kMismatch},
      {DT_STARTUP_STATUS, 0xA0F0, 1, kMismatch},
      {DT_SYSTEM_STATUS, 0xA0F2, 1, RC_OK},
      {kProfiler, 0xA220, 1, RC_OK},
  };
}

// These two decoders write their count at offset 32 even when there is no reply to decode.
bool IsList(const AnyDecoder& d) { return d.id == 0xA048 || d.id == 0xA049; }

TEST(EveryDecoder, WithoutAnEntryOrAGatewayReplyWritesNothingButAListCount) {
  // An entry can exist and hold a part, yet have no reply format. It must be answered like a
  // missing entry.
  Stored reboot(1, {Payload::Raw({1, 2, 3}).WithId(0x11)});
  reboot.format = 0;  // the reboot row has no reply format
  const StoredReply rebootView = reboot.View();
  for (const AnyDecoder& d : AllDecoders()) {
    // The cast gives both list elements the same type, which the braced list needs for deduction.
    for (const StoredReply* reply : {static_cast<const StoredReply*>(nullptr), &rebootView}) {
      SCOPED_TRACE(d.decoder.name + (reply ? " format 0" : " no entry"));
      ResultCode rc = 0;
      const std::vector<uint8_t> actual = DecodeInto(d.decoder, reply, rc);
      EXPECT_EQ(rc, RC_NO_RESPONSE);
      Image expected(d.decoder.size);
      // The zero count means that a caller who loops over the list after a failed decode finds it
      // empty.
      if (IsList(d)) expected.U32(32, 0);
      ExpectSameBytes(actual, expected.bytes);
    }
  }
}

TEST(EveryDecoder, BeforeAnyReplyGivesAnEmptyHeaderAndZeros) {
  for (const AnyDecoder& d : AllDecoders()) {
    SCOPED_TRACE(d.decoder.name);
    // This has to be a named variable: the view keeps a pointer to its parts, which a temporary
    // would take with it.
    const Stored empty = Stored::Empty(d.slots);
    const StoredReply view = empty.View();
    ResultCode rcA = 0, rcB = 0;
    // Two fills tell written bytes from untouched ones.
    const std::vector<uint8_t> a = DecodeInto(d.decoder, &view, rcA, 0xCC);
    const std::vector<uint8_t> b = DecodeInto(d.decoder, &view, rcB, 0x33);
    EXPECT_EQ(rcA, d.rcBeforeAnyReply);
    EXPECT_EQ(rcB, d.rcBeforeAnyReply);
    Image header(32);
    header.U32(0, 0).U32(4, kNow).U32(8, 0).U32(12, 0).U32(16, 0);
    // 255 and 254 are the origin and source that Stored::Empty sets for an entry that has received
    // nothing.
    header.U32(20, d.id).U32(24, 255).U32(28, 254);
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 32),
              std::vector<uint8_t>(header.bytes.begin(), header.bytes.begin() + 32));
    for (size_t i = 32; i < a.size(); ++i) {
      // A byte that still shows the fill of both runs was not written. One run could not prove it,
      // since a decoder might write that very value.
      const bool untouched = a[i] == 0xCC && b[i] == 0x33;
      // Day serial 0 converts to 1 January 1900 (covered by HardwareFamily).
      if (d.id != 0xA010) {
        EXPECT_TRUE(untouched || (a[i] == 0 && b[i] == 0)) << "byte " << i;
      }
      // The slack must be untouched; being zero is not enough here.
      if (i >= d.decoder.size) {
        EXPECT_TRUE(untouched) << "byte " << i << " is past the record";
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Header, tag and data, total time, operating mode
// ---------------------------------------------------------------------------

TEST(HeaderFamily, Table) {
  // Sets origin and source apart from the defaults, to show that both are taken from the stored
  // state and not fixed by the decoder.
  Stored viaN2k(1, {Payload::Reply(0x10)});
  viaN2k.origin = ORIGIN_N2K_PROPRIETARY;
  viaN2k.source = 35;

  std::vector<Row> rows = {
      {"reply header", TagOf(0xA010), Stored(1, {Payload::Reply(0x10).Counting(5)}), RC_OK,
       Image(32).Header(0xA010, kNow)},
      {"six-byte part: missing header bytes read as zero", TagOf(0xA010),
       Stored(1, {Payload::Raw({0x10, 1, 0x5A, 1, 0x11, 0x22})}), RC_OK,
       Image(32).Header(0xA010, kNow).U32(8, 0).U32(12, 0x2211)},
      {"origin and source of an NMEA 2000 reply", TagOf(0xA010), viaN2k, RC_OK,
       Image(32).Header(0xA010, kNow, kElapsed, ORIGIN_N2K_PROPRIETARY, 35)},
  };

  auto data = [](size_t n) { return Stored(1, {Payload::Reply(0x13).Counting(n)}); };
  // n is the length the record should report, not the length stored. It is 0 where the data is
  // dropped, and then the data bytes stay untouched.
  auto dataImage = [](uint32_t max, uint32_t n) {
    Image image(36 + (max < 223 ? max : 223));
    image.Header(0xA013, kNow).U32(32, n).Counting(36, n);
    return image;
  };
  // Data that fills the maximum exactly is kept. One byte above it the data is dropped whole, not
  // cut, and the result is still RC_OK: 10 bytes with a maximum of 9 report length 0.
  rows.push_back(
      {"10 bytes, maximum 16", TagAndDataOf(0xA013, 16), data(10), RC_OK, dataImage(16, 10)});
  rows.push_back(
      {"10 bytes, maximum 10", TagAndDataOf(0xA013, 10), data(10), RC_OK, dataImage(10, 10)});
  rows.push_back(
      {"10 bytes, maximum 9: dropped", TagAndDataOf(0xA013, 9), data(10), RC_OK, dataImage(9, 0)});
  rows.push_back(
      {"10 bytes, maximum 0: dropped", TagAndDataOf(0xA013, 0), data(10), RC_OK, dataImage(0, 0)});
  // The last of 223 data bytes lies at 12 + 222 = 234, past the position limit of 233. Reading
  // through ReadU8 would repeat byte 233 there and fail this row.
  rows.push_back({"223 bytes, maximum 0xFFFFFFFF: the last byte too",
                  TagAndDataOf(0xA013, 0xFFFFFFFF), data(223), RC_OK, dataImage(0xFFFFFFFF, 223)});
  // The cap of 223 applies even though the caller's maximum would allow 224.
  rows.push_back({"224 bytes, maximum 0xFFFFFFFF: dropped", TagAndDataOf(0xA013, 0xFFFFFFFF),
                  data(224), RC_OK, dataImage(0xFFFFFFFF, 0)});
  rows.push_back({"reply header only", TagAndDataOf(0xA013, 16), data(0), RC_OK, dataImage(16, 0)});
  // A part with BST id 0xA2 in place of 0xA0 gives a filled header and no data, without an error.
  rows.push_back({"part of another BST id", TagAndDataOf(0xA013, 16),
                  Stored(1, {Payload::Reply(0x13).Counting(10).WithId(0xA2)}), RC_OK,
                  dataImage(16, 0)});

  auto total = [](const Payload& p) { return Stored(1, {p}); };
  // The value is taken when the part has exactly four data bytes and BST id 0xA0. Otherwise both
  // the valid flag and the value are 0, and the result code stays RC_OK, so a caller has to look
  // at the flag.
  auto totalImage = [](uint32_t valid, uint32_t value) {
    return Image(40).Header(0xA015, kNow).U32(32, valid).U32(36, value);
  };
  rows.push_back({"total time, four bytes", DT_TOTAL_TIME,
                  total(Payload::Reply(0x15).U32(0x01020304)), RC_OK, totalImage(1, 0x01020304)});
  rows.push_back({"total time, three bytes", DT_TOTAL_TIME,
                  total(Payload::Reply(0x15).U8(1).U8(2).U8(3)), RC_OK, totalImage(0, 0)});
  rows.push_back({"total time, five bytes", DT_TOTAL_TIME, total(Payload::Reply(0x15).U32(7).U8(0)),
                  RC_OK, totalImage(0, 0)});
  rows.push_back({"total time of another BST id", DT_TOTAL_TIME,
                  total(Payload::Reply(0x15).U32(7).WithId(0xA2)), RC_OK, totalImage(0, 0)});

  // Unlike total time, this decoder takes its two bytes and accepts a longer part.
  rows.push_back({"operating mode; extra bytes ignored", DT_OPERATING_MODE,
                  Stored(1, {Payload::Reply(0x11).U16(0xBEEF).U8(9)}), RC_OK,
                  Image(36).Header(0xA011, kNow).U32(32, 0xBEEF)});
  CheckRows(rows);
}

// ---------------------------------------------------------------------------
// Hardware information and baud codes
// ---------------------------------------------------------------------------

TEST(DateAndTime, Conversions) {
  struct DateRow {
    uint16_t input;
    uint32_t serial, day, month, year;
  };
  // The serial is the input less one, with 0 and 1 both giving 0, which is 1 January 1900. The
  // conversion counts 1900 as a leap year: 60 is 29 February 1900, 366 is still 31 December, and
  // 1901 begins at 367.
  const DateRow dates[] = {
      {0, 0, 1, 1, 1900},          {1, 0, 1, 1, 1900},     {2, 1, 2, 1, 1900},
      {60, 59, 29, 2, 1900},       {61, 60, 1, 3, 1900},   {366, 365, 31, 12, 1900},
      {367, 366, 1, 1, 1901},      {426, 425, 1, 3, 1901}, {1462, 1461, 1, 1, 1904},
      {0xFFFF, 65534, 4, 6, 2079},
  };
  for (const DateRow& row : dates) {
    SCOPED_TRACE(row.input);
    const DateParts d = dec::DaySerialToDate(row.input);
    EXPECT_EQ(d.serial, row.serial);
    EXPECT_EQ(d.day, row.day);
    EXPECT_EQ(d.month, row.month);
    EXPECT_EQ(d.year, row.year);
  }

  struct TimeRow {
    bool raw;
    uint32_t input, hours, minutes, seconds;
  };
  // A raw time divides the day into 65536 steps and is rounded down: 0x8000 is half a day, one
  // step is about 1.3 seconds and gives 1, and 0xFFFF is 86398.7 seconds, or 23:59:58. Plain
  // seconds do not roll over into days, so 90061 gives 25 hours, 1 minute and 1 second.
  const TimeRow times[] = {
      {true, 0, 0, 0, 0},
      {true, 1, 0, 0, 1},
      {true, 0x8000, 12, 0, 0},
      {true, 0xFFFF, 23, 59, 58},
      {false, 0, 0, 0, 0},
      {false, 90061, 25, 1, 1},
      {false, 0xFFFFFFFF, 1193046, 28, 15},
  };
  for (const TimeRow& row : times) {
    SCOPED_TRACE(std::to_string(row.input) + (row.raw ? " raw" : " seconds"));
    const TimeParts t = row.raw ? dec::RawTimeToTime(static_cast<uint16_t>(row.input))
                                : dec::SecondsToTime(row.input);
    EXPECT_EQ(t.hours, row.hours);
    EXPECT_EQ(t.minutes, row.minutes);
    EXPECT_EQ(t.seconds, row.seconds);
  }
}

TEST(HardwareFamily, Table) {
  Payload full = Payload::Reply(0x10);
  // Stored order is a code, a date and a time, then the same three again, then a third code; the
  // seconds and two more 16-bit values follow on the next line.
  full.U16(0x1111).U16(61).U16(0x8000).U16(0x2222).U16(0xFFFF).U16(0xFFFF).U16(0x3333);
  full.U32(90061).U16(0x4444).U16(0x5555);
  Image fullImage(136);
  fullImage.Header(0xA010, kNow).U32(32, 0x1111);
  // One 16-bit date becomes four 32-bit fields: input 61 gives serial 60, day 1, month 3 and year
  // 1900. A time likewise becomes its raw value with hours, minutes and seconds.
  fullImage.U32(36, 60).U32(40, 1).U32(44, 3).U32(48, 1900);  // date1
  fullImage.U32(52, 0x8000).U32(56, 12).U32(60, 0).U32(64, 0);
  fullImage.U32(68, 0x2222);
  fullImage.U32(72, 65534).U32(76, 4).U32(80, 6).U32(84, 2079);  // date2
  fullImage.U32(88, 0xFFFF).U32(92, 23).U32(96, 59).U32(100, 58);
  fullImage.U32(104, 0x3333).U32(108, 90061);  // 112..115 are not written
  fullImage.U32(116, 25).U32(120, 1).U32(124, 1).U32(128, 0x4444).U32(132, 0x5555);

  // The fields missing from the short part read as 0. For the two dates this is not four zeros but
  // serial 0 on 1 January 1900; bytes 112 to 115 stay untouched here too.
  Image shortImage(136);
  shortImage.Header(0xA010, kNow).U32(32, 0x1111);
  shortImage.U32(36, 0).U32(40, 1).U32(44, 1).U32(48, 1900).Zero(52, 20);
  shortImage.U32(72, 0).U32(76, 1).U32(80, 1).U32(84, 1900).Zero(88, 24);
  shortImage.Zero(116, 20);

  // The reply holds the codes in pairs, A1 B1, A2 B2 and so on. The record splits them into two
  // columns of 16 bytes, at 36 and at 52.
  Payload pairs = Payload::Reply(0x16).U8(3);
  pairs.U8(0xA1).U8(0xB1).U8(0xA2).U8(0xB2).U8(0xA3).U8(0xB3);
  Image pairsImage(68);
  pairsImage.Header(0xA016, kNow).U32(32, 3);
  pairsImage.U8(36, 0xA1).U8(37, 0xA2).U8(38, 0xA3).U8(52, 0xB1).U8(53, 0xB2).U8(54, 0xB3);

  Image limitImage(68);
  limitImage.Header(0xA012, kNow).U32(32, 16);
  // Counting starts at 1, so pair k holds 2k + 1 and 2k + 2. The count field shows the limited
  // value 16, and pairs 16 to 19 of the reply are ignored.
  for (uint32_t k = 0; k < 16; ++k) limitImage.U8(36 + k, 2 * k + 1).U8(52 + k, 2 * k + 2);

  CheckRows({
      {"every field", DT_HARDWARE_INFO, Stored(1, {full}), RC_OK, fullImage},
      {"only code1 stored: zero values convert", DT_HARDWARE_INFO,
       Stored(1, {Payload::Reply(0x10).U16(0x1111)}), RC_OK, shortImage},
      {"three pairs; later elements not written", BaudCodesOf(0xA016), Stored(1, {pairs}), RC_OK,
       pairsImage},
      {"count 20 limited to 16", BaudCodesOf(0xA012),
       Stored(1, {Payload::Reply(0x12).U8(20).Counting(40)}), RC_OK, limitImage},
  });
}

// ---------------------------------------------------------------------------
// Product information, CAN configuration, CAN information
// ---------------------------------------------------------------------------

TEST(ProductAndCanFamily, Table) {
  // 26 + 6 = 32 characters fill the stored field without padding, so the closing zero must come
  // from the decoder.
  const std::string exact32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  // The two arguments make one part too long or too short. Part 3 is the slot index; its part
  // number in the header is 4.
  auto product = [&](int extraInPart3, bool shortPart0) {
    Payload p0 = Payload::Reply(0x41, 1).U16(0x0834).U16(0x1234).U8(2);
    if (!shortPart0) p0.U8(3);
    Payload p3 = Payload::Reply(0x41, 4).Text(exact32, 32);
    p3.Fill(extraInPart3, 0x20);
    // The last text has an 0xFF in its middle. Its literal is split behind that byte because the
    // hex escape would otherwise take in the digits 42.
    return Stored(5, {p0, Payload::Reply(0x41, 2).Text("Gateway", 32),
                      Payload::Reply(0x41, 3).Text("1.2.3", 32), p3,
                      Payload::Reply(0x41, 5).Text(std::string("SN\xFF"
                                                               "42"),
                                                   32)});
  };
  // Each 0xFF becomes a zero byte, and copying goes on behind it: "SN", a zero, then "42". A
  // reader that stops at the first zero sees just "SN".
  auto productImage = [&](bool shortPart0) {
    Image image(170);
    // If part 0 lacks its last byte, offset 37 is written as 0 and the mismatch is reported, with
    // the four texts still filled in.
    image.Header(0xA041, kNow).U16(32, 0x0834).U16(34, 0x1234).U8(36, 2).U8(37, shortPart0 ? 0 : 3);
    image.Text(38, "Gateway").Zero(45, 26);
    image.Text(71, "1.2.3").Zero(76, 28);
    image.Text(104, exact32).Zero(136, 1);
    image.Text(137, "SN").Zero(139, 1).Text(140, "42").Zero(142, 28);
    return image;
  };

  Payload can = Payload::Reply(0x42).U8(0x11).Counting(8, 0x21).U8(0x31).U8(0x32).U8(0x33);
  Payload canLong = can;
  // One surplus byte is enough for a mismatch, although the record comes out the same as for the
  // exact length.
  canLong.U8(0);
  Image canImage(44);
  canImage.Header(0xA042, kNow).U8(32, 0x11).Counting(33, 8, 0x21);
  canImage.U8(41, 0x31).U8(42, 0x32).U8(43, 0x33);

  // The length byte counts itself, the byte behind it and the text, so 2 is an empty text and 72
  // gives 70 characters. 1 and 73 lie just outside the accepted range.
  auto info = [](uint32_t code, uint32_t length, size_t textBytes) {
    return Stored(
        1,
        {Payload::Reply(static_cast<uint8_t>(code)).U8(length).U8(0x7E).Counting(textBytes, 0x30)});
  };
  // textLength and copied differ when the part holds less text than it announces: length 12
  // announces 10 characters, 4 are stored, and the remaining six are zeros.
  auto infoImage = [](uint32_t id, uint32_t textLength, size_t copied) {
    Image image(106);
    // The 72 text bytes are cleared before the copied characters are laid over them, so this order
    // matters.
    image.Header(id, kNow).U8(32, 0x7E).U8(33, textLength).Zero(34, 72).Counting(34, copied, 0x30);
    return image;
  };

  CheckRows({
      {"five parts, texts padded with 0xFF", kProductInfo, product(0, false), RC_OK,
       productImage(false)},
      {"part 3 one byte long: filled, then mismatch", kProductInfo, product(1, false),
       RC_RESPONSE_LENGTH_MISMATCH, productImage(false)},
      {"part 0 one byte short", kProductInfo, product(0, true), RC_RESPONSE_LENGTH_MISMATCH,
       productImage(true)},
      {"CAN configuration", DT_CAN_CONFIG, Stored(1, {can}), RC_OK, canImage},
      {"CAN configuration one byte long", DT_CAN_CONFIG, Stored(1, {canLong}),
       RC_RESPONSE_LENGTH_MISMATCH, canImage},
      {"length 2: empty text", CanInfoOf(0xA043), info(0x43, 2, 0), RC_OK, infoImage(0xA043, 0, 0)},
      {"length 72: 70 characters", CanInfoOf(0xA044), info(0x44, 72, 70), RC_OK,
       infoImage(0xA044, 70, 70)},
      {"length 73", CanInfoOf(0xA045), info(0x45, 73, 71), RC_FIELD_LENGTH_INVALID,
       infoImage(0xA045, 0, 0)},
      {"length 1", CanInfoOf(0xA043), info(0x43, 1, 0), RC_FIELD_LENGTH_INVALID,
       infoImage(0xA043, 0, 0)},
      {"length 12 with 4 text bytes stored", CanInfoOf(0xA043), info(0x43, 12, 4), RC_OK,
       infoImage(0xA043, 10, 4)},
  });
}

// ---------------------------------------------------------------------------
// Single PGNs, PGN lists, parameters, start-up status
// ---------------------------------------------------------------------------

// A list part: its count byte, then `n` values of `width` bytes.
Payload ListPart(uint8_t code, uint8_t part, uint32_t countByte, uint32_t n, uint32_t base,
                 int width = 4) {
  // The count byte is separate from the number of values appended, which lets a row state a count
  // that does not fit the part.
  Payload p = Payload::Reply(code, part).U8(countByte);
  for (uint32_t k = 0; k < n; ++k) width == 4 ? p.U32(base + k) : p.U8(base + k);
  return p;
}

TEST(PgnFamily, Table) {
  Image rxPgnImage(44);
  // The stored flag byte 0x80 comes out as 1 in a 32-bit field.
  rxPgnImage.Header(0xA046, kNow).U32(32, 127250).U32(36, 1).U32(40, 0xCAFEF00D);
  Image rxShortImage(44);
  // The last value has just three bytes, 01 02 03. The missing top byte reads as 0, giving
  // 0x030201, and the mismatch is reported after the record is filled.
  rxShortImage.Header(0xA046, kNow).U32(32, 127250).U32(36, 0).U32(40, 0x030201);

  // 4 + 1 + 4 + 4 + 1 = 14 data bytes. The two single bytes widen to 32 bits, so the record ends
  // at 32 + 5 * 4 = 52.
  Payload tx = Payload::Reply(0x47).U32(129025).U8(1).U32(100).U32(200).U8(0xFE);
  Payload txLong = tx;
  txLong.U8(0);
  Image txImage(52);
  txImage.Header(0xA047, kNow).U32(32, 129025).U32(36, 1).U32(40, 100).U32(44, 200);
  txImage.U32(48, 0xFE);

  Payload params = Payload::Reply(0x4D);
  for (uint32_t i = 1; i <= 6; ++i) params.U16(0x1000 + i);
  params.U8(0x77);
  Image paramsImage(45);
  paramsImage.Header(0xA04D, kNow);
  // The values were stored as 0x1000 + i with i from 1, hence 0x1001 + i with i from 0.
  for (uint32_t i = 0; i < 6; ++i) paramsImage.U16(32 + 2 * i, 0x1001 + i);
  paramsImage.U8(44, 0x77);

  Image statusImage(40);
  statusImage.Header(0xA0F0, kNow).U16(32, 0xA55A).U32(36, 0x99);  // 34..35 not written

  // Receive lists write 476 bytes: header, count, pgns, values1.
  auto rxList = [](uint32_t n, uint32_t part1Count, uint32_t part1Values) {
    return Stored(
        2, {ListPart(0x48, 1, n, n, 60000), ListPart(0x48, 2, part1Count, part1Values, 500)});
  };
  // Part 0 alone decides the length of both columns. With n = 3 and one stored value, the second
  // column is 500, 0, 0; slots from n on stay untouched.
  auto rxImage = [](uint32_t n, uint32_t values1) {
    Image image(476);
    image.Header(0xA048, kNow).U32(32, n);
    for (uint32_t k = 0; k < n; ++k) image.U32(36 + 4 * k, 60000 + k);
    for (uint32_t k = 0; k < n; ++k) image.U32(256 + 4 * k, k < values1 ? 500 + k : 0);
    return image;
  };
  Image rx55(476);
  // A count of 55 is above the 54 that are accepted. The count is written as 0 and neither column
  // is filled.
  rx55.Header(0xA048, kNow).U32(32, 0);
  Stored onePart = rxList(2, 2, 2);
  // The list has one part to read, so the second column repeats the PGNs 60000 and 60001. Part 1
  // is still in the vector but must not be used.
  onePart.replyParts = 1;  // group 1 then comes from part 0
  Image onePartImage = rxImage(2, 0);
  onePartImage.U32(256, 60000).U32(260, 60001);

  // The fourth part holds one byte per value where the others hold four; in the record this column
  // is widened to 32 bits as well.
  Stored txList(4, {ListPart(0x49, 1, 3, 3, 0x10000), ListPart(0x49, 2, 3, 3, 0x20000),
                    ListPart(0x49, 3, 3, 3, 0x30000), ListPart(0x49, 4, 3, 3, 0xF0, 1)});
  Image txListImage(916);
  txListImage.Header(0xA049, kNow).U32(32, 3);
  for (uint32_t k = 0; k < 3; ++k) {
    txListImage.U32(36 + 4 * k, 0x10000 + k).U32(256 + 4 * k, 0x20000 + k);
    txListImage.U32(476 + 4 * k, 0x30000 + k).U32(696 + 4 * k, 0xF0 + k);
  }
  Stored txLongBytes = txList;
  // Lengthens a copy of the list by one byte in the last part. The mismatch is found there, after
  // the four columns have been filled.
  txLongBytes.parts[3].length += 1;

  CheckRows({
      {"receive PGN", DT_ENABLE_RX_PGN,
       Stored(1, {Payload::Reply(0x46).U32(127250).U8(0x80).U32(0xCAFEF00D)}), RC_OK, rxPgnImage},
      {"receive PGN one byte short", DT_ENABLE_RX_PGN,
       Stored(1, {Payload::Reply(0x46).U32(127250).U8(0).U8(1).U8(2).U8(3)}),
       RC_RESPONSE_LENGTH_MISMATCH, rxShortImage},
      {"transmit PGN", DT_ENABLE_TX_PGN, Stored(1, {tx}), RC_OK, txImage},
      {"transmit PGN one byte long", DT_ENABLE_TX_PGN, Stored(1, {txLong}),
       RC_RESPONSE_LENGTH_MISMATCH, txImage},
      {"parameters", kParams, Stored(1, {params}), RC_OK, paramsImage},
      {"start-up status", DT_STARTUP_STATUS, Stored(1, {Payload::Reply(0xF0).U16(0xA55A).U8(0x99)}),
       RC_OK, statusImage},
      {"receive list of 2", DT_RX_PGN_ENABLE_LIST, rxList(2, 2, 2), RC_OK, rxImage(2, 2)},
      {"receive list of 54", DT_RX_PGN_ENABLE_LIST, rxList(54, 54, 54), RC_OK, rxImage(54, 54)},
      {"receive list of 55", DT_RX_PGN_ENABLE_LIST, rxList(55, 55, 55), RC_RESPONSE_LENGTH_MISMATCH,
       rx55},
      {"part 1's own count byte is skipped", DT_RX_PGN_ENABLE_LIST, rxList(2, 99, 2), RC_OK,
       rxImage(2, 2)},
      {"part 1 short", DT_RX_PGN_ENABLE_LIST, rxList(3, 3, 1), RC_RESPONSE_LENGTH_MISMATCH,
       rxImage(3, 1)},
      {"one part: group 1 from part 0", DT_RX_PGN_ENABLE_LIST, onePart, RC_OK, onePartImage},
      {"transmit list of 3 in four parts", DT_TX_PGN_ENABLE_LIST, txList, RC_OK, txListImage},
      {"transmit list with its byte column one byte long", DT_TX_PGN_ENABLE_LIST, txLongBytes,
       RC_RESPONSE_LENGTH_MISMATCH, txListImage},
  });
}

// ---------------------------------------------------------------------------
// System status and the profiler
// ---------------------------------------------------------------------------

using Triple = std::array<uint32_t, 3>;

// A profiler reply of `values` triples.
Stored ProfilerReply(const std::vector<Triple>& values, uint32_t elapsedMs) {
  // The count byte is written from the number of triples, so the two agree in each row. The part
  // gets BST id 0xA2 because the data type is 0xA220.
  Payload p = Payload::Reply(0x20).U8(static_cast<uint32_t>(values.size()));
  for (const auto& v : values) p.U32(v[0]).U32(v[1]).U32(v[2]);
  Stored s(1, {p.WithId(0xA2)});
  s.Elapsed(elapsedMs);
  return s;
}

TEST(StatusFamily, Table) {
  Image twoAndOne(168);
  // First-group entries take 6 bytes and second-group entries 4. Room for 16 and 8 of them puts
  // the second count at 36 + 96 = 132 and the end of the record at 136 + 32 = 168.
  twoAndOne.Header(0xA0F2, kNow).U32(32, 2).Counting(36, 12, 0x10);
  twoAndOne.U32(132, 1).Counting(136, 4, 0x40);
  Image full(168);
  full.Header(0xA0F2, kNow).U32(32, 16).Counting(36, 96).U32(132, 8).Counting(136, 32, 0x80);
  Image first17(168);
  // A first count above 16 sets both counts to 0 and copies no entries.
  first17.Header(0xA0F2, kNow).U32(32, 0).U32(132, 0);
  Image second9(168);
  // The first entry had been copied when the second count proved too large. Its six bytes stay,
  // but both counts become 0, so the counts are what tells a caller that nothing is valid.
  second9.Header(0xA0F2, kNow).U32(32, 0).Counting(36, 6, 0x10).U32(132, 0);

  const float inf = std::numeric_limits<float>::infinity();
  auto profiler = [](uint32_t elapsed, uint32_t count) {
    Image image(228);
    image.Header(0xA220, kNow, elapsed).U32(32, count);
    return image;
  };
  auto entry = [](Image& image, int k, std::array<uint32_t, 3> v, float window, float load,
                  float average) {
    // An entry is 24 bytes, three stored values and three computed floats, and the first one
    // begins behind the count at 36.
    const size_t at = 36 + 24 * k;
    image.U32(at, v[0]).U32(at + 4, v[1]).U32(at + 8, v[2]);
    image.F32(at + 12, window).F32(at + 16, load).F32(at + 20, average);
  };
  Image two = profiler(2, 2);
  // The window is the elapsed time times 1000: 2 ms gives 2000. The load is 100 * 500 / 2000 = 25,
  // and the average is 500 / 4 = 125.
  entry(two, 0, {1, 500, 4}, 2000, 25, 125);
  entry(two, 1, {2, 1000, 0}, 2000, 50, 0);  // value3 0 gives average 0
  Image zeroWindow = profiler(0, 1);
  // A window of 0 is not caught as a special case in the result: the load becomes infinite, while
  // the average, 10 / 4, does not depend on the window.
  entry(zeroWindow, 0, {7, 10, 4}, 0, inf, 2.5f);
  // 4294968 * 1000 is 4294968000, which is 704 above 2 to the power 32. The load is then 100 * 352
  // / 704 = 50.
  Image wrapped = profiler(4294968, 1);  // 4294968000 wraps to 704
  entry(wrapped, 0, {0, 352, 1}, 704, 50, 352);
  auto series = [](uint32_t n) {
    std::vector<Triple> values;
    for (uint32_t k = 0; k < n; ++k) values.push_back({k, 100 * k, 2});
    return values;
  };
  Image eight = profiler(1, 8);
  // With a window of 1000 and a second value of 100k, the load is 10k and the average 100k / 2 =
  // 50k.
  for (uint32_t k = 0; k < 8; ++k) entry(eight, k, {k, 100 * k, 2}, 1000, 10.0f * k, 50.0f * k);
  // Nine triples would fit in the reply, but the record has room for eight. The count is 0 and no
  // entry is written, not even the first eight.
  Image nine = profiler(1, 0);

  CheckRows({
      {"2 first-group and 1 second-group entries", DT_SYSTEM_STATUS,
       Stored(1, {Payload::Reply(0xF2).U8(2).Counting(12, 0x10).U8(1).Counting(4, 0x40)}), RC_OK,
       twoAndOne},
      {"16 and 8 entries", DT_SYSTEM_STATUS,
       Stored(1, {Payload::Reply(0xF2).U8(16).Counting(96).U8(8).Counting(32, 0x80)}), RC_OK, full},
      {"17 first-group entries", DT_SYSTEM_STATUS,
       Stored(1, {Payload::Reply(0xF2).U8(17).Counting(102)}), RC_RESPONSE_LENGTH_MISMATCH,
       first17},
      {"second count 9: first entries stay", DT_SYSTEM_STATUS,
       Stored(1, {Payload::Reply(0xF2).U8(1).Counting(6, 0x10).U8(9).Counting(36)}),
       RC_RESPONSE_LENGTH_MISMATCH, second9},
      {"two entries over 2 ms", kProfiler, ProfilerReply({{1, 500, 4}, {2, 1000, 0}}, 2), RC_OK,
       two},
      {"elapsed 0: infinite load", kProfiler, ProfilerReply({{7, 10, 4}}, 0), RC_OK, zeroWindow},
      {"the window is a 32-bit product", kProfiler, ProfilerReply({{0, 352, 1}}, 4294968), RC_OK,
       wrapped},
      {"eight entries", kProfiler, ProfilerReply(series(8), 1), RC_OK, eight},
      {"nine entries", kProfiler, ProfilerReply(series(9), 1), RC_RESPONSE_LENGTH_MISMATCH, nine},
  });
}

}  // namespace
}  // namespace corvane::decoder_test
