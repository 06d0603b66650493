/*
 * Turns the records that the library has decoded from the gateway's replies into Value objects
 * ready for output, with one conversion function for each kind of record. The functions keep no
 * shared state and call no device, so they can run in any order. A count or length found in a
 * record is limited before it bounds a loop or a read, while the "count" and "dataLength" members
 * still give the number as received. A list can therefore be shorter than the count beside it.
 */
#include "gateway/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "output/format.h"

namespace vcomms {
namespace {

// Stops at the first NUL or at `size`, whichever comes first, so a field filled to its last byte
// without a terminator is not read past its end.
std::string Text(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// Takes form 0 of the name, whereas HardwareInfoValue takes form 1 from the same table, so keep
// the two apart when changing either output.
const char* UartName(uint32_t code) {
  return VCommsDecode_GetUARTBaudCodeName(static_cast<int32_t>(code), 0);
}

// The members that receive and transmit replies share. Any nonzero `enabled` becomes true, so 1
// and 2 look the same in the output.
Value PgnFlag(uint32_t pgn, uint32_t enabled) {
  return Value{{"pgn", pgn}, {"enabled", enabled != 0}};
}

}  // namespace

std::string DateText(const DateParts& date) {
  char buffer[32];
  // The parts are printed unchecked and the widths are minimums: year 7, month 0, day 0 gives
  // "0007-00-00". Output longer than the buffer would be cut, not overrun.
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", date.year, date.month, date.day);
  return buffer;
}

std::string TimeText(const TimeParts& time) {
  char buffer[40];
  // Because %02u is only a minimum width, 100 hours, 5 minutes and 7 seconds come out as
  // "100:05:07". The up time relies on this.
  std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", time.hours, time.minutes, time.seconds);
  return buffer;
}

Value HeaderValue(const ReplyHeader& header) {
  Value v = Value::object();
  v["dataType"] = Hex(header.dataTypeId, 4);
  v["name"] = VCommsDecode_GetDataTypeName(header.dataTypeId, 0);
  v["elapsedMs"] = header.elapsedMs;
  switch (header.origin) {
    case ORIGIN_BST_FRAME:
      v["route"] = "BST frame";
      break;
    case ORIGIN_ARMOURED_SENTENCE:
      v["route"] = "armoured NMEA 0183 sentence";
      break;
    case ORIGIN_N2K_PROPRIETARY:
      v["route"] = "NMEA 2000";
      break;
    // Any origin other than the three above ends here, so a value newly added to the library needs
    // its own case to get a proper route.
    default:
      v["route"] = "none (no reply stored)";
  }
  // In NMEA 2000, 254 is the null address and 255 the global one, so neither names a sending
  // device. The member is then left out, and consumers must cope with its absence.
  if (header.source < 254) v["n2kSource"] = header.source;
  return v;
}

// The gateway fills the hardware information as: code1 its model (a code of
// the model table), date1/time1 when it was made, code2 and date2/time2 its
// firmware version and date, code3 the hardware revision, secondsCount the
// time since power-up, code4 and code5 the CAN and UART baud codes.
Value HardwareInfoValue(const HardwareInfoRecord& r) {
  const int32_t model = static_cast<int32_t>(r.code1);
  const int32_t can = static_cast<int32_t>(r.code4);
  const int32_t uart = static_cast<int32_t>(r.code5);
  // Raw codes stand beside their names, so a code can still be identified if its name is
  // unhelpful. The dates and times are joined with "T" as in ISO 8601, without a time zone.
  return Value{{"modelId", r.code1},
               {"model", std::string(VCommsDecode_GetModelIDName(model, 0)) + " (" +
                             VCommsDecode_GetModelIDName(model, 1) + ")"},
               {"manufactured", DateText(r.date1) + "T" + TimeText(r.time1)},
               {"firmwareVersion", Hex(r.code2, 4)},
               {"firmwareDate", DateText(r.date2) + "T" + TimeText(r.time2)},
               {"hardwareRevision", r.code3},
               {"upSeconds", r.secondsCount},
               {"upTime", TimeText(r.secondsSplit)},
               {"canBaudCode", r.code4},
               {"canBaud", VCommsDecode_GetCANBaudCodeName(can, 1)},
               {"uartBaudCode", r.code5},
               {"uartBaud", VCommsDecode_GetUARTBaudCodeName(uart, 1)}};
}

Value ProductInfoValue(const ProductInfoRecord& r) {
  // Here "modelId" is text, while HardwareInfoValue uses the same member name for a numeric code.
  const std::string model = Text(r.modelId, sizeof r.modelId);
  return Value{{"n2kVersion", static_cast<unsigned>(r.n2kVersion)},
               {"productCode", static_cast<unsigned>(r.productCode)},
               {"certificationLevel", static_cast<unsigned>(r.certificationLevel)},
               {"loadEquivalency", static_cast<unsigned>(r.loadEquivalency)},
               {"modelId", model},
               {"softwareVersion", Text(r.softwareVersion, sizeof r.softwareVersion)},
               {"modelVersion", Text(r.modelVersion, sizeof r.modelVersion)},
               {"serialCode", Text(r.serialCode, sizeof r.serialCode)}};
}

Value OperatingModeValue(const OperatingModeRecord& r) { return Value{{"mode", Hex(r.mode, 4)}}; }

// canByte1 is the gateway's own NMEA 2000 address, canBlock its 64-bit
// NMEA 2000 NAME (little-endian), the last three bytes its CAN settings.
Value CanConfigValue(const CanConfigRecord& r) {
  uint64_t name = 0;
  // Starts at byte 7 because the last byte is the most significant: each step moves the earlier
  // bytes up by 8 bits. Bytes 01 00 00 00 00 00 00 C0 give 0xC000000000000001.
  for (int k = 7; k >= 0; --k) name = (name << 8) | r.canBlock[k];
  return Value{{"n2kAddress", static_cast<unsigned>(r.canByte1)},
               {"n2kName", Hex(name, 16)},
               {"settings", HexBytes(&r.canByte2, 1) + " " + HexBytes(&r.canByte3, 1) + " " +
                                HexBytes(&r.canByte4, 1)}};
}

// The text ends at the smallest of `textLength`, the array size and the first NUL. With a
// `textLength` of 10 and a NUL at index 4, four characters remain.
Value CanInfoValue(const CanInfoRecord& r) {
  return Value{{"control", Hex(r.control, 2)},
               {"text", Text(r.text, std::min<size_t>(r.textLength, sizeof r.text))}};
}

Value BaudCodesValue(const BaudCodesRecord& r) {
  Value ports = Value::array();
  // At most 16 ports are listed. A count of 20 gives 16 entries, and "count" still says 20.
  const uint32_t count = std::min<uint32_t>(r.count, 16);
  for (uint32_t k = 0; k < count; ++k) {
    ports.push_back(Value{{"port", k},
                          {"codeA", static_cast<unsigned>(r.codesA[k])},
                          {"baudA", UartName(r.codesA[k])},
                          {"codeB", static_cast<unsigned>(r.codesB[k])},
                          {"baudB", UartName(r.codesB[k])}});
  }
  return Value{{"count", r.count}, {"ports", ports}};
}

// `totalTime` is output even when "valid" is false, so a reader has to look at the flag first.
Value TotalTimeValue(const TotalTimeRecord& r) {
  return Value{{"valid", r.valid != 0}, {"totalTime", r.totalTime}};
}

Value RxPgnValue(const RxPgnRecord& r) {
  Value v = PgnFlag(r.pgn, r.enabled);
  v["value1"] = Hex(r.value1, 8);
  return v;
}

Value TxPgnValue(const TxPgnRecord& r) {
  Value v = PgnFlag(r.pgn, r.enabled);
  v["value1"] = Hex(r.value1, 8);
  v["value2"] = Hex(r.value2, 8);
  v["value3"] = r.value3;
  return v;
}

Value PgnListValue(const PgnListRecord& r, bool transmitList) {
  Value entries = Value::array();
  // Stops one short of PGN_LIST_SLOTS, so the last slot is never listed, whatever count the record
  // holds.
  const uint32_t count = std::min<uint32_t>(r.count, PGN_LIST_SLOTS - 1);
  for (uint32_t k = 0; k < count; ++k) {
    Value e = Value{{"pgn", r.pgns[k]}, {"value1", Hex(r.values1[k], 8)}};
    // Entries of a receive list lack these two members altogether and do not carry zeros, so their
    // absence tells the two forms apart. The names "entries" and "pgn" must stay in step with the
    // shape that ListedPgns documents.
    if (transmitList) {
      e["value2"] = Hex(r.values2[k], 8);
      e["value3"] = r.values3[k];
    }
    entries.push_back(std::move(e));
  }
  return Value{{"count", r.count}, {"entries", entries}};
}

Value ParamsValue(const ParamsRecord& r) {
  return Value{
      {"param1", static_cast<unsigned>(r.param1)}, {"param2", static_cast<unsigned>(r.param2)},
      {"param3", static_cast<unsigned>(r.param3)}, {"param4", static_cast<unsigned>(r.param4)},
      {"param5", static_cast<unsigned>(r.param5)}, {"param6", static_cast<unsigned>(r.param6)},
      {"param7", static_cast<unsigned>(r.param7)}};
}

Value StartupStatusValue(const StartupStatusRecord& r) {
  return Value{{"status", Hex(r.status, 4)}, {"statusByte", Hex(r.statusByte, 2)}};
}

// The two lists have separate limits, 16 and 8 rows, and each row is shown at its full width.
// Unlike the other lists, no count is returned, so a shortened list cannot be recognised from the
// result.
Value SystemStatusValue(const SystemStatusRecord& r) {
  Value first = Value::array();
  for (uint32_t k = 0; k < std::min<uint32_t>(r.count1, 16); ++k) {
    first.push_back(HexBytes(r.entries1[k], sizeof r.entries1[k]));
  }
  Value second = Value::array();
  for (uint32_t k = 0; k < std::min<uint32_t>(r.count2, 8); ++k) {
    second.push_back(HexBytes(r.entries2[k], sizeof r.entries2[k]));
  }
  return Value{{"entries1", first}, {"entries2", second}};
}

Value ProfilerValue(const ProfilerRecord& r) {
  Value entries = Value::array();
  // Lists at most 8 entries; a larger count shows only in the "count" member.
  for (uint32_t k = 0; k < std::min<uint32_t>(r.count, 8); ++k) {
    const ProfilerEntry& e = r.entries[k];
    entries.push_back(Value{{"value1", e.value1},
                            {"value2", e.value2},
                            {"value3", e.value3},
                            {"windowUs", static_cast<double>(e.windowUs)},
                            {"loadPercent", static_cast<double>(e.loadPercent)},
                            {"average", static_cast<double>(e.average)}});
  }
  return Value{{"count", r.count}, {"entries", entries}};
}

Value TagAndDataValue(const TagAndDataRecord& r, uint32_t capacity) {
  // The smallest of three limits wins: the reported length, the caller's `capacity` and the array
  // itself. A `dataLength` of 300 with a `capacity` of 64 yields no more than 64 bytes.
  const uint32_t length = std::min(r.dataLength, std::min<uint32_t>(capacity, sizeof r.data));
  return Value{{"dataLength", r.dataLength}, {"data", HexBytes(r.data, length)}};
}

}  // namespace vcomms
