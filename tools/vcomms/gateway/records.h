// The decoded records of the gateway's replies as values: dates as dates,
// times as times, codes with their names from the library's name tables.
#pragma once

#include "corvane/vcomms.h"
#include "output/value.h"

namespace vcomms {

// "1999-12-31" and "23:59:58"; hours of a duration are not reduced modulo 24.
std::string DateText(const DateParts& date);
std::string TimeText(const TimeParts& time);

// Where and how the reply came: its age, route and NMEA 2000 source.
Value HeaderValue(const ReplyHeader& header);

Value HardwareInfoValue(const HardwareInfoRecord& r);
Value ProductInfoValue(const ProductInfoRecord& r);
Value OperatingModeValue(const OperatingModeRecord& r);
Value CanConfigValue(const CanConfigRecord& r);
Value CanInfoValue(const CanInfoRecord& r);
Value BaudCodesValue(const BaudCodesRecord& r);
Value TotalTimeValue(const TotalTimeRecord& r);
Value RxPgnValue(const RxPgnRecord& r);
Value TxPgnValue(const TxPgnRecord& r);
// `transmitList` selects the five-column form of the transmit list.
Value PgnListValue(const PgnListRecord& r, bool transmitList);
Value ParamsValue(const ParamsRecord& r);
Value StartupStatusValue(const StartupStatusRecord& r);
Value SystemStatusValue(const SystemStatusRecord& r);
Value ProfilerValue(const ProfilerRecord& r);
// The data bytes of a tag-and-data record, of which `capacity` fit.
Value TagAndDataValue(const TagAndDataRecord& r, uint32_t capacity);

}  // namespace vcomms
