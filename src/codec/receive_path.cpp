/*
 * Connects an instance's two deserialisers to its dispatcher and its sentence queue. Both lambdas
 * in ProcessReceivedByte run inside FeedReceivedByte, so a completed frame or sentence is handled
 * before the next byte is fed. Binary frames and de-armoured payloads meet again in
 * DispatchBstMessage, where the origin argument tells them apart.
 */
#include "codec/receive_path.h"

#include <cstring>
#include <new>

#include "codec/armour.h"
#include "codec/dispatcher.h"
#include "codec/receive_chain.h"
#include "interface/comms_instance.h"

namespace corvane {

namespace {

bool IsArmoured(const SentenceInfo& sentence) {
  // The length is tested first, so that memcmp never reads beyond a sentence shorter than the tag.
  return sentence.length >= ARMOURED_ADDRESS_LENGTH &&
         std::memcmp(sentence.text, ARMOURED_TAG, ARMOURED_ADDRESS_LENGTH) == 0;
}

void DispatchArmoured(CommsInstance& instance, const SentenceInfo& sentence) {
  const int32_t start = FindArmouredPayload(sentence.text, sentence.length);
  if (start < 0) return;  // no payload field: nothing to dispatch
  try {
    ByteBuffer bytes(sentence.capacity);
    // `start` is not negative here, so the cast holds: a payload starting at 14 in a 60-character
    // sentence leaves 46 characters.
    DearmourSixBit(sentence.text + start, sentence.length - static_cast<uint32_t>(start), bytes);
    DispatchBstMessage(instance, bytes, ORIGIN_ARMOURED_SENTENCE);
  } catch (const std::bad_alloc&) {
    // Without memory for the decoded bytes the sentence is dropped.
  }
}

}  // namespace

void HandleReceivedSentence(CommsInstance& instance, const N183_Deserialise& sentences) {
  const SentenceInfo sentence = sentences.GetSentenceInfo();
  if (IsArmoured(sentence)) {
    DispatchArmoured(instance, sentence);
    return;
  }
  N183Sentence record{};
  sentences.CopySentence(record);
  instance.n183RxQueue.Push(record);
}

void ProcessReceivedByte(CommsInstance& instance, uint8_t b) {
  FeedReceivedByte(
      instance.bstDeserialiser, instance.n183Deserialiser, b,
      [&](const ByteBuffer& frame) { DispatchBstMessage(instance, frame, ORIGIN_BST_FRAME); },
      [&](const N183_Deserialise& sentences) { HandleReceivedSentence(instance, sentences); });
}

}  // namespace corvane
