/*
 * Turns one NMEA 2000 message into NMEA 0183 sentences: the converter writes them into one buffer,
 * and the loop cuts that text at its CRs into records that carry the message's own timestamp.
 */
#include "output/converted.h"

#include <algorithm>
#include <cstring>

namespace vcomms {

std::vector<N183Sentence> ConvertedSentences(cvn2k_converter& converter, const N2kMessage& message,
                                             int64_t unixMicros) {
  std::vector<N183Sentence> sentences;
  char text[1024];
  size_t written = 0;
  cvn2k_convert(&converter, static_cast<double>(unixMicros) / 1e6, message.pgn, message.source,
                message.data, std::min<size_t>(message.length, sizeof message.data), text,
                sizeof text, &written);
  for (size_t at = 0; at < written;) {
    // With no CR left, the rest is the last sentence, and the step of length + 2 ends the loop.
    const char* end = static_cast<const char*>(std::memchr(text + at, '\r', written - at));
    const size_t length = (end == nullptr ? written : static_cast<size_t>(end - text)) - at;
    N183Sentence& sentence = sentences.emplace_back();
    sentence.timestamp = message.timestamp;
    sentence.length = static_cast<uint32_t>(std::min(length, sizeof sentence.text));
    std::memcpy(sentence.text, text + at, sentence.length);
    at += length + 2;
  }
  return sentences;
}

}  // namespace vcomms
