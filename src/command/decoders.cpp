/*
 * Turns stored gateway replies into the records handed to callers. Apart from Tag, which fills
 * only a header, the decoders run through Decode: it fills the common header, then calls a body
 * that reads the fields in the order they lie in the reply, so reordering the reads changes their
 * meaning. The bodies need no test per read, because ReplyReader gives 0 past the end of a part.
 * Where the length matters, the reader's final position is compared with the part's length, and
 * the record stays filled even when that comparison fails.
 */
#include "command/decoders.h"

#include <cstring>

#include "command/data_type_table.h"

namespace corvane::decoders {
namespace {

// Fills the header of every record and leaves the reader at byte 12 of part
// 0. RC_NO_RESPONSE (nothing written) when there is no entry or it holds no
// gateway reply.
ResultCode FillHeader(const StoredReply* reply, uint32_t dataTypeId, uint32_t now,
                      ReplyHeader& header, ReplyReader& reader) {
  if (reply == nullptr || reply->format != FORMAT_REPLY) return RC_NO_RESPONSE;
  header.elapsedMs = reply->elapsedMs;
  header.decodeTime = now;
  // A new reader has no part selected and would read zeros, so the part is chosen before the first
  // read.
  reader.SelectPart(0);
  reader.SetPosition(2);
  header.replyByte2 = reader.ReadU8();
  // Skips payload byte 3. The two words then take the position from 4 to 12, where the data
  // starts.
  reader.SetPosition(4);
  header.replyWord4 = reader.ReadU32();
  header.replyWord8 = reader.ReadU32();
  header.dataTypeId = dataTypeId;
  header.origin = reply->origin;
  header.source = reply->source;
  reader.SelectPart(0);
  return RC_OK;
}

// Records whether every part read ended exactly where its fields end. A
// mismatch does not stop the decode: the record is filled whole first.
class LengthCheck {
 public:
  explicit LengthCheck(const ReplyReader& reader) : reader_(reader) {}
  // Tests the part selected at this moment, so it must be called before the next SelectPart. One
  // failure is kept; later matches do not clear it.
  void PartEnds() { ok_ = ok_ && reader_.AtEnd(); }
  ResultCode Result() const { return ok_ ? RC_OK : RC_RESPONSE_LENGTH_MISMATCH; }

 private:
  const ReplyReader& reader_;
  bool ok_ = true;
};

// The decoders with no further argument share this frame: header fill, then
// the body with the reader standing at byte 12 of part 0.
template <class Record, class Body>
ResultCode Decode(const StoredReply* reply, uint32_t dataTypeId, uint32_t now, Record* out,
                  Body&& body) {
  // Tested here as well as in FillHeader because the reader is bound to *reply on the next line.
  if (reply == nullptr) return RC_NO_RESPONSE;
  ReplyReader reader(*reply);
  const ResultCode rc = FillHeader(reply, dataTypeId, now, out->header, reader);
  if (rc != RC_OK) return rc;
  return body(reader, *out);
}

// The single-part decoders with a length test: the body reads the fields in
// record order, then the part must end where they end.
template <class Record, class Body>
ResultCode DecodeChecked(const StoredReply* reply, uint32_t dataTypeId, uint32_t now, Record* out,
                         Body&& body) {
  return Decode(reply, dataTypeId, now, out, [&](ReplyReader& r, Record& rec) {
    body(r, rec);
    // Both directions count as a mismatch: a short part leaves the position beyond its length, a
    // long one leaves it before the end. RxPgn reads 9 bytes from 12, so its part must be exactly
    // 21 bytes long.
    return r.AtEnd() ? RC_OK : RC_RESPONSE_LENGTH_MISMATCH;
  });
}

}  // namespace

// Day 1 is 1 January 1900, and 0 is taken as the same day. Serial 36526 gives v = 36525 = 25 *
// 1461 with remainder 0, so 1 January 2000. The largest input, 65535, gives 4 June 2079.
DateParts DaySerialToDate(uint16_t daySerial) {
  uint32_t v = daySerial;
  if (v != 0) --v;
  DateParts date{};
  // Keeps the zero-based day number, one less than a non-zero input.
  date.serial = v;
  uint32_t r = v % 1461;  // day within a four-year cycle, which begins with a leap year
  uint32_t y = 0;
  // The first year of a cycle has 366 days, the others 365. The fourth needs no test, as at most
  // 364 days remain by then.
  if (r >= 366) {
    r -= 366;
    y = 1;
    if (r >= 365) {
      r -= 365;
      y = 2;
      if (r >= 365) {
        r -= 365;
        y = 3;
      }
    }
  }
  date.year = 1900 + 4 * (v / 1461) + y;
  // Only eleven lengths: if the loop runs out, month has reached 12 and the days left belong to
  // December.
  static constexpr uint32_t kMonthDays[11] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30};
  uint32_t day = r + 1;
  uint32_t month = 1;
  for (uint32_t length : kMonthDays) {
    // Year 0 of the cycle is the leap year. For serial 61, day starts at 61; taking off 31 and 29
    // leaves 1 March.
    if (month == 2 && y == 0) length = 29;
    if (day <= length) break;
    day -= length;
    ++month;
  }
  date.day = day;
  date.month = month;
  return date;
}

