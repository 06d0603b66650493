// The one rule by which a received byte finds its deserialiser: BST frames
// and NMEA 0183 sentences share the line, every byte goes to the BST
// deserialiser first, and only a byte it reports as outside any frame goes on
// to the NMEA 0183 deserialiser. The router reports what each byte
// completed; what to do with it is its user's business (the library's stream
// decoder dispatches and files, the simulator records and answers, the log
// reader prints).
#pragma once

#include <cstdint>

#include "codec/bst_frame.h"
#include "codec/n183_sentence.h"

namespace corvane {

// What one byte of the received stream completed.
enum class LinkEvent : uint8_t {
  kNone,                  // nothing ended with this byte
  kFrame,                 // a BST frame ended; the frame deserialiser holds its content
  kFrameTooLong,          // a frame outgrew the frame buffer and was abandoned
  kSentence,              // a sentence ended and passed its checks
  kSentenceBadChecksum,   // a sentence ended with a checksum that does not match
  kSentenceBadCharacter,  // a sentence ended holding a character outside 0x20..0x7D
  kSentenceTooLong,       // a sentence outgrew its buffer and was abandoned
};

// True for the events with which a sentence ends, good or rejected.
constexpr bool EndsSentence(LinkEvent e) {
  return e == LinkEvent::kSentence || e == LinkEvent::kSentenceBadChecksum ||
         e == LinkEvent::kSentenceBadCharacter || e == LinkEvent::kSentenceTooLong;
}

// The sentence deserialiser's verdict behind a sentence event.
constexpr DeserialiseResult SentenceVerdict(LinkEvent e) {
  switch (e) {
    case LinkEvent::kSentence:
      return DESER_MESSAGE_COMPLETE;
    case LinkEvent::kSentenceBadChecksum:
      return DESER_BAD_CHECKSUM;
    case LinkEvent::kSentenceBadCharacter:
      return DESER_BAD_CHARACTER;
    case LinkEvent::kSentenceTooLong:
      return DESER_OVERFLOW;
    default:
      return DESER_OUTSIDE_MESSAGE;
  }
}

// Feeds one byte to the deserialiser it belongs to and reports what it
// completed. After kFrame, `frames.GetMessageBuffer()` holds the frame's
// content (id, L, data, checksum); after a sentence event, `sentences` holds
// the sentence.
inline LinkEvent RouteReceivedByte(BST_Deserialise& frames, N183_Deserialise& sentences,
                                   uint8_t b) {
  switch (frames.ProcessByte(b)) {
    case DESER_OUTSIDE_MESSAGE:
      break;
    case DESER_MESSAGE_COMPLETE:
      return LinkEvent::kFrame;
    case DESER_OVERFLOW:
      return LinkEvent::kFrameTooLong;
    default:
      return LinkEvent::kNone;
  }
  switch (sentences.ProcessByte(b)) {
    case DESER_MESSAGE_COMPLETE:
      return LinkEvent::kSentence;
    case DESER_BAD_CHECKSUM:
      return LinkEvent::kSentenceBadChecksum;
    case DESER_BAD_CHARACTER:
      return LinkEvent::kSentenceBadCharacter;
    case DESER_OVERFLOW:
      return LinkEvent::kSentenceTooLong;
    default:
      return LinkEvent::kNone;
  }
}

// The two deserialisers of one received stream, with the router between them.
class LinkRouter {
 public:
  LinkRouter() = default;
  LinkRouter(const LinkRouter&) = delete;
  LinkRouter& operator=(const LinkRouter&) = delete;

  LinkEvent Feed(uint8_t b) { return RouteReceivedByte(frames_, sentences_, b); }
  // The tick count at which the bytes fed from now on arrived.
  void SetTime(uint32_t now) { sentences_.SetTime(now); }

  // The content of the frame just completed (after kFrame).
  const ByteBuffer& Frame() const { return *frames_.GetMessageBuffer(); }
  // The sentence just ended (after a sentence event).
  const N183_Deserialise& Sentences() const { return sentences_; }

 private:
  BST_Deserialise frames_;
  N183_Deserialise sentences_;
};

}  // namespace corvane
