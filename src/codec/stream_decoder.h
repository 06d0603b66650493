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
#include "platform/counter.h"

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

// What became of a completed sentence.
struct SentenceHandled {
  bool armoured;  // it was an armoured sentence
  // For an armoured sentence with a payload field, what became of the
  // message it carried; kTooShort when it had no payload.
  Dispatched dispatched;
};

// Handles a sentence that `sentences` has just completed: an armoured
// sentence (it begins "!PQVZB") is de-armoured and dispatched as a BST
// message of origin ORIGIN_ARMOURED_SENTENCE (or dropped when it has no
// payload field); any other sentence is filed.
SentenceHandled HandleReceivedSentence(const N183_Deserialise& sentences, ReceiveSink& sink);

// What one stream decoder has seen since it was built. Written by the
// decoder's thread only; any thread may read.
struct ReceiveCounters {
  platform::Counter bstFrames;         // complete BST frames, good or bad
  platform::Counter bstBadChecksum;    // frames dropped for their checksum
  platform::Counter bstTooLong;        // frames abandoned for outgrowing the frame buffer
  platform::Counter bstMalformed;      // frames whose checksum held but that made no sense
  platform::Counter n183Sentences;     // sentences that passed their checks, armoured ones too
  platform::Counter n183BadChecksum;   // sentences dropped for their checksum
  platform::Counter n183BadCharacter;  // sentences dropped for a character outside 0x20..0x7D
  platform::Counter n183TooLong;       // sentences dropped for their length
  platform::Counter armoured;          // armoured sentences among the good ones
};

// The two deserialisers of one link and the path from a byte to the sink.
// Fed by one thread at a time; its counters may be read from any thread.
class StreamDecoder {
 public:
  StreamDecoder() = default;
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  void Feed(uint8_t b, ReceiveSink& sink) {
    const DeserialiseResult frame = frames_.ProcessByte(b);
    if (frame == DESER_OUTSIDE_MESSAGE) {
      FeedSentenceByte(b, sink);
    } else if (frame == DESER_MESSAGE_COMPLETE) {
      counters_.bstFrames.Add();
      Count(DispatchBstMessage(*frames_.GetMessageBuffer(), ORIGIN_BST_FRAME, sink));
    } else if (frame == DESER_OVERFLOW) {
      counters_.bstTooLong.Add();
    }
  }
  void Feed(const uint8_t* bytes, size_t count, ReceiveSink& sink) {
    for (size_t i = 0; i < count; ++i) Feed(bytes[i], sink);
  }

  const ReceiveCounters& Counters() const { return counters_; }

 private:
  void FeedSentenceByte(uint8_t b, ReceiveSink& sink) {
    switch (sentences_.ProcessByte(b)) {
      case DESER_MESSAGE_COMPLETE: {
        counters_.n183Sentences.Add();
        const SentenceHandled handled = HandleReceivedSentence(sentences_, sink);
        if (handled.armoured) {
          counters_.armoured.Add();
          Count(handled.dispatched);
        }
        break;
      }
      case DESER_BAD_CHECKSUM:
        counters_.n183BadChecksum.Add();
        break;
      case DESER_BAD_CHARACTER:
        counters_.n183BadCharacter.Add();
        break;
      case DESER_OVERFLOW:
        counters_.n183TooLong.Add();
        break;
      default:
        break;
    }
  }
  void Count(Dispatched dispatched) {
    if (dispatched == Dispatched::kBadChecksum) counters_.bstBadChecksum.Add();
    if (dispatched == Dispatched::kMalformed) counters_.bstMalformed.Add();
  }

  BST_Deserialise frames_;
  N183_Deserialise sentences_;
  ReceiveCounters counters_;
};

}  // namespace corvane
