/*
 * Decides what becomes of a completed sentence and reports it to the caller. An armoured one is
 * decoded and its dispatch result returned; a plain one is copied into a record and filed with the
 * sink.
 */
#include "codec/stream_decoder.h"

#include <cstring>
#include <new>

#include "codec/armour.h"

namespace corvane {

namespace {

bool IsArmoured(const SentenceInfo& sentence) {
  return sentence.length >= ARMOURED_ADDRESS_LENGTH &&
         std::memcmp(sentence.text, ARMOURED_TAG, ARMOURED_ADDRESS_LENGTH) == 0;
}

Dispatched DispatchArmoured(const SentenceInfo& sentence, uint32_t now, ReceiveSink& sink) {
  const int32_t start = FindArmouredPayload(sentence.text, sentence.length);
  // StreamDecoder::Count adds this result to bstTooShort, together with undersized frames.
  if (start < 0) return Dispatched::kTooShort;  // no payload field: nothing to dispatch
  try {
    ByteBuffer bytes(sentence.capacity);
    DearmourSixBit(sentence.text + start, sentence.length - static_cast<uint32_t>(start), bytes);
    return DispatchBstMessage(bytes, ORIGIN_ARMOURED_SENTENCE, now, sink);
  } catch (const std::bad_alloc&) {
    // Without memory for the decoded bytes the sentence is dropped.
    return Dispatched::kTooShort;
  }
}

}  // namespace

SentenceHandled HandleReceivedSentence(const N183_Deserialise& sentences, uint32_t now,
                                       ReceiveSink& sink) {
  const SentenceInfo sentence = sentences.GetSentenceInfo();
  if (IsArmoured(sentence)) return {true, DispatchArmoured(sentence, now, sink)};
  N183Sentence record{};
  sentences.CopySentence(record);
  sink.FileSentence(record);
  // The second value is only a filler: StreamDecoder::Feed looks at it just when the first is
  // true.
  return {false, Dispatched::kDelivered};
}

}  // namespace corvane
