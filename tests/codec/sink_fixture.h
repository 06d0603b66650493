// The receive side of one link without a port: its six queues, the sink that
// files into them, a stream decoder, and a reply hook that records what it
// is offered. Also a command channel onto the same queues, for the sending
// side of armoured sentences.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/dispatcher.h"
#include "codec/stream_decoder.h"
#include "codec_test_util.h"
#include "command/command_channel.h"
#include "command/response_tracker.h"
#include "queue/link_queues.h"

namespace corvane::test {

struct Offered {
  uint32_t id;
  uint32_t length;
  MessageOrigin origin;
  uint8_t source;
  uint32_t receivedAt;
  Bytes message;  // from its id byte, messageLength bytes
};

template <class Record>
std::vector<Record> Drain(MessageQueue<Record>& queue) {
  std::vector<Record> records;
  Record r;
  while (queue.Pop(r) == RC_OK) records.push_back(r);
  return records;
}

class SinkTest : public ::testing::Test {
 protected:
  // Installs a hook that records every offer and consumes when `consume`.
  void InstallHook(bool consume) {
    consume_ = consume;
    sink = std::make_unique<ReceiveQueues>(queues->Receive({&SinkTest::Offer, this}));
  }

  // Feeds received bytes through the stream decoder into the sink, as
  // arrived at the tick count `now`.
  void Feed(const Bytes& bytes) { decoder->Feed(bytes.data(), bytes.size(), now, *sink); }

  uint32_t now = 0x00C0FFEEu;

  std::unique_ptr<LinkQueues> queues = std::make_unique<LinkQueues>();
  // Without InstallHook, nothing is offered a message.
  std::unique_ptr<ReceiveQueues> sink = std::make_unique<ReceiveQueues>(queues->Receive({}));
  std::unique_ptr<StreamDecoder> decoder = std::make_unique<StreamDecoder>();
  ResponseTracker tracker;
  CommandChannel commands{queues->Transmit(), tracker};
  std::vector<Offered> offered;

 private:
  static bool Offer(void* context, const ParsedBstMessage& m) {
    auto* self = static_cast<SinkTest*>(context);
    EXPECT_TRUE(m.parsed);
    self->offered.push_back({m.id, m.length, m.origin, m.source, m.receivedAt,
                             Bytes(m.MessageBytes(), m.MessageBytes() + m.messageLength)});
    return self->consume_;
  }
  bool consume_ = false;
};

}  // namespace corvane::test
