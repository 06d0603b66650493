/*
 * Builds the forms in which the outputs send a received record, each on first request, and keeps
 * them in the Record so that later callers share one copy. JsonLine builds on Json, which takes
 * the shape for the record's type from the RecordValue overloads. The const methods fill these
 * caches without a lock, so one Record is for one thread at a time.
 */
#include "record.h"

#include <algorithm>

#include "output/decoded.h"
#include "output/format.h"
#include "output/traffic.h"

namespace vcomms::serve {

Value RecordValue(const N183Sentence& sentence, const std::string& time) {
  return N183Value(sentence, time);
}
Value RecordValue(const N2kMessage& message, const std::string& time) {
  return N2kValue(message, time);
}
Value RecordValue(const BstMessage& message, const std::string& time) {
  return BstValue(message, time);
}

Kinds Record::Kind() const {
  // The cases follow the order of the alternatives in Received::record; reordering that variant
  // means changing them too.
  switch (received_->record.index()) {
    case 0:
      return kSentences;
    case 1:
      return kN2k;
    default:
      return kBst;
  }
}

const Line& Record::SentenceLine() const {
  if (!sentenceLine_) {
    const N183Sentence& s = std::get<N183Sentence>(received_->record);
    // Clamped to the array, so a length beyond it cannot make append read past the text.
    const uint32_t length = std::min<uint32_t>(s.length, sizeof s.text);
    auto line = std::make_shared<std::string>();
    line->reserve(length + 2);
    line->append(s.text, length).append("\r\n");
    sentenceLine_ = std::move(line);
  }
  return sentenceLine_;
}

const Value& Record::Json() const {
  if (json_.is_null()) {
    json_ = RecordValue(received_->record, IsoUtc(received_->unixMicros));
    if (received_->converted) json_["converted"] = true;
  }
  return json_;
}

const Line& Record::JsonLine() const {
  if (!jsonLine_) {
    std::string line = ToJson(Json());
    const N2kMessage* m = std::get_if<N2kMessage>(&received_->record);
    if (fields_ && m) {
      AppendFields(line, m->pgn, m->data, std::min<size_t>(m->length, sizeof m->data));
    }
    line += '\n';
    jsonLine_ = std::make_shared<const std::string>(std::move(line));
  }
  return jsonLine_;
}

}  // namespace vcomms::serve
