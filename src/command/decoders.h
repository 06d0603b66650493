// The reply decoders as plain functions over a stored reply. `reply` is null
// when the data type has no stored entry. `now` is the tick count written as
// the record's decodeTime. Each decoder writes only the bytes its record
// names and returns a ResultCode.
#pragma once

#include <cstdint>

#include "codec/data_type_ids.h"
#include "command/reply_reader.h"
#include "corvane/vcomms.h"

namespace corvane::decoders {

// Bytes of a receive list record (0xA048): header, count, pgns, values1.
constexpr uint32_t kRxPgnListBytes = RX_PGN_LIST_RECORD_SIZE;

ResultCode Tag(const StoredReply* reply, uint32_t dataTypeId, uint32_t now, ReplyHeader* out);
ResultCode TagAndData(const StoredReply* reply, uint32_t dataTypeId, uint32_t maxDataLength,
                      uint32_t now, TagAndDataRecord* out);
ResultCode HardwareInfo(const StoredReply* reply, uint32_t now, HardwareInfoRecord* out);
ResultCode OperatingMode(const StoredReply* reply, uint32_t now, OperatingModeRecord* out);
// 0xA016 or 0xA012.
ResultCode BaudCodes(const StoredReply* reply, uint32_t dataTypeId, uint32_t now,
                     BaudCodesRecord* out);
ResultCode TotalTime(const StoredReply* reply, uint32_t now, TotalTimeRecord* out);
ResultCode ProductInfo(const StoredReply* reply, uint32_t now, ProductInfoRecord* out);
ResultCode CanConfig(const StoredReply* reply, uint32_t now, CanConfigRecord* out);
// 0xA043, 0xA044 or 0xA045.
ResultCode CanInfo(const StoredReply* reply, uint32_t dataTypeId, uint32_t now, CanInfoRecord* out);
ResultCode RxPgn(const StoredReply* reply, uint32_t now, RxPgnRecord* out);
ResultCode TxPgn(const StoredReply* reply, uint32_t now, TxPgnRecord* out);
ResultCode RxPgnList(const StoredReply* reply, uint32_t now, PgnListRecord* out);
ResultCode TxPgnList(const StoredReply* reply, uint32_t now, PgnListRecord* out);
ResultCode Params(const StoredReply* reply, uint32_t now, ParamsRecord* out);
ResultCode StartupStatus(const StoredReply* reply, uint32_t now, StartupStatusRecord* out);
ResultCode SystemStatus(const StoredReply* reply, uint32_t now, SystemStatusRecord* out);
ResultCode Profiler(const StoredReply* reply, uint32_t now, ProfilerRecord* out);

// The conversions of the hardware information record.
DateParts DaySerialToDate(uint16_t daySerial);
TimeParts RawTimeToTime(uint16_t raw);
TimeParts SecondsToTime(uint32_t seconds);

}  // namespace corvane::decoders
