#include "conversion.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vcomms::serve {

Conversion::Conversion(const ConvertOptions& options) : on_(options.on) {
  cvn2k_convert_options o;
  cvn2k_convert_options_default(&o);
  o.sentences = options.sentences;
  o.rate = options.rate;
  o.max_age = options.maxAge;
  cvn2k_converter_init(&converter_, &o);
  for (const auto& [pgn, source] : options.sources) {
    cvn2k_converter_set_source(&converter_, pgn, source);
  }
}

void Conversion::Convert(const Received& received, std::vector<Received>& out) {
  const auto* message = std::get_if<N2kMessage>(&received.record);
  if (!on_ || message == nullptr) return;
  if (!cvn2k_convert_uses(message->pgn)) {
    ++notConverted_;
    return;
  }
  pgnsSeen_[message->pgn] = true;
  char text[1024];
  size_t written = 0;
  cvn2k_convert(&converter_, static_cast<double>(received.unixMicros) / 1e6, message->pgn,
                message->source, message->data,
                std::min<size_t>(message->length, sizeof message->data), text, sizeof text,
                &written);
  // One record per sentence, without its CR LF, as received sentences come.
  for (size_t at = 0; at < written;) {
    const char* end = static_cast<const char*>(std::memchr(text + at, '\r', written - at));
    const size_t length = (end == nullptr ? written : static_cast<size_t>(end - text)) - at;
    N183Sentence sentence{};
    sentence.timestamp = message->timestamp;
    sentence.length = static_cast<uint32_t>(std::min(length, sizeof sentence.text));
    std::memcpy(sentence.text, text + at, sentence.length);
    Received& r = out.emplace_back();
    r.unixMicros = received.unixMicros;
    r.record = sentence;
    r.converted = true;
    ++converted_;
    at += length + 2;
  }
}

Value Conversion::Statistics() const {
  Value sources = Value::object();
  for (const auto& [pgn, seen] : pgnsSeen_) {
    const int source = cvn2k_converter_source(&converter_, pgn);
    if (seen && source >= 0) sources[std::to_string(pgn)] = source;
  }
  return Value{{"converted", converted_},
               {"notConverted", notConverted_},
               {"convertSources", std::move(sources)}};
}

}  // namespace vcomms::serve
