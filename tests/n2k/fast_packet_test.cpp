// Reassembling fast packets from CAN frames.
#include <gtest/gtest.h>

#include <vector>

#include "corvane/n2k.h"

namespace {

// A fast-packet PGN: the proprietary range is one whatever the table holds.
constexpr uint32_t kPgn = 130900;

// The frames of a packet of `message`, with sequence number `sequence`.
std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& message, uint8_t sequence) {
  std::vector<std::vector<uint8_t>> frames;
  std::size_t pos = 0;
  // The test on index 0 gives an empty message its one frame, which carries the length 0 and
  // padding.
  for (uint8_t index = 0; index == 0 || pos < message.size(); ++index) {
    // The sequence number fills the top three bits and the frame index the lower five: sequence 3,
    // frame 1 is 0x61.
    std::vector<uint8_t> frame{static_cast<uint8_t>(sequence << 5 | index)};
    // The length byte leaves the first frame 6 bytes of payload where later frames have 7, so 13
    // bytes fill two frames and 14 need a third.
    if (index == 0) frame.push_back(static_cast<uint8_t>(message.size()));
    while (frame.size() < 8) frame.push_back(pos < message.size() ? message[pos++] : 0xFF);
    frames.push_back(frame);
  }
  return frames;
}

// Multiplying by 7 keeps all bytes distinct for sizes up to 256, so swapped or repeated frames
// change the result.
std::vector<uint8_t> Message(std::size_t size) {
  std::vector<uint8_t> m(size);
  for (std::size_t i = 0; i < size; ++i) m[i] = static_cast<uint8_t>(i * 7 + 1);
  return m;
}

// Holds a copy of the data, so a comparison does not depend on what later calls do to the
// reassembler. It stays empty unless the result is 1.
struct Fed {
  int result;
  std::vector<uint8_t> data;
};

Fed Feed(cvn2k_reassembler& r, uint8_t source, const std::vector<uint8_t>& frame,
         uint32_t pgn = kPgn) {
  const uint8_t* data = nullptr;
  std::size_t length = 0;
  const int result = cvn2k_reassemble(&r, pgn, source, frame.data(), frame.size(), &data, &length);
  Fed fed{result, {}};
  // The pointer is read only when the packet is complete; 0 means that more frames are awaited.
  if (result == 1) fed.data.assign(data, data + length);
  return fed;
}

// The sizes sit on the frame boundaries: 6 bytes fit in one frame, 7 need two, 13 fill those and
// 14 need three.
TEST(FastPacket, ReassemblesEveryLength) {
  for (std::size_t size : {0, 1, 6, 7, 13, 14, 100, CVN2K_FAST_PACKET_MAX}) {
    cvn2k_reassembler r;
    cvn2k_reassembler_init(&r);
    const auto frames = Frames(Message(size), 3);
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
      EXPECT_EQ(Feed(r, 5, frames[i]).result, 0) << size << " frame " << i;
    }
    const Fed last = Feed(r, 5, frames.back());
    EXPECT_EQ(last.result, 1) << size;
    EXPECT_EQ(last.data, Message(size)) << size;
  }
}

// Frames of two senders are interleaved, and each packet must come out whole. The later steps
// break a run in different ways and expect an error from the breaking frame. After a drop even
// a[1], otherwise the next in order, is refused.
TEST(FastPacket, KeepsSendersApartAndDropsBrokenRuns) {
  cvn2k_reassembler r;
  cvn2k_reassembler_init(&r);
  const auto a = Frames(Message(20), 1);  // 3 frames
  const auto b = Frames(Message(13), 2);  // 2 frames
  EXPECT_EQ(Feed(r, 1, a[0]).result, 0);
  EXPECT_EQ(Feed(r, 2, b[0]).result, 0);
  EXPECT_EQ(Feed(r, 1, a[1]).result, 0);
  EXPECT_EQ(Feed(r, 2, b[1]).data, Message(13));
  EXPECT_EQ(Feed(r, 1, a[2]).data, Message(20));

  // A frame out of order drops the packet; its later frames find none.
  EXPECT_EQ(Feed(r, 1, a[0]).result, 0);
  EXPECT_EQ(Feed(r, 1, a[2]).result, CVN2K_ERR_SEQUENCE);
  EXPECT_EQ(Feed(r, 1, a[1]).result, CVN2K_ERR_SEQUENCE);
  // A frame of another sequence number drops it too.
  const auto c = Frames(Message(20), 4);
  EXPECT_EQ(Feed(r, 1, a[0]).result, 0);
  EXPECT_EQ(Feed(r, 1, c[1]).result, CVN2K_ERR_SEQUENCE);
  // A new first frame starts over.
  EXPECT_EQ(Feed(r, 1, a[0]).result, 0);
  EXPECT_EQ(Feed(r, 1, c[0]).result, 0);
  EXPECT_EQ(Feed(r, 1, c[1]).result, 0);
  EXPECT_EQ(Feed(r, 1, c[2]).data, Message(20));
  // A length beyond the largest packet, or a short frame mid-packet.
  EXPECT_EQ(Feed(r, 1, {0x00, CVN2K_FAST_PACKET_MAX + 1, 1, 2, 3, 4, 5, 6}).result,
            CVN2K_ERR_SEQUENCE);
  EXPECT_EQ(Feed(r, 1, a[0]).result, 0);
  // The header byte is the expected one, so the short length alone makes this frame fail.
  EXPECT_EQ(Feed(r, 1, {a[1][0], 1, 2}).result, CVN2K_ERR_SEQUENCE);
}

TEST(FastPacket, MoreSendersThanSlotsReuseTheOldest) {
  cvn2k_reassembler r;
  cvn2k_reassembler_init(&r);
  const auto frames = Frames(Message(10), 0);
  // The loop runs one past the slot count, so the last sender finds no free slot and takes that of
  // source 0, the first to start.
  for (int source = 0; source <= CVN2K_REASSEMBLER_SLOTS; ++source) {
    EXPECT_EQ(Feed(r, static_cast<uint8_t>(source), frames[0]).result, 0);
  }
  EXPECT_EQ(Feed(r, 0, frames[1]).result, CVN2K_ERR_SEQUENCE);  // its slot was taken
  EXPECT_EQ(Feed(r, CVN2K_REASSEMBLER_SLOTS, frames[1]).data, Message(10));
  // Source 1 can still finish, which shows that just one slot was given up.
  EXPECT_EQ(Feed(r, 1, frames[1]).data, Message(10));
}

TEST(FastPacket, SingleFramePgnsPassThrough) {
  cvn2k_reassembler r;
  cvn2k_reassembler_init(&r);
  const std::vector<uint8_t> frame{0x2E, 0x8C, 0x5C, 0xFF, 0x7F, 0xA9, 0xFF, 0xFC};
  // Feed copies data only for result 1, so this also checks that a single frame completes at once,
  // all 8 bytes unchanged.
  EXPECT_EQ(Feed(r, 5, frame, 127250).data, frame);
  const uint8_t* data;
  std::size_t length;
  EXPECT_EQ(cvn2k_reassemble(nullptr, kPgn, 0, frame.data(), 8, &data, &length),
            CVN2K_ERR_ARGUMENT);
}

}  // namespace
