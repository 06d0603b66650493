// Splits a received byte stream into BST frames and NMEA 0183 sentences the
// way the library's receive path does (a byte goes to the sentence
// deserialiser only when the frame deserialiser reports it outside any
// frame), but reports every sentence that ends, with its verdict, so that
// rejected ones can be recorded too.
#pragma once

#include <cstdint>
#include <memory>

#include "codec/bst_frame.h"
#include "codec/n183_sentence.h"

namespace corvane::sim {

// True for the results with which a sentence ends.
inline bool EndsSentence(DeserialiseResult r) {
  return r == DESER_MESSAGE_COMPLETE || r == DESER_BAD_CHECKSUM || r == DESER_BAD_CHARACTER ||
         r == DESER_OVERFLOW;
}

class LinkReader {
 public:
  // `onFrame(const ByteBuffer& content)` gets each completed frame's content
  // (id, L, data, checksum); `onSentence(const SentenceInfo&, DeserialiseResult)`
  // each ended sentence.
  template <class OnFrame, class OnSentence>
  void Feed(uint8_t b, OnFrame&& onFrame, OnSentence&& onSentence) {
    const DeserialiseResult r = bst_->ProcessByte(b);
    if (r == DESER_MESSAGE_COMPLETE) {
      onFrame(*bst_->GetMessageBuffer());
    } else if (r == DESER_OUTSIDE_MESSAGE) {
      const DeserialiseResult s = n183_->ProcessByte(b);
      if (EndsSentence(s)) onSentence(n183_->GetSentenceInfo(), s);
    }
  }

  // Forgets any frame or sentence in progress.
  void Reset() {
    bst_ = std::make_unique<BST_Deserialise>();
    n183_ = std::make_unique<N183_Deserialise>();
  }

 private:
  std::unique_ptr<BST_Deserialise> bst_ = std::make_unique<BST_Deserialise>();
  std::unique_ptr<N183_Deserialise> n183_ = std::make_unique<N183_Deserialise>();
};

}  // namespace corvane::sim