// Hours are not wrapped at 24, so longer spans stay readable: 90061 seconds gives 25 h, 1 min, 1
// s.
TimeParts SecondsToTime(uint32_t seconds) {
  return TimeParts{seconds / 3600, (seconds / 60) % 60, seconds % 60};
}

// 32768 gives 43200 seconds, or 12:00:00. The largest product, 65535 * 675, fits in 32 bits and
// gives 23:59:58, so the result stays within one day.
TimeParts RawTimeToTime(uint16_t raw) {
  // 65536 steps make one day: 86400 / 65536 = 675 / 512 seconds per step.
  return SecondsToTime(static_cast<uint32_t>(raw) * 675 / 512);
}

ResultCode Tag(const StoredReply* reply, uint32_t dataTypeId, uint32_t now, ReplyHeader* out) {
  if (reply == nullptr) return RC_NO_RESPONSE;
  ReplyReader reader(*reply);
  return FillHeader(reply, dataTypeId, now, *out, reader);
}

ResultCode TagAndData(const StoredReply* reply, uint32_t dataTypeId, uint32_t maxDataLength,
                      uint32_t now, TagAndDataRecord* out) {
  return Decode(reply, dataTypeId, now, out, [&](ReplyReader& r, TagAndDataRecord& rec) {
    const BstMessage* part = r.Part();
    uint32_t n = 0;
    // The length is compared before the subtraction, which is unsigned and would wrap for a part
    // shorter than its data offset. A 20-byte part with offset 12 gives 8 data bytes.
    if (part != nullptr && part->id == reply->replyBstId && part->length > reply->dataOffset) {
      n = part->length - reply->dataOffset;
    }
    // Over-long data is dropped, not truncated.
    if (n > maxDataLength || n > TAG_DATA_MAX_LENGTH) n = 0;
    // Dropped data still returns RC_OK with the header filled, so a caller sees it only as a
    // dataLength of 0.
    rec.dataLength = n;
    // Copied straight from the part rather than through the reader, whose
    // position cap would repeat byte 233 in place of byte 234 of a 235-byte
    // part (the receive path stores at most 234 bytes; a 223-byte block
    // still comes out exactly as stored).
    r.CopyBytes(kReplyDataStart, rec.data, n);
    return RC_OK;
  });
}

