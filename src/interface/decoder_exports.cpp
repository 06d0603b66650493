// The VCommsDecode_Get... exports: each decodes the stored reply of one data
// type into the caller's record.
#include <algorithm>

#include "command/decoders.h"
#include "command/response_tracker.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"
#include "platform/platform.h"

namespace corvane {
namespace {

// Decodes stored device replies into records the caller supplies. An export picks a data type id
// and a decoder; DecodeExport finds the instance and has its response tracker look the id up, and
// ViewOf then describes the entry found as a StoredReply for the decoder. DecodeExportOf does the
// same for decoders that also need the id. The view borrows the entry's parts instead of copying
// them, so it may be used only inside the callback given to ReadEntry.
StoredReply ViewOf(const ResponseEntry& entry) {
  StoredReply view;
  // The smaller count wins, so that a decoder walking replyParts stays within the parts held: a
  // descriptor that names 4 parts over an entry holding 1 gives 1.
  view.replyParts =
      std::min<uint32_t>(entry.descriptor.replyParts, static_cast<uint32_t>(entry.parts.size()));
  view.replyBstId = entry.descriptor.reply.bstId;
  view.dataOffset = entry.descriptor.reply.dataOffset;
  view.format = entry.descriptor.reply.format;
  // A pointer into the entry itself: a change to its parts would leave the view stale, which is
  // why the view must not outlive the tracker's lock.
  view.parts = entry.parts.data();
  view.elapsedMs = entry.elapsedMs;
  view.origin = entry.origin;
  view.source = entry.source;
  return view;
}

// The frame of every decoder export: the handle, then the record pointer,
// then the decode. The tracker's storeLock is held for the whole decode, so
// the receive worker cannot store a part into the entry halfway through it
// (inside a decode callback the tracker thread already holds dispatchLock,
// which comes first in the lock order).
template <class Record, class Decode>
ResultCode DecodeExport(int32_t handle, uint32_t dataTypeId, Record* record, Decode&& decode) {
  // The order of the checks decides the result when several arguments are bad: an unknown handle
  // gives RC_BAD_HANDLE even if the record is null too, and a null record is refused before the
  // tracker is asked.
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (record == nullptr) return RC_NULL_ARGUMENT;
    auto decodeEntry = [&](const ResponseEntry* entry) -> ResultCode {
      // Read once the tracker has called back, so time spent waiting for its lock is already
      // counted, and the decoder works from a single reading.
      const uint32_t now = platform::TickCount();
      // No entry for this id is not settled here: the decoder is still called, with a null reply,
      // and chooses the result code and what becomes of the record.
      if (entry == nullptr) return decode(nullptr, now, record);
      const StoredReply view = ViewOf(*entry);
      return decode(&view, now, record);
    };
    // The lambda captures locals by reference, and the view lives on its stack; both hold because
    // the result is passed straight back and nothing keeps the callback.
    return instance.responseTracker.ReadEntry(dataTypeId, decodeEntry);
  });
}

// For the decoders whose data type id is part of their arguments.
template <class Record, class Decode>
ResultCode DecodeExportOf(int32_t handle, uint32_t dataTypeId, Record* record, Decode decode) {
  // The inner lambda adapts the argument list: DecodeExport calls with reply, time and record, and
  // the id is slipped in as the second argument.
  return DecodeExport(handle, dataTypeId, record,
                      [&](const StoredReply* reply, uint32_t now, Record* out) {
                        return decode(reply, dataTypeId, now, out);
                      });
}

}  // namespace
}  // namespace corvane

using namespace corvane;

