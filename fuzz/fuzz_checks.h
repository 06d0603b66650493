// What the fuzz targets check besides the sanitizers: the bounds that every
// message offered to the reply hook and every record filed into a receive
// queue must keep.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "codec/dispatcher.h"
#include "codec/stream_decoder.h"
#include "queue/link_queues.h"

namespace corvane::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// A reply hook that checks the parsed view and consumes every third offer, so
// that both outcomes of an offer are exercised.
inline bool CheckingHook(void* context, const ParsedBstMessage& m) {
  Require(m.parsed);
  Require(m.message + m.messageLength <= sizeof m.bytes);
  Require(m.messageLength == m.length + 2);
  Require(m.id == m.bytes[m.message] && m.length == m.bytes[m.message + 1]);
  if (m.hasN2k) {
    Require(m.n2kLength <= N2K_MAX_DATA);
    Require(m.n2kData + m.n2kLength <= sizeof m.bytes);
  }
  Require(m.origin != ORIGIN_N2K_PROPRIETARY || m.hasN2k);
  auto* offers = static_cast<uint32_t*>(context);
  return ++*offers % 3 == 0;
}

// The receive side of a link, with the checking hook offered every message.
struct FuzzInstance {
  uint32_t offers = 0;
  std::unique_ptr<LinkQueues> queues = std::make_unique<LinkQueues>();
  ReceiveQueues sink = queues->Receive({&CheckingHook, &offers});
  std::unique_ptr<StreamDecoder> decoder = std::make_unique<StreamDecoder>();

  void Feed(uint8_t b) { decoder->Feed(b, 0, sink); }

  // Empties the receive queues, checking every record.
  void DrainAndCheck() {
    N2kMessage n2k;
    while (queues->n2kRxQueue.Pop(n2k) == RC_OK) Require(n2k.length <= N2K_MAX_DATA);
    BstMessage bst;
    while (queues->bstRxQueue.Pop(bst) == RC_OK) Require(bst.length + 2 <= BST_MAX_FRAME_CONTENT);
    N183Sentence sentence;
    while (queues->n183RxQueue.Pop(sentence) == RC_OK) {
      Require(sentence.length >= 1 && sentence.length <= N183_MAX_SENTENCE);
      Require(sentence.text[0] == '$' || sentence.text[0] == '!');
    }
  }
};

}  // namespace corvane::fuzz
