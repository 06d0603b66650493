#include "queue/message_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace corvane {
namespace {

N2kMessage Tagged(uint32_t tag) {
  N2kMessage m{};
  m.pgn = tag;
  m.length = 8;
  std::memset(m.data, static_cast<int>(tag & 0xFF), sizeof m.data);
  return m;
}

// Pops everything and checks that the tags run from `first` upwards.
void ExpectDrainsInOrder(MessageQueue<N2kMessage>& q, uint32_t first, uint32_t count) {
  N2kMessage out{};
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_EQ(q.Pop(out), RC_OK) << "record " << i;
    ASSERT_EQ(out.pgn, first + i);
    ASSERT_EQ(out.data[223], static_cast<uint8_t>((first + i) & 0xFF));
  }
  EXPECT_EQ(q.Pop(out), RC_QUEUE_EMPTY);
  EXPECT_EQ(q.Size(), 0u);
}

TEST(MessageQueue, FullQueueDropsItsOldestRecordAndKeepsTheNewest) {
  auto q = std::make_unique<MessageQueue<N2kMessage>>();
  for (uint32_t tag = 1; tag <= 1000; ++tag) ASSERT_EQ(q->Push(Tagged(tag)), RC_OK) << tag;
  EXPECT_EQ(q->Size(), 1000u);
  EXPECT_EQ(q->Push(Tagged(1001)), RC_QUEUE_OVERFLOW);
  EXPECT_EQ(q->Size(), 1000u);
  // Keeps overflowing, one record at a time, while it stays full.
  EXPECT_EQ(q->Push(Tagged(1002)), RC_QUEUE_OVERFLOW);
  ExpectDrainsInOrder(*q, 3, 1000);
}

TEST(MessageQueue, RecordsComeOutInOrderAcrossTheEndOfTheRing) {
  auto q = std::make_unique<MessageQueue<N2kMessage>>();
  uint32_t next = 0;
  uint32_t expected = 0;
  N2kMessage out{};
  // Interleave pushes and pops so that the ring wraps several times with a
  // varying fill level.
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 700; ++i) ASSERT_EQ(q->Push(Tagged(next++)), RC_OK);
    for (int i = 0; i < 650; ++i) {
      ASSERT_EQ(q->Pop(out), RC_OK);
      ASSERT_EQ(out.pgn, expected++);
    }
  }
  EXPECT_EQ(q->Size(), 250u);
  ExpectDrainsInOrder(*q, expected, 250);
}

TEST(MessageQueue, PopOnEmptyLeavesTheOutputUntouched) {
  auto q = std::make_unique<MessageQueue<N183Sentence>>();
  N183Sentence out;
  std::memset(&out, 0xA5, sizeof out);
  N183Sentence before = out;
  EXPECT_EQ(q->Pop(out), RC_QUEUE_EMPTY);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);

  // Also once the queue has held records and was emptied by a flush.
  ASSERT_EQ(q->Push(N183Sentence{}), RC_OK);
  ASSERT_EQ(q->Flush(), RC_OK);
  EXPECT_EQ(q->Pop(out), RC_QUEUE_EMPTY);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
}

TEST(MessageQueue, FlushEmptiesAndTheQueueWorksAfterwards) {
  auto q = std::make_unique<MessageQueue<N2kMessage>>();
  EXPECT_EQ(q->Flush(), RC_OK);  // already empty
  EXPECT_TRUE(q->IsEmpty());
  for (uint32_t tag = 0; tag < 1005; ++tag) q->Push(Tagged(tag));
  EXPECT_FALSE(q->IsEmpty());
  EXPECT_EQ(q->Flush(), RC_OK);
  EXPECT_EQ(q->Size(), 0u);
  EXPECT_TRUE(q->IsEmpty());
  for (uint32_t tag = 50; tag < 60; ++tag) ASSERT_EQ(q->Push(Tagged(tag)), RC_OK);
  ExpectDrainsInOrder(*q, 50, 10);
}

TEST(MessageQueue, PushSetsTheInstalledEventOnly) {
  auto q = std::make_unique<MessageQueue<N2kMessage>>();
  auto event = platform::Event::Create(false);
  ASSERT_TRUE(event);
  q->SetPushEvent(event.get());
  EXPECT_EQ(platform::WaitOne(*event, 0), platform::WaitResult::kTimeout);
  // Every Push sets it, a full queue's too; Pop and Flush do not.
  for (uint32_t tag = 0; tag < MessageQueue<N2kMessage>::kCapacity + 1; ++tag) {
    q->Push(Tagged(tag));
    ASSERT_EQ(platform::WaitOne(*event, 0), platform::WaitResult::kObject0) << tag;
  }
  N2kMessage out{};
  q->Pop(out);
  q->Flush();
  EXPECT_EQ(platform::WaitOne(*event, 0), platform::WaitResult::kTimeout);
  // Removed, it is no longer set.
  q->SetPushEvent(nullptr);
  q->Push(Tagged(1));
  EXPECT_EQ(platform::WaitOne(*event, 0), platform::WaitResult::kTimeout);
}

}  // namespace
}  // namespace corvane