ResultCode HardwareInfo(const StoredReply* reply, uint32_t now, HardwareInfoRecord* out) {
  return Decode(reply, DT_HARDWARE_INFO, now, out, [](ReplyReader& r, HardwareInfoRecord& rec) {
    // All raw values are read first, in reply order, and converted afterwards. There is no length
    // test: missing bytes read as 0, and a day serial of 0 comes out as 1 January 1900.
    rec.code1 = r.ReadU16();
    const uint16_t daySerial1 = r.ReadU16();
    rec.time1Raw = r.ReadU16();
    rec.code2 = r.ReadU16();
    const uint16_t daySerial2 = r.ReadU16();
    rec.time2Raw = r.ReadU16();
    rec.code3 = r.ReadU16();
    rec.secondsCount = r.ReadU32();
    rec.code4 = r.ReadU16();
    rec.code5 = r.ReadU16();
    rec.date1 = DaySerialToDate(daySerial1);
    rec.date2 = DaySerialToDate(daySerial2);
    rec.time1 = RawTimeToTime(static_cast<uint16_t>(rec.time1Raw));
    rec.time2 = RawTimeToTime(static_cast<uint16_t>(rec.time2Raw));
    rec.secondsSplit = SecondsToTime(rec.secondsCount);
    return RC_OK;
  });
}

ResultCode OperatingMode(const StoredReply* reply, uint32_t now, OperatingModeRecord* out) {
  return Decode(reply, DT_OPERATING_MODE, now, out, [](ReplyReader& r, OperatingModeRecord& rec) {
    rec.mode = r.ReadU16();
    return RC_OK;
  });
}

ResultCode BaudCodes(const StoredReply* reply, uint32_t dataTypeId, uint32_t now,
                     BaudCodesRecord* out) {
  return Decode(reply, dataTypeId, now, out, [](ReplyReader& r, BaudCodesRecord& rec) {
    const uint32_t count = r.ReadU8();
    // The cap keeps the writes to 16 pairs; with a count of 20 the last four pairs are left unread
    // and the result is still RC_OK.
    rec.count = count < 16 ? count : 16;
    for (uint32_t k = 0; k < rec.count; ++k) {
      // The codes alternate, one A and one B for each entry. Slots from count on are not written.
      rec.codesA[k] = r.ReadU8();
      rec.codesB[k] = r.ReadU8();
    }
    return RC_OK;
  });
}

ResultCode TotalTime(const StoredReply* reply, uint32_t now, TotalTimeRecord* out) {
  return Decode(reply, DT_TOTAL_TIME, now, out, [&](ReplyReader& r, TotalTimeRecord& rec) {
    const BstMessage* part = r.Part();
    // Only a part of exactly 16 bytes is accepted. Otherwise the result is still RC_OK with a
    // total of 0, so callers have to look at `valid`.
    const bool valid =
        part != nullptr && part->id == reply->replyBstId && part->length == kReplyDataStart + 4;
    rec.valid = valid ? 1 : 0;
    rec.totalTime = valid ? r.ReadU32() : 0;
    return RC_OK;
  });
}

ResultCode ProductInfo(const StoredReply* reply, uint32_t now, ProductInfoRecord* out) {
  return Decode(reply, DT_PRODUCT_INFO_N2K, now, out, [](ReplyReader& r, ProductInfoRecord& rec) {
    LengthCheck check(r);
    rec.n2kVersion = r.ReadU16();
    rec.productCode = r.ReadU16();
    rec.certificationLevel = r.ReadU8();
    rec.loadEquivalency = r.ReadU8();
    // Checks part 0, which must be 18 bytes long, before the loop selects another part.
    check.PartEnds();
    char* const texts[4] = {rec.modelId, rec.softwareVersion, rec.modelVersion, rec.serialCode};
    for (uint32_t k = 0; k < 4; ++k) {
      // Parts 1 to 4 carry one text each and must be 44 bytes long. A part that never arrived has
      // length 0, so its text comes out empty and the result is a mismatch.
      r.SelectPart(k + 1);
      r.ReadText32(texts[k]);
      check.PartEnds();
    }
    return check.Result();
  });
}

ResultCode CanConfig(const StoredReply* reply, uint32_t now, CanConfigRecord* out) {
  return DecodeChecked(reply, DT_CAN_CONFIG, now, out, [](ReplyReader& r, CanConfigRecord& rec) {
    rec.canByte1 = r.ReadU8();
    r.ReadBytes(rec.canBlock, sizeof(rec.canBlock));
    rec.canByte2 = r.ReadU8();
    rec.canByte3 = r.ReadU8();
    rec.canByte4 = r.ReadU8();
  });
}

