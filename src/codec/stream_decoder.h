// The receiving side of the link's byte stream. BST frames and NMEA 0183
// sentences share the line: every byte goes to the BST deserialiser first,
// and only a byte it reports as outside any frame goes on to the NMEA 0183
// deserialiser. Completed frames are dispatched; completed sentences are
// either armoured device messages, which are de-armoured and dispatched, or
// plain sentences, which are filed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/bst_frame.h"
#include "codec/dispatcher.h"
#include "codec/n183_sentence.h"

namespace corvane {

// Feeds one byte through the two deserialisers. `onFrame(const ByteBuffer&)`
// is called when it completes a BST frame, `onSentence(const
// N183_Deserialise&)` when it completes a sentence that passed its checks.
// For readers that want the frames themselves, bad checksums included.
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

// Handles a sentence that `sentences` has just completed: an armoured
// sentence (it begins "!PQVZB") is de-armoured and dispatched as a BST
// message of origin ORIGIN_ARMOURED_SENTENCE (or dropped when it has no
// payload field); any other sentence is filed.
void HandleReceivedSentence(const N183_Deserialise& sentences, ReceiveSink& sink);

// The two deserialisers of one link and the path from a byte to the sink.
// Used by one thread at a time.
class StreamDecoder {
 public:
  StreamDecoder() = default;
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  void Feed(uint8_t b, ReceiveSink& sink) {
    FeedReceivedByte(
        frames_, sentences_, b,
        [&](const ByteBuffer& frame) { DispatchBstMessage(frame, ORIGIN_BST_FRAME, sink); },
        [&](const N183_Deserialise& sentences) { HandleReceivedSentence(sentences, sink); });
  }
  void Feed(const uint8_t* bytes, size_t count, ReceiveSink& sink) {
    for (size_t i = 0; i < count; ++i) Feed(bytes[i], sink);
  }

 private:
  BST_Deserialise frames_;
  N183_Deserialise sentences_;
};

}  // namespace corvane
