// A CommsInstance on which the codec's receive and send paths run without a
// port, with a reply hook that records what it is offered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codec/dispatcher.h"
#include "codec_test_util.h"
#include "interface/comms_instance.h"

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

class InstanceTest : public ::testing::Test {
 protected:
  // Installs a hook that records every offer and consumes when `consume`.
  void InstallHook(bool consume) {
    consume_ = consume;
    instance->replyHook = {&InstanceTest::Offer, this};
  }

  std::unique_ptr<CommsInstance> instance = std::make_unique<CommsInstance>();
  std::vector<Offered> offered;

 private:
  static bool Offer(void* context, const ParsedBstMessage& m) {
    auto* self = static_cast<InstanceTest*>(context);
    EXPECT_TRUE(m.parsed);
    self->offered.push_back({m.id, m.length, m.origin, m.source, m.receivedAt,
                             Bytes(m.MessageBytes(), m.MessageBytes() + m.messageLength)});
    return self->consume_;
  }
  bool consume_ = false;
};

}  // namespace corvane::test
