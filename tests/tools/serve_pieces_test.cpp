// Pieces of vcomms serve that can be tested without a link: the hand-off
// from the library's callbacks to the event loop.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <memory>

#include "serve/feed.h"

using namespace vcomms::serve;

namespace {

template <class Message>
std::unique_ptr<Batch> Of(size_t count) {
  auto batch = std::make_unique<Batch>();
  for (size_t i = 0; i < count; ++i) batch->push_back(Received{0, Message{}});
  return batch;
}

// With the loop stalled, kMaxQueued records wait and no more: each batch
// beyond is dropped and counted by its kind, the total being their sum.
// Once the loop has caught up, batches are taken again.
TEST(ServeFeed, DropsPastTheBoundCountingEachKind) {
  asio::io_context loop;     // not running yet
  size_t delivered[3] = {};  // by the index of the record's kind in Received
  Feed feed(loop, [&](Batch& batch) {
    for (const Received& r : batch) ++delivered[r.record.index()];
  });
  for (size_t i = 0; i < Feed::kMaxQueued / 250; ++i)
    feed.HandOff(kSentences, Of<N183Sentence>(250));
  EXPECT_EQ(feed.Dropped(), 0u);

  feed.HandOff(kN2k, Of<N2kMessage>(3));
  feed.HandOff(kSentences, Of<N183Sentence>(5));
  feed.HandOff(kBst, Of<BstMessage>(7));
  feed.HandOff(kN2k, Of<N2kMessage>(1));
  EXPECT_EQ(feed.Dropped(kN2k), 4u);
  EXPECT_EQ(feed.Dropped(kSentences), 5u);
  EXPECT_EQ(feed.Dropped(kBst), 7u);
  EXPECT_EQ(feed.Dropped(), 16u);

  loop.run();
  EXPECT_EQ(delivered[0], Feed::kMaxQueued);
  EXPECT_EQ(delivered[1] + delivered[2], 0u);

  loop.restart();
  feed.HandOff(kN2k, Of<N2kMessage>(3));
  feed.HandOff(kBst, Of<BstMessage>(2));
  loop.run();
  EXPECT_EQ(delivered[1], 3u);
  EXPECT_EQ(delivered[2], 2u);
  EXPECT_EQ(feed.Dropped(), 16u);
}

}  // namespace