extern "C" {

// The caller chooses the data type here, so one export serves any id; the record is a bare
// ReplyHeader. Note that the id comes after the record, the reverse of the order DecodeExportOf
// takes.
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTag(int32_t handle, ReplyHeader* record,
                                                      uint32_t dataTypeId) {
  return DecodeExportOf(handle, dataTypeId, record, decoders::Tag);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTagAndData(int32_t handle,
                                                             TagAndDataRecord* record,
                                                             uint32_t dataTypeId,
                                                             uint32_t maxDataLength) {
  // A lambda of its own instead of DecodeExportOf, because the decoder takes the length limit as
  // well as the id. The limit is handed on just as the caller gave it.
  return DecodeExport(handle, dataTypeId, record,
                      [&](const StoredReply* reply, uint32_t now, TagAndDataRecord* out) {
                        return decoders::TagAndData(reply, dataTypeId, maxDataLength, now, out);
                      });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetHardwareInfo(int32_t handle,
                                                               HardwareInfoRecord* record) {
  return DecodeExport(handle, DT_HARDWARE_INFO, record, decoders::HardwareInfo);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetOperatingMode(int32_t handle,
                                                                OperatingModeRecord* record) {
  return DecodeExport(handle, DT_OPERATING_MODE, record, decoders::OperatingMode);
}

// Shares its decoder and record type with VCommsDecode_GetPortBaudCodes; the id passed along is
// what tells the two apart.
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetHardwareBaudCodes(int32_t handle,
                                                                    BaudCodesRecord* record) {
  return DecodeExportOf(handle, DT_HARDWARE_BAUD_CODES, record, decoders::BaudCodes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetPortBaudCodes(int32_t handle,
                                                                BaudCodesRecord* record) {
  return DecodeExportOf(handle, DT_PORT_BAUD_CODES, record, decoders::BaudCodes);
}

// Goes through the general tag-and-data export with a fixed id and limit, so the handle and null
// checks are the ones made there.
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetPortPCodes(int32_t handle,
                                                             TagAndDataRecord* record) {
  return VCommsDecode_GetTagAndData(handle, record, DT_PORT_P_CODES, PORT_CODES_MAX_LENGTH);
}

// Differs from VCommsDecode_GetPortPCodes in the data type id alone; the length limit is the same
// constant.
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetPortDupDelete(int32_t handle,
                                                                TagAndDataRecord* record) {
  return VCommsDecode_GetTagAndData(handle, record, DT_PORT_DUP_DELETE, PORT_CODES_MAX_LENGTH);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTotalTime(int32_t handle,
                                                            TotalTimeRecord* record) {
  return DecodeExport(handle, DT_TOTAL_TIME, record, decoders::TotalTime);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetProductInfoN2K(int32_t handle,
                                                                 ProductInfoRecord* record) {
  return DecodeExport(handle, DT_PRODUCT_INFO_N2K, record, decoders::ProductInfo);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanConfig(int32_t handle,
                                                            CanConfigRecord* record) {
  return DecodeExport(handle, DT_CAN_CONFIG, record, decoders::CanConfig);
}

// The three information fields use one decoder and one record type. A change to decoders::CanInfo
// therefore affects all three exports.
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanInfoField1(int32_t handle,
                                                                CanInfoRecord* record) {
  return DecodeExportOf(handle, DT_CAN_INFO_FIELD1, record, decoders::CanInfo);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanInfoField2(int32_t handle,
                                                                CanInfoRecord* record) {
  return DecodeExportOf(handle, DT_CAN_INFO_FIELD2, record, decoders::CanInfo);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetCanInfoField3(int32_t handle,
                                                                CanInfoRecord* record) {
  return DecodeExportOf(handle, DT_CAN_INFO_FIELD3, record, decoders::CanInfo);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetRxPGN(int32_t handle, RxPgnRecord* record) {
  return DecodeExport(handle, DT_ENABLE_RX_PGN, record, decoders::RxPgn);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTxPGN(int32_t handle, TxPgnRecord* record) {
  return DecodeExport(handle, DT_ENABLE_TX_PGN, record, decoders::TxPgn);
}

// The receive and transmit lists fill the same record type but have a decoder each, so neither
// needs the id as an argument.
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetRxPGNList(int32_t handle, PgnListRecord* record) {
  return DecodeExport(handle, DT_RX_PGN_ENABLE_LIST, record, decoders::RxPgnList);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetTxPGNList(int32_t handle, PgnListRecord* record) {
  return DecodeExport(handle, DT_TX_PGN_ENABLE_LIST, record, decoders::TxPgnList);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetParamsPGNEnableLists(int32_t handle,
                                                                       ParamsRecord* record) {
  return DecodeExport(handle, DT_PARAMS_PGN_ENABLE_LISTS, record, decoders::Params);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetStartupStatus(int32_t handle,
                                                                StartupStatusRecord* record) {
  return DecodeExport(handle, DT_STARTUP_STATUS, record, decoders::StartupStatus);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetSystemStatus(int32_t handle,
                                                               SystemStatusRecord* record) {
  return DecodeExport(handle, DT_SYSTEM_STATUS, record, decoders::SystemStatus);
}

// The reply is looked up under DT_DEBUG_PROFILE_CTRL, so that is the id to register a callback for
// if this export is to find a stored reply.
VCOMMS_API ResultCode VCOMMS_CALL VCommsDecode_GetDbgTimeProfiler(int32_t handle,
                                                                  ProfilerRecord* record) {
  return DecodeExport(handle, DT_DEBUG_PROFILE_CTRL, record, decoders::Profiler);
}

}  // extern "C"
