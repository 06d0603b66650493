// How the receive path chains its two deserialisers: every byte goes to the
// BST deserialiser first; only a byte it reports as outside any frame goes on
// to the NMEA 0183 deserialiser.
#pragma once

#include <cstdint>

#include "codec/bst_frame.h"
#include "codec/n183_sentence.h"

namespace corvane {

// Feeds one received byte. `onFrame(const ByteBuffer&)` is called when it
// completes a BST frame, `onSentence(const N183_Deserialise&)` when it
// completes a sentence that passed its checks.
template <class OnFrame, class OnSentence>
inline void FeedReceivedByte(BST_Deserialise& bst, N183_Deserialise& n183, uint8_t b,
                             OnFrame&& onFrame, OnSentence&& onSentence) {
  const DeserialiseResult frameResult = bst.ProcessByte(b);
  if (frameResult == DESER_OUTSIDE_MESSAGE) {
    if (n183.ProcessByte(b) == DESER_MESSAGE_COMPLETE) onSentence(n183);
  } else if (frameResult == DESER_MESSAGE_COMPLETE) {
    onFrame(*bst.GetMessageBuffer());
  }
}

}  // namespace corvane