ResultCode CanInfo(const StoredReply* reply, uint32_t dataTypeId, uint32_t now,
                   CanInfoRecord* out) {
  return Decode(reply, dataTypeId, now, out, [](ReplyReader& r, CanInfoRecord& rec) {
    // Cleared first, so a refused length leaves an empty text and an accepted one is followed by
    // zeros.
    std::memset(rec.text, 0, sizeof(rec.text));
    // The length byte counts itself and the control byte.
    const uint32_t length = r.ReadU8();
    rec.control = r.ReadU8();
    // Unsigned on purpose of the test below: a length byte of 0 or 1 wraps to a huge value and is
    // refused along with texts that are too long.
    const uint32_t textLength = length - 2;
    if (textLength > sizeof(rec.text) - 2) {
      rec.textLength = 0;
      return RC_FIELD_LENGTH_INVALID;
    }
    rec.textLength = static_cast<uint8_t>(textLength);
    r.ReadBytes(reinterpret_cast<uint8_t*>(rec.text), textLength);
    return RC_OK;
  });
}

ResultCode RxPgn(const StoredReply* reply, uint32_t now, RxPgnRecord* out) {
  return DecodeChecked(reply, DT_ENABLE_RX_PGN, now, out, [](ReplyReader& r, RxPgnRecord& rec) {
    rec.pgn = r.ReadU32();
    // Any non-zero byte becomes 1.
    rec.enabled = r.ReadU8() != 0 ? 1 : 0;
    rec.value1 = r.ReadU32();
  });
}

ResultCode TxPgn(const StoredReply* reply, uint32_t now, TxPgnRecord* out) {
  return DecodeChecked(reply, DT_ENABLE_TX_PGN, now, out, [](ReplyReader& r, TxPgnRecord& rec) {
    rec.pgn = r.ReadU32();
    rec.enabled = r.ReadU8() != 0 ? 1 : 0;
    rec.value1 = r.ReadU32();
    rec.value2 = r.ReadU32();
    rec.value3 = r.ReadU8();
  });
}

namespace {

// Both lists: part 0 gives the count and the pgns, every further column comes
// from its own part, whose own count byte (byte 12) is skipped.
ResultCode PgnList(const StoredReply* reply, uint32_t dataTypeId, bool transmitList, uint32_t now,
                   PgnListRecord* out) {
  // Set before Decode, so the list is empty even when there is no reply and nothing else is
  // written.
  out->count = 0;
  return Decode(reply, dataTypeId, now, out, [&](ReplyReader& r, PgnListRecord& rec) {
    const uint32_t n = r.ReadU8();
    // Refused before any column is read, which bounds the writes below; count is still 0 then.
    if (n >= PGN_LIST_SLOTS) return RC_RESPONSE_LENGTH_MISMATCH;
    rec.count = n;
    LengthCheck check(r);
    // Part 0 is not selected again, because the reader already stands at byte 13, just after the
    // count. With n = 3 a column of words must end at byte 25 and a column of bytes at 16.
    auto column = [&](uint32_t part, uint32_t* values, bool bytes) {
      if (part > 0) {
        r.SelectPart(part);
        r.SetPosition(kReplyDataStart + 1);
      }
      for (uint32_t k = 0; k < n; ++k) values[k] = bytes ? r.ReadU8() : r.ReadU32();
      check.PartEnds();
    };
    column(0, rec.pgns, false);
    column(1, rec.values1, false);
    // A receive list record ends after values1, so values2 and values3 must not be written for it.
    if (transmitList) {
      column(2, rec.values2, false);
      column(3, rec.values3, true);
    }
    return check.Result();
  });
}

}  // namespace

ResultCode RxPgnList(const StoredReply* reply, uint32_t now, PgnListRecord* out) {
  return PgnList(reply, DT_RX_PGN_ENABLE_LIST, false, now, out);
}

