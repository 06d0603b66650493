/*
 * Holds the settings and lists of a simulated gateway and speaks its command and reply payloads.
 * ApplyCommand decodes a command's bytes and changes the DeviceState; BuildReplyPayloads and
 * BuildNegativeAcknowledge only read that state and serialize it behind a common header. A reply
 * therefore shows a command's effect only if the command was applied first. Factory supplies the
 * starting contents, including default PGN lists that a later command can copy back over the
 * working lists. The listsActivated flag ties the list commands together: edits clear it and the
 * activate command sets it.
 */
#include "sim/device_state.h"

#include <algorithm>

#include "codec/data_type_ids.h"
#include "codec/protocol.h"
#include "command/data_type_table.h"
#include "sim/payload_writer.h"

namespace corvane::sim {

namespace {

// The code byte of a data type's command and reply.
constexpr uint8_t CodeOf(uint32_t dataTypeId) { return static_cast<uint8_t>(dataTypeId & 0xFF); }

// Reads a little-endian value, so the bytes 12 F1 01 00 give 0x0001F112, which is 127250. The
// caller must have checked that four bytes are there.
uint32_t LoadU32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift, because shifting a promoted int by 24
  // could reach its sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Takes every fourth year as a leap year, so 1900 gets a 29 February too. DaySerial depends on
// this: its results from March 1900 on are one higher than a strict Gregorian count.
bool IsLeapYear(int year) { return year % 4 == 0; }

// The month is 1 to 12 and indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Returns a pointer into the vector's storage, which a later push_back or erase on that list can
// invalidate. A null result means the PGN is not listed.
PgnEnable* FindRow(std::vector<PgnEnable>& list, uint32_t pgn) {
  for (auto& row : list)
    if (row.pgn == pgn) return &row;
  return nullptr;
}

const PgnEnable* FindRow(const std::vector<PgnEnable>& list, uint32_t pgn) {
  for (const auto& row : list)
    if (row.pgn == pgn) return &row;
  return nullptr;
}

// Set...PGN: code, pgn (4), enable, then optional 32-bit values. An enabled
// PGN is added or updated, a disabled one leaves the list. A full list takes
// no new rows.
void ApplyPgnEnable(DeviceState& state, std::vector<PgnEnable>& list, const uint8_t* p, size_t n,
                    bool transmit) {
  // Nothing changes for a query; WritePgnQuery answers it from the same bytes.
  if (n < 6) return;  // a query
  // A PGN has 18 bits, so the upper 14 bits of the field are dropped. WritePgnQuery applies the
  // same mask, which lets both find the same row.
  const uint32_t pgn = LoadU32(p + 1) & 0x3FFFF;
  const bool enable = p[5] != 0;
  PgnEnable* row = FindRow(list, pgn);
  if (!enable) {
    // Disabling a PGN that isn't listed is harmless. The pointer difference turns the row's
    // address into the iterator that erase needs.
    if (row) list.erase(list.begin() + (row - list.data()));
  } else {
    if (!row) {
      // Capacity counts per list and matters only for new PGNs, so a full list still accepts
      // updates to its rows. This early return also leaves listsActivated as it was.
      if (list.size() >= state.listCapacity) return;
      list.push_back(PgnEnable{pgn});
      // The address is taken after push_back, since growing the vector may move its rows.
      row = &list.back();
    }
    // Values the command leaves out stay as they are in an existing row. With 10 bytes only value1
    // changes; a transmit command needs 14 to change value2 as well. No command sets value3
    // directly.
    if (n >= 10) row->value1 = LoadU32(p + 6);
    if (transmit && n >= 14) row->value2 = LoadU32(p + 10);
  }
  // Any edit means the lists differ from what was last activated, so the flag stays down until the
  // next activate command.
  state.listsActivated = false;
}

// Selector 0 names the receive list, 1 the transmit list, 2 both.
void ForSelectedLists(DeviceState& state, const uint8_t* p, size_t n,
                      void (*action)(std::vector<PgnEnable>& list,
                                     const std::vector<PgnEnable>& defaults)) {
  // A command without a selector byte counts as selector 0, the receive list. A selector above 2
  // touches neither list.
  const uint8_t selector = n >= 2 ? p[1] : 0;
  if (selector == 0 || selector == 2) action(state.rxList, state.rxDefault);
  if (selector == 1 || selector == 2) action(state.txList, state.txDefault);
  state.listsActivated = false;
}

void WriteBaudCodes(PayloadWriter& w, const BaudCodes& codes) {
  // The count travels in one byte, so longer lists are cut at 255 entries to keep count and data
  // in step.
  const size_t count = std::min<size_t>(codes.configured.size(), 255);
  w.U8(static_cast<uint32_t>(count));
  for (size_t k = 0; k < count; ++k) {
    w.U8(codes.configured[k]);
    // The two vectors may differ in length; a missing highest code goes out as 0.
    w.U8(k < codes.highest.size() ? codes.highest[k] : 0);
  }
}

void WritePgnQuery(PayloadWriter& w, const std::vector<PgnEnable>& list,
                   const std::vector<uint8_t>& request, bool transmit) {
  // The request still starts with its code byte, so the PGN sits at offset 1 and needs five bytes
  // in all. A shorter request is answered with the list's first row, or with PGN 0 when the list
  // is empty.
  uint32_t pgn = request.size() >= 5 ? LoadU32(request.data() + 1) & 0x3FFFF
                                     : (list.empty() ? 0 : list.front().pgn);
  // An unlisted PGN still gets a full-length reply, with enable 0 and zero values. That is also
  // the answer after a command that has just removed it.
  const PgnEnable* row = FindRow(list, pgn);
  w.U32(pgn);
  w.U8(row ? 1 : 0);
  w.U32(row ? row->value1 : 0);
  if (transmit) {
    w.U32(row ? row->value2 : 0);
    w.U8(row ? row->value3 : 0);
  }
}

// One column of a PGN enable list: the count, then the values.
void WriteListColumn(PayloadWriter& w, const std::vector<PgnEnable>& list, int column) {
  const size_t count = std::min<size_t>(list.size(), 255);
  w.U8(static_cast<uint32_t>(count));
  for (size_t k = 0; k < count; ++k) {
    // The column is the 0-based reply part, so a list reply sends one field of all rows per part.
    // Columns 0 to 2 use four bytes a row, the last one a single byte.
    const PgnEnable& row = list[k];
    switch (column) {
      case 0:
        w.U32(row.pgn);
        break;
      case 1:
        w.U32(row.value1);
        break;
      case 2:
        w.U32(row.value2);
        break;
      default:
        w.U8(row.value3);
        break;
    }
  }
}

void WriteCanInfo(PayloadWriter& w, const CanInfoText& info) {
  // The length byte counts itself and the control byte as well as the text: 15 characters are sent
  // with length 17. Capping the text at 253 keeps the sum within 255.
  const size_t n = std::min<size_t>(info.text.size(), 253);
  w.U8(static_cast<uint32_t>(n + 2));
  w.U8(info.control);
  w.Bytes(reinterpret_cast<const uint8_t*>(info.text.data()), n);
}

// Writes the 12 bytes that start replies and negative acknowledges alike. The part number here is
// 1-based, while WriteReplyData counts from 0. A set word4 replaces the clock value, which gives a
// fixed header.
void WriteHeader(PayloadWriter& w, const DeviceState& state, uint8_t code, uint32_t part,
                 uint32_t clockMs) {
  w.U8(code);
  w.U8(part);
  w.U16(state.header.status);
  w.U32(state.header.word4 ? *state.header.word4 : clockMs);
  w.U32(state.header.word8);
}

// The data of part `part` (0-based) of a reply.
void WriteReplyData(PayloadWriter& w, const DeviceState& s, uint16_t dataTypeId, uint32_t part,
                    uint32_t clockMs, const std::vector<uint8_t>& request) {
  switch (dataTypeId) {
    case DT_HARDWARE_INFO: {
      const HardwareInfo& h = s.hardware;
      w.U16(h.modelId);
      w.U16(h.manufactureDate);
      w.U16(h.manufactureTime);
      w.U16(h.firmwareVersion);
      w.U16(h.firmwareDate);
      w.U16(h.firmwareTime);
      w.U16(h.hardwareRevision);
      // Uptime is the offset at clock zero plus whole seconds, so 90500 ms adds 90.
      w.U32(h.upSecondsAtClockZero + clockMs / 1000);
      w.U16(h.canBaudCode);
      w.U16(h.uartBaudCode);
      break;
    }
    case DT_OPERATING_MODE:
      w.U16(s.operatingMode);
      break;
    case DT_HARDWARE_BAUD_CODES:
      WriteBaudCodes(w, s.hardwareBaud);
      break;
    case DT_PORT_BAUD_CODES:
      WriteBaudCodes(w, s.portBaud);
      break;
    case DT_PORT_P_CODES:
      // The stored bytes already begin with their count, so none is written here. The same holds
      // for the dup-delete bytes below.
      w.Bytes(s.portPCodes.data(), s.portPCodes.size());
      break;
    case DT_PORT_DUP_DELETE:
      w.Bytes(s.portDupDelete.data(), s.portDupDelete.size());
      break;
    case DT_TOTAL_TIME:
      w.U32(s.totalTime);
      break;
    case DT_PRODUCT_INFO_N2K:
      switch (part) {
        case 0:
          w.U16(s.product.n2kVersion);
          w.U16(s.product.productCode);
          w.U8(s.product.certificationLevel);
          w.U8(s.product.loadEquivalency);
          break;
        case 1:
          w.Text(s.product.modelId, 32, 0xFF);  // filled out with 0xFF
          break;
        case 2:
          w.Text(s.product.softwareVersion, 32, 0xFF);  // filled out with 0xFF
          break;
        case 3:
          w.Text(s.product.modelVersion, 32, 0xFF);  // filled out with 0xFF
          break;
        default:
          w.Text(s.product.serialCode, 32, 0xFF);  // filled out with 0xFF
          break;
      }
      break;
    case DT_CAN_CONFIG:
      w.U8(s.can.sourceAddress);
      w.Bytes(s.can.name.data(), s.can.name.size());
      w.Bytes(s.can.settings.data(), s.can.settings.size());
      break;
    case DT_CAN_INFO_FIELD1:
      WriteCanInfo(w, s.canInfo[0]);
      break;
    case DT_CAN_INFO_FIELD2:
      WriteCanInfo(w, s.canInfo[1]);
      break;
    case DT_CAN_INFO_FIELD3:
      WriteCanInfo(w, s.canInfo[2]);
      break;
    case DT_ENABLE_RX_PGN:
      WritePgnQuery(w, s.rxList, request, false);
      break;
    case DT_ENABLE_TX_PGN:
      WritePgnQuery(w, s.txList, request, true);
      break;
    case DT_RX_PGN_ENABLE_LIST:
      WriteListColumn(w, s.rxList, static_cast<int>(part));
      break;
    case DT_TX_PGN_ENABLE_LIST:
      WriteListColumn(w, s.txList, static_cast<int>(part));
      break;
    case DT_DELETE_PGN_ENABLE_LIST:
    case DT_DEFAULT_PGN_ENABLE_LIST:
      // Echoes the selector, with the same fallback to 0 that ForSelectedLists uses.
      w.U8(request.size() >= 2 ? request[1] : 0);
      break;
    case DT_PARAMS_PGN_ENABLE_LISTS:
      w.U16(static_cast<uint32_t>(s.rxList.size()));
      // One capacity serves both lists, so it is sent twice, after each list's current size.
      w.U16(static_cast<uint32_t>(s.listCapacity));
      w.U16(static_cast<uint32_t>(s.txList.size()));
      w.U16(static_cast<uint32_t>(s.listCapacity));
      w.U16(s.listParam5);
      w.U16(s.listParam6);
      w.U8(s.listsActivated ? 1 : 0);
      break;
    case DT_STARTUP_STATUS:
      w.U16(s.startupStatus);
      w.U8(s.startupStatusByte);
      break;
    case DT_SYSTEM_STATUS: {
      const size_t n1 = std::min<size_t>(s.systemStatus.entries1.size(), 255);
      w.U8(static_cast<uint32_t>(n1));
      // Entries have a fixed width on the wire, six bytes here and four in the second group, so
      // the receiver can step through them by count.
      for (size_t k = 0; k < n1; ++k) w.Bytes(s.systemStatus.entries1[k].data(), 6);
      const size_t n2 = std::min<size_t>(s.systemStatus.entries2.size(), 255);
      w.U8(static_cast<uint32_t>(n2));
      for (size_t k = 0; k < n2; ++k) w.Bytes(s.systemStatus.entries2[k].data(), 4);
      break;
    }
    default:  // ReInit, commits, Activate: the header says it all
      break;
  }
}

}  // namespace

// Counts days with 1 January 1900 as day 1. For 9 March 2023, the years 1900 to 2022 give 44926
// days, January and February 59 and the day 9, in total 44994.
uint16_t DaySerial(int year, int month, int day) {
  int days = 0;
  for (int y = 1900; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return static_cast<uint16_t>(days + day);
}

uint16_t RawTimeOfDay(int hours, int minutes, int seconds) {
  const uint32_t s = static_cast<uint32_t>(hours * 3600 + minutes * 60 + seconds);
  // One unit is 675/512 of a second, about 1.32 s, and adding 674 rounds up. For 9:15:00, 33300 s
  // times 512 is 17049600, and the division gives 25259.
  return static_cast<uint16_t>((s * 512 + 674) / 675);
}

DeviceState DeviceState::Factory() {
  DeviceState s;
  s.hardware.manufactureDate = DaySerial(2022, 11, 17);
  s.hardware.manufactureTime = RawTimeOfDay(14, 32, 10);
  s.hardware.firmwareDate = DaySerial(2023, 3, 9);
  s.hardware.firmwareTime = RawTimeOfDay(9, 15, 0);
  s.hardware.upSecondsAtClockZero = 0;
  // One pair per port: NMEA 0183 in, NMEA 0183 out, PC link.
  s.hardwareBaud = {{2, 2, 7}, {10, 10, 10}};
  s.portBaud = {{2, 3, 7}, {10, 10, 10}};
  // The first byte is the count of the values after it, the layout ApplyCommand stores and the
  // reply sends unchanged.
  s.portPCodes = {3, 0, 1, 2};
  s.portDupDelete = {3, 1, 1, 0};
  s.totalTime = 1843;
  s.can.name = {0x23, 0x71, 0xA0, 0x54, 0x00, 0x82, 0x32, 0xC0};
  s.can.settings = {0x05, 0x00, 0x01};
  s.canInfo[0].text = "Nav station, port side";
  s.canInfo[1].text = "Installed 2023-04-02";
  s.canInfo[2].text = "CV-GW20 gateway";
  // Heading, rate of turn, attitude, speed, depth, position, COG/SOG, GNSS,
  // wind, environment, and the network management PGNs.
  for (uint32_t pgn :
       {59392u, 59904u, 60928u, 126208u, 126464u, 126992u, 126996u, 127250u, 127251u, 127257u,
        128259u, 128267u, 129025u, 129026u, 129029u, 130306u, 130310u, 130312u})
    s.rxDefault.push_back(PgnEnable{pgn, 0, 0, 0});
  for (uint32_t pgn : {59392u, 59904u, 60928u, 126208u, 126464u, 126720u, 126993u, 126996u})
    s.txDefault.push_back(PgnEnable{pgn, 0, 0xFFFFFFFF, pgn == 126993u ? uint8_t{7} : uint8_t{6}});
  // Index 6 is PGN 126993 in the order above, so inserting a PGN before it means changing this
  // index.
  s.txDefault[6].value1 = 60000;  // heartbeat every minute
  // The working lists are copies made after the defaults are complete. Commands edit only the
  // copies, which keeps the defaults intact for a later restore.
  s.rxList = s.rxDefault;
  s.txList = s.txDefault;
  s.startupStatus = 0x0001;
  s.startupStatusByte = 0;
  // Per port: index, state, receive and transmit load in percent, errors.
  s.systemStatus.entries1 = {{0, 1, 12, 0, 0, 0}, {1, 1, 0, 3, 0, 0}, {2, 1, 18, 9, 0, 0}};
  // Buffers: index, fill in percent, high-water mark, overruns.
  s.systemStatus.entries2 = {{0, 4, 21, 0}, {1, 2, 9, 0}};
  return s;
}

// Looks at the working list alone and ignores listsActivated, so an edit counts here at once.
bool InTransmitList(const DeviceState& state, uint32_t pgn) {
  return FindRow(state.txList, pgn) != nullptr;
}

bool InReceiveList(const DeviceState& state, uint32_t pgn) {
  return FindRow(state.rxList, pgn) != nullptr;
}

void ApplyCommand(DeviceState& state, const uint8_t* p, size_t n) {
  if (n == 0) return;
  // Commands are matched by the id of the reply with the same code byte, so one set of constants
  // serves commands and replies.
  const uint32_t id = DataTypeIdOf(BST_REPLY, p[0]);
  switch (id) {
    case DT_OPERATING_MODE:
      if (n >= 3) state.operatingMode = static_cast<uint16_t>(p[1] | (p[2] << 8));
      break;
    case DT_PORT_BAUD_CODES:
    case DT_HARDWARE_BAUD_CODES:
      if (n >= 2) {
        BaudCodes& codes = id == DT_PORT_BAUD_CODES ? state.portBaud : state.hardwareBaud;
        // Takes no more codes than really follow the count byte. A count of 4 with three codes
        // behind it stores three.
        const size_t count = std::min<size_t>(p[1], n - 2);
        codes.configured.assign(p + 2, p + 2 + count);
        // Keeps the highest codes already known for the remaining ports and gives added ports the
        // value 10.
        codes.highest.resize(count, 10);
      }
      break;
    case DT_PORT_P_CODES:
    case DT_PORT_DUP_DELETE:
      if (n >= 2) {
        std::vector<uint8_t>& data = id == DT_PORT_P_CODES ? state.portPCodes : state.portDupDelete;
        // Stores the count byte together with its values: a count of 3 copies four bytes, or fewer
        // if the command ends sooner.
        data.assign(p + 1, p + 1 + std::min<size_t>(n - 1, size_t{1} + p[1]));
      }
      break;
    case DT_TOTAL_TIME:
      if (n >= 5) state.totalTime = LoadU32(p + 1);
      break;
    case DT_CAN_CONFIG:
      // A command carries just the three settings bytes. Source address and name appear in the
      // reply but can't be changed this way.
      if (n >= 4) std::copy(p + 1, p + 4, state.can.settings.begin());
      break;
    case DT_CAN_INFO_FIELD1:
    case DT_CAN_INFO_FIELD2:
    case DT_CAN_INFO_FIELD3:
      if (n >= 3) {
        // The subtraction gives index 0, 1 or 2 only while the three field ids are consecutive.
        CanInfoText& info = state.canInfo[id - DT_CAN_INFO_FIELD1];
        // Undoes the count made in WriteCanInfo: length 17 means 15 characters. Lengths below 2
        // become 0 rather than wrapping round, and the assign below also stops at the end of the
        // command.
        const size_t length = p[1] >= 2 ? p[1] - 2u : 0u;
        info.control = p[2];
        info.text.assign(reinterpret_cast<const char*>(p + 3), std::min(length, n - 3));
      }
      break;
    case DT_ENABLE_RX_PGN:
      ApplyPgnEnable(state, state.rxList, p, n, false);
      break;
    case DT_ENABLE_TX_PGN:
      ApplyPgnEnable(state, state.txList, p, n, true);
      break;
    case DT_DELETE_PGN_ENABLE_LIST:
      ForSelectedLists(
          state, p, n,
          [](std::vector<PgnEnable>& list, const std::vector<PgnEnable>&) { list.clear(); });
      break;
    case DT_ACTIVATE_PGN_ENABLE_LISTS:
      state.listsActivated = true;
      break;
    case DT_DEFAULT_PGN_ENABLE_LIST:
      ForSelectedLists(state, p, n,
                       [](std::vector<PgnEnable>& list, const std::vector<PgnEnable>& defaults) {
                         list = defaults;
                       });
      break;
    default:  // queries, ReInit and the commits change no contents
      break;
  }
}

std::vector<std::vector<uint8_t>> BuildReplyPayloads(const DeviceState& state, uint16_t dataTypeId,
                                                     uint32_t clockMs,
                                                     const std::vector<uint8_t>& request) {
  DataTypeDescriptor row{};
  // An unknown data type, or one whose reply isn't a BST_REPLY message, yields no payloads, so
  // callers must expect an empty result.
  if (FindDataType(dataTypeId, row) != RC_OK || row.reply.bstId != BST_REPLY) return {};
  // The vector gets its full size first, so no element moves while a writer fills it.
  std::vector<std::vector<uint8_t>> parts(row.replyParts);
  for (uint32_t k = 0; k < row.replyParts; ++k) {
    PayloadWriter w(parts[k]);
    WriteHeader(w, state, static_cast<uint8_t>(row.commandCode), k + 1, clockMs);
    WriteReplyData(w, state, dataTypeId, k, clockMs, request);
  }
  return parts;
}

std::vector<uint8_t> BuildNegativeAcknowledge(const DeviceState& state, uint8_t rejectedCode,
                                              uint32_t clockMs) {
  std::vector<uint8_t> payload;
  PayloadWriter w(payload);
  // The header carries the negative acknowledge's own code; the rejected command's code follows as
  // the first data byte.
  WriteHeader(w, state, CodeOf(DT_NEGATIVE_ACKNOWLEDGE), 1, clockMs);
  w.U8(rejectedCode);
  w.U8(1);  // reason: unknown command
  return payload;
}

}  // namespace corvane::sim
