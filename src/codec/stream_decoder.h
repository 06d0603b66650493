// The receiving side of the link's byte stream. The router (link_router.h)
// splits it into BST frames and NMEA 0183 sentences; completed frames are
// dispatched; completed sentences are either armoured device messages, which
// are de-armoured and dispatched, or plain sentences, which are filed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/bst_frame.h"
#include "codec/counter.h"
#include "codec/dispatcher.h"
#include "codec/link_router.h"
#include "codec/n183_sentence.h"

namespace corvane {

// Feeds one byte through the two deserialisers. `onFrame(const ByteBuffer&)`
// is called when it completes a BST frame, `onSentence(const
// N183_Deserialise&)` when it completes a sentence that passed its checks.
// For readers that want the frames themselves, bad checksums included.
template <class OnFrame, class OnSentence>
inline void FeedReceivedByte(BST_Deserialise& bst, N183_Deserialise& n183, uint8_t b,
                             OnFrame&& onFrame, OnSentence&& onSentence) {
  switch (RouteReceivedByte(bst, n183, b)) {
    case LinkEvent::kFrame:
      onFrame(*bst.GetMessageBuffer());
      break;
    case LinkEvent::kSentence:
      onSentence(n183);
      break;
    default:
      break;
  }
}

// What became of a completed sentence.
struct SentenceHandled {
  bool armoured;  // it was an armoured sentence
  // For an armoured sentence with a payload field, what became of the
  // message it carried; kTooShort when it had no payload.
  Dispatched dispatched;
};

// Handles a sentence that `sentences` has just completed, at tick count
// `now`: an armoured sentence (it begins "!PQVZB") is de-armoured and
// dispatched as a BST message of origin ORIGIN_ARMOURED_SENTENCE (or dropped
// when it has no payload field); any other sentence is filed.
SentenceHandled HandleReceivedSentence(const N183_Deserialise& sentences, uint32_t now,
                                       ReceiveSink& sink);

// What one stream decoder has seen since it was built. Written by the
// decoder's thread only; any thread may read.
struct ReceiveCounters {
  Counter bstFrames;         // complete BST frames, good or bad
  Counter bstBadChecksum;    // frames dropped for their checksum
  Counter bstTooLong;        // frames abandoned for outgrowing the frame buffer
  Counter bstMalformed;      // frames whose checksum held but that made no sense
  Counter bstTooShort;       // frames (or armoured payloads) of fewer than 3 bytes
  Counter n183Sentences;     // sentences that passed their checks, armoured ones too
  Counter n183BadChecksum;   // sentences dropped for their checksum
  Counter n183BadCharacter;  // sentences dropped for a character outside 0x20..0x7D
  Counter n183TooLong;       // sentences dropped for their length
  Counter armoured;          // armoured sentences among the good ones
};

// The two deserialisers of one link and the path from a byte to the sink.
// Fed by one thread at a time; its counters may be read from any thread.
class StreamDecoder {
 public:
  StreamDecoder() = default;
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  // Feeds bytes that arrived at tick count `now`, the time stamp of what
  // they complete. The decoder reads no clock of its own.
  void Feed(uint8_t b, uint32_t now, ReceiveSink& sink) {
    router_.SetTime(now);
    switch (router_.Feed(b)) {
      case LinkEvent::kNone:
        break;
      case LinkEvent::kFrame:
        counters_.bstFrames.Add();
        Count(DispatchBstMessage(router_.Frame(), ORIGIN_BST_FRAME, now, sink));
        break;
      case LinkEvent::kFrameTooLong:
        counters_.bstTooLong.Add();
        break;
      case LinkEvent::kSentence: {
        counters_.n183Sentences.Add();
        const SentenceHandled handled = HandleReceivedSentence(router_.Sentences(), now, sink);
        if (handled.armoured) {
          counters_.armoured.Add();
          Count(handled.dispatched);
        }
        break;
      }
      case LinkEvent::kSentenceBadChecksum:
        counters_.n183BadChecksum.Add();
        break;
      case LinkEvent::kSentenceBadCharacter:
        counters_.n183BadCharacter.Add();
        break;
      case LinkEvent::kSentenceTooLong:
        counters_.n183TooLong.Add();
        break;
    }
  }
  void Feed(const uint8_t* bytes, size_t count, uint32_t now, ReceiveSink& sink) {
    for (size_t i = 0; i < count; ++i) Feed(bytes[i], now, sink);
  }

  const ReceiveCounters& Counters() const { return counters_; }

 private:
  void Count(Dispatched dispatched) {
    if (dispatched == Dispatched::kBadChecksum) counters_.bstBadChecksum.Add();
    if (dispatched == Dispatched::kMalformed) counters_.bstMalformed.Add();
    if (dispatched == Dispatched::kTooShort) counters_.bstTooShort.Add();
  }

  LinkRouter router_;
  ReceiveCounters counters_;
};

}  // namespace corvane
