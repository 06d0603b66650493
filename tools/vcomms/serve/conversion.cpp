/*
 * Feeds received NMEA 2000 messages to one converter set up in the constructor and appends the
 * sentences that come out to the caller's vector. Convert also keeps the counters and the PGNs
 * met, which Statistics reads back.
 */
#include "conversion.h"

#include <string>

#include "output/converted.h"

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
  // Other kinds of record leave before any count, so notConverted_ covers only NMEA 2000 messages
  // whose PGN the converter does not use. A PGN it does use may yield no sentence and then raises
  // neither counter.
  if (!on_ || message == nullptr) return;
  if (!cvn2k_convert_uses(message->pgn)) {
    ++notConverted_;
    return;
  }
  pgnsSeen_[message->pgn] = true;
  for (const N183Sentence& sentence :
       ConvertedSentences(converter_, *message, received.unixMicros)) {
    Received& r = out.emplace_back();
    r.unixMicros = received.unixMicros;
    r.record = sentence;
    r.converted = true;
    ++converted_;
  }
}

Value Conversion::Statistics() const {
  Value sources = Value::object();
  for (const auto& [pgn, seen] : pgnsSeen_) {
    const int source = cvn2k_converter_source(&converter_, pgn);
    // A negative source is left out, so an entry always holds a usable number.
    if (seen && source >= 0) sources[std::to_string(pgn)] = source;
  }
  return Value{{"converted", converted_},
               {"notConverted", notConverted_},
               {"convertSources", std::move(sources)}};
}

}  // namespace vcomms::serve
