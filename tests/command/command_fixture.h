// A created instance for the command tests, with access to its internals,
// and helpers that feed received BST messages through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/byte_buffer.h"
#include "codec/dispatcher.h"
#include "corvane/vcomms.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

namespace corvane::testing {

using Bytes = std::vector<uint8_t>;

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VCommsCreate(&handle), RC_OK);
    instance = LookupInstance(handle);
    ASSERT_TRUE(instance);
  }
  void TearDown() override {
    instance.reset();
    VCommsDestroy(handle);
  }

  // Frames `message` (id, L, data) with its checksum and hands it to the
  // dispatcher as the receive worker would.
  void Feed(const Bytes& message, MessageOrigin origin = ORIGIN_BST_FRAME) {
    ByteBuffer buffer(300);
    uint8_t sum = 0;
    for (uint8_t b : message) {
      buffer.Append(b);
      sum = static_cast<uint8_t>(sum + b);
    }
    buffer.Append(static_cast<uint8_t>(-sum));
    DispatchBstMessage(buffer, origin, instance->link.Now(), instance->receiveSink);
  }

  // A device-protocol reply: code, part number, ten header bytes, then data.
  static Bytes Reply(uint8_t code, uint8_t part, const Bytes& data = {}, uint8_t bstId = 0xA0) {
    Bytes m{bstId, static_cast<uint8_t>(12 + data.size()), code, part, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            0};
    for (uint8_t b : data) m.push_back(b);
    return m;
  }

  // `inner` wrapped in the maker's PGN 126720 message from `source`, carried
  // in a received 0x93 NMEA 2000 frame.
  static Bytes ViaN2k(const Bytes& inner, uint8_t source) {
    const uint8_t n = static_cast<uint8_t>(inner.size() + 2);
    Bytes m{0x93,
            static_cast<uint8_t>(n + 11),
            7,
            0x00,
            0xEF,
            0x01,
            0xFF,
            source,
            0,
            0,
            0,
            0,
            n,
            MAKER_N2K_HEADER[0],
            MAKER_N2K_HEADER[1]};
    for (uint8_t b : inner) m.push_back(b);
    return m;
  }

  // The BST messages the dispatcher put on the BST receive queue.
  std::vector<BstMessage> DrainBstRx() {
    std::vector<BstMessage> out;
    BstMessage m;
    while (instance->queues.bstRxQueue.Pop(m) == RC_OK) out.push_back(m);
    return out;
  }

  int32_t handle = 0;
  std::shared_ptr<CommsInstance> instance;
};

}  // namespace corvane::testing