ResultCode TxPgnList(const StoredReply* reply, uint32_t now, PgnListRecord* out) {
  return PgnList(reply, DT_TX_PGN_ENABLE_LIST, true, now, out);
}

ResultCode Params(const StoredReply* reply, uint32_t now, ParamsRecord* out) {
  // Six words and one byte make 13 bytes of data, so the part must be 25 bytes long.
  return DecodeChecked(reply, DT_PARAMS_PGN_ENABLE_LISTS, now, out,
                       [](ReplyReader& r, ParamsRecord& rec) {
                         rec.param1 = r.ReadU16();
                         rec.param2 = r.ReadU16();
                         rec.param3 = r.ReadU16();
                         rec.param4 = r.ReadU16();
                         rec.param5 = r.ReadU16();
                         rec.param6 = r.ReadU16();
                         rec.param7 = r.ReadU8();
                       });
}

ResultCode StartupStatus(const StoredReply* reply, uint32_t now, StartupStatusRecord* out) {
  return DecodeChecked(reply, DT_STARTUP_STATUS, now, out,
                       [](ReplyReader& r, StartupStatusRecord& rec) {
                         rec.status = r.ReadU16();
                         rec.statusByte = r.ReadU8();
                       });
}

ResultCode SystemStatus(const StoredReply* reply, uint32_t now, SystemStatusRecord* out) {
  return Decode(reply, DT_SYSTEM_STATUS, now, out, [](ReplyReader& r, SystemStatusRecord& rec) {
    // Clears both counts, so a caller is not left with half a status; entries already copied stay
    // in the record.
    auto fail = [&] {
      rec.count1 = 0;
      rec.count2 = 0;
      return RC_RESPONSE_LENGTH_MISMATCH;
    };
    rec.count1 = r.ReadU8();
    if (rec.count1 > 16) return fail();
    for (uint32_t k = 0; k < rec.count1; ++k) r.ReadBytes(rec.entries1[k], 6);
    // The second count follows directly after the last 6-byte entry: with count1 = 2 it is at byte
    // 25.
    rec.count2 = r.ReadU8();
    if (rec.count2 > 8) return fail();
    for (uint32_t k = 0; k < rec.count2; ++k) r.ReadBytes(rec.entries2[k], 4);
    return RC_OK;
  });
}

ResultCode Profiler(const StoredReply* reply, uint32_t now, ProfilerRecord* out) {
  return Decode(reply, DT_DEBUG_PROFILE_CTRL, now, out, [&](ReplyReader& r, ProfilerRecord& rec) {
    const uint32_t n = r.ReadU8();
    rec.count = n;
    // Tested before the loop, which would otherwise write past the eight entries.
    if (n > 8) {
      rec.count = 0;
      return RC_RESPONSE_LENGTH_MISMATCH;
    }
    // The measuring window: elapsed milliseconds in microseconds, as a 32-bit
    // product. A window of 0 gives an infinite or NaN load, not an error.
    const uint32_t windowUs = reply->elapsedMs * 1000u;
    for (uint32_t k = 0; k < n; ++k) {
      ProfilerEntry& e = rec.entries[k];
      e.value1 = r.ReadU32();
      e.value2 = r.ReadU32();
      e.value3 = r.ReadU32();
      e.windowUs = static_cast<float>(windowUs);
      // value2 passes through float first, so values above 16777216 may lose their lowest bits.
      const double busy = static_cast<float>(e.value2);
      // With elapsedMs = 1000 the window is 1000000; a value2 of 250000 then gives 25 percent.
      e.loadPercent = static_cast<float>(busy / static_cast<double>(e.windowUs) * 100.0);
      // A divisor of 0 gives an average of 0 rather than infinity or NaN.
      e.average = e.value3 != 0 ? static_cast<float>(busy / e.value3) : 0.0f;
    }
    return RC_OK;
  });
}

}  // namespace corvane::decoders
