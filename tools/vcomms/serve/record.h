// The records `vcomms serve` hands to its outputs. The library's receive
// callbacks read them (Received, in batches); the hub then makes each one a
// Record, which every output reads. What an output writes of a record (the
// sentence as a line, the record as JSON) is made at most once per record,
// by the first output that asks for it, and shared by all the others: this
// is the one place where a record is turned into what the outputs send, and
// where what is decoded from a record belongs.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "corvane/vcomms.h"
#include "line.h"
#include "output/value.h"

namespace vcomms::serve {

struct Received {
  int64_t unixMicros = 0;  // when the callback read it
  std::variant<N183Sentence, N2kMessage, BstMessage> record;
  bool converted = false;  // a sentence made from an NMEA 2000 message
};
using Batch = std::vector<Received>;

// The kinds of record, as bits, for what an output takes.
enum Kinds : unsigned {
  kNoKind = 0,
  kSentences = 1u << 0,  // NMEA 0183 sentences
  kN2k = 1u << 1,        // NMEA 2000 messages
  kBst = 1u << 2,        // other BST messages (no NMEA 2000 carriers)
  kAllKinds = kSentences | kN2k | kBst,
};

// The record as `vcomms monitor --json` shows it, with the time stamp `time`.
Value RecordValue(const N183Sentence& sentence, const std::string& time);
Value RecordValue(const N2kMessage& message, const std::string& time);
Value RecordValue(const BstMessage& message, const std::string& time);
template <class... Records>
Value RecordValue(const std::variant<Records...>& record, const std::string& time) {
  return std::visit([&](const auto& r) { return RecordValue(r, time); }, record);
}

class Record {
 public:
  // With `fields`, the JSON line of an NMEA 2000 record carries the decoder's
  // name and fields of its message.
  explicit Record(const Received& received, bool fields = false)
      : received_(&received), fields_(fields) {}

  Kinds Kind() const;
  const Received& received() const { return *received_; }

  // The sentence as a line ending in CR LF; only for a sentence.
  const Line& SentenceLine() const;
  // The record as JSON (RecordValue, stamped with when it was read).
  const Value& Json() const;
  // Json() as one line ending in LF, with the decoded fields (AppendFields)
  // of an NMEA 2000 message when the record was made with them.
  const Line& JsonLine() const;
  // Whether JsonLine() carries the decoded fields.
  bool HasFields() const { return fields_; }

 private:
  const Received* received_;
  bool fields_;
  mutable Line sentenceLine_;
  mutable Value json_;
  mutable Line jsonLine_;
};

}  // namespace vcomms::serve
