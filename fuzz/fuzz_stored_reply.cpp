// Arbitrary bytes as the stored reply of one data type of the table, decoded
// by every decoder into records that sit in front of a guard region: a
// decoder must write nothing past its record's stated size, and the counts
// and lengths it writes must stay within their arrays.
//
// Input: byte 0 picks the table row, byte 1 the maxDataLength of the raw
// decoder, byte 2 the origin, byte 3 the source, bytes 4-5 the elapsed time.
// Then, for each part slot of the row, a length byte (taken as is, even past
// what a message can hold), an id byte (0 stands for the row's reply id) and
// as many data bytes as the length names and the input still has.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "command/data_type_table.h"
#include "command/decoders.h"
#include "fuzz_checks.h"

namespace {

using namespace corvane;

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kFills[2] = {0xA5, 0x5A};
constexpr uint32_t kMaxParts = 5;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  size_t Take(uint8_t* out, size_t n) {
    n = std::min(n, size_ - at_);
    if (n) std::memcpy(out, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Runs `decode` on a record of type Record placed at the start of a buffer
// filled with each pattern in turn; every byte from `statedSize` on must keep
// the pattern. A record that the decoder filled is handed to `check`.
template <class Record, class Decode, class Check>
void Guarded(size_t statedSize, Decode&& decode, Check&& check) {
  static_assert(sizeof(Record) + kGuardBytes <= 1024);
  fuzz::Require(statedSize <= sizeof(Record));
  alignas(Record) unsigned char buffer[sizeof(Record) + kGuardBytes];
  for (uint8_t fill : kFills) {
    std::memset(buffer, fill, sizeof buffer);
    auto* record = new (buffer) Record;  // default-initialised: leaves the pattern
    const ResultCode rc = decode(record);
    for (size_t i = statedSize; i < sizeof buffer; ++i) fuzz::Require(buffer[i] == fill);
    if (rc == RC_OK || rc == RC_RESPONSE_LENGTH_MISMATCH || rc == RC_FIELD_LENGTH_INVALID)
      check(*record, rc);
  }
}

const auto kNoCheck = [](const auto&, ResultCode) {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const DataTypeDescriptor& row = DataTypeTable[in.Byte() % DATA_TYPE_ROWS];
  const uint32_t maxDataLength = in.Byte();

  BstMessage parts[kMaxParts] = {};
  StoredReply reply;
  reply.replyParts = std::min(row.replyParts, kMaxParts);
  reply.replyBstId = row.reply.bstId;
  reply.dataOffset = row.reply.dataOffset;
  reply.format = row.reply.format;
  reply.parts = parts;
  reply.origin = in.Byte();
  reply.source = in.Byte();
  reply.elapsedMs = in.Byte();
  reply.elapsedMs |= in.Byte() << 8;
  for (uint32_t k = 0; k < reply.replyParts; ++k) {
    BstMessage& part = parts[k];
    part.length = in.Byte();
    const uint8_t id = in.Byte();
    part.id = id != 0 ? id : row.reply.bstId;
    in.Take(part.data, std::min<size_t>(part.length, sizeof part.data));
  }

  const uint32_t id = row.dataTypeId;
  const uint32_t now = 12345;
  namespace d = decoders;
  const size_t header = sizeof(ReplyHeader);

  Guarded<ReplyHeader>(
      header, [&](ReplyHeader* r) { return d::Tag(&reply, id, now, r); }, kNoCheck);
  Guarded<TagAndDataRecord>(
      header + 4 + std::min(maxDataLength, TAG_DATA_MAX_LENGTH),
      [&](TagAndDataRecord* r) { return d::TagAndData(&reply, id, maxDataLength, now, r); },
      [&](const TagAndDataRecord& r, ResultCode) {
        fuzz::Require(r.dataLength <= std::min(maxDataLength, TAG_DATA_MAX_LENGTH));
      });
  Guarded<HardwareInfoRecord>(
      136, [&](HardwareInfoRecord* r) { return d::HardwareInfo(&reply, now, r); }, kNoCheck);
  Guarded<OperatingModeRecord>(
      36, [&](OperatingModeRecord* r) { return d::OperatingMode(&reply, now, r); }, kNoCheck);
  Guarded<BaudCodesRecord>(
      68, [&](BaudCodesRecord* r) { return d::BaudCodes(&reply, id, now, r); },
      [](const BaudCodesRecord& r, ResultCode) { fuzz::Require(r.count <= 16); });
  Guarded<TotalTimeRecord>(
      40, [&](TotalTimeRecord* r) { return d::TotalTime(&reply, now, r); }, kNoCheck);
  Guarded<ProductInfoRecord>(
      170, [&](ProductInfoRecord* r) { return d::ProductInfo(&reply, now, r); },
      [](const ProductInfoRecord& r, ResultCode) {
        for (const char* text : {r.modelId, r.softwareVersion, r.modelVersion, r.serialCode})
          fuzz::Require(text[32] == 0);
      });
  Guarded<CanConfigRecord>(
      44, [&](CanConfigRecord* r) { return d::CanConfig(&reply, now, r); }, kNoCheck);
  Guarded<CanInfoRecord>(
      106, [&](CanInfoRecord* r) { return d::CanInfo(&reply, id, now, r); },
      [](const CanInfoRecord& r, ResultCode) {
        fuzz::Require(r.textLength <= 70 && r.text[r.textLength] == 0);
      });
  Guarded<RxPgnRecord>(
      44, [&](RxPgnRecord* r) { return d::RxPgn(&reply, now, r); }, kNoCheck);
  Guarded<TxPgnRecord>(
      52, [&](TxPgnRecord* r) { return d::TxPgn(&reply, now, r); }, kNoCheck);
  const auto listCount = [](const PgnListRecord& r, ResultCode) {
    fuzz::Require(r.count < PGN_LIST_SLOTS);
  };
  Guarded<PgnListRecord>(
      RX_PGN_LIST_RECORD_SIZE, [&](PgnListRecord* r) { return d::RxPgnList(&reply, now, r); },
      listCount);
  Guarded<PgnListRecord>(
      916, [&](PgnListRecord* r) { return d::TxPgnList(&reply, now, r); }, listCount);
  Guarded<ParamsRecord>(
      45, [&](ParamsRecord* r) { return d::Params(&reply, now, r); }, kNoCheck);
  Guarded<StartupStatusRecord>(
      40, [&](StartupStatusRecord* r) { return d::StartupStatus(&reply, now, r); }, kNoCheck);
  Guarded<SystemStatusRecord>(
      168, [&](SystemStatusRecord* r) { return d::SystemStatus(&reply, now, r); },
      [](const SystemStatusRecord& r, ResultCode) {
        fuzz::Require(r.count1 <= 16 && r.count2 <= 8);
      });
  Guarded<ProfilerRecord>(
      228, [&](ProfilerRecord* r) { return d::Profiler(&reply, now, r); },
      [](const ProfilerRecord& r, ResultCode) { fuzz::Require(r.count <= 8); });
  return 0;
}
