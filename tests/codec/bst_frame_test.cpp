/*
 * Runs the BST framing in both directions. Bytes are fed singly to a deserialiser, whose result
 * per byte and completed buffer are compared with literal cases. Content given to the encoder must
 * produce the expected wire bytes and then deframe to the same content plus checksum. The
 * remaining tests cover the limits: a frame longer than the maximum, a full transmit buffer and a
 * full ByteBuffer.
 */
#include "codec/bst_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec_test_util.h"
#include "transport/transmit_buffer.h"

namespace corvane {
namespace {

using test::Bytes;
using test::Contents;

struct DeframeCase {
  // Also becomes the test's name through the generator below, so it has to be unique and a valid
  // GoogleTest name: letters and digits, no spaces.
  const char* name;
  Bytes input;
  std::vector<int> results;  // DeserialiseResult per byte
  Bytes buffer;              // buffer contents after the last byte, when it completed a frame
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of dumping the struct's raw bytes.
void PrintTo(const DeframeCase& c, std::ostream* os) { *os << c.name; }

class BstDeframe : public ::testing::TestWithParam<DeframeCase> {};

TEST_P(BstDeframe, ResultPerByteAndBuffer) {
  const DeframeCase& c = GetParam();
  BST_Deserialise d;
  std::vector<int> results;
  for (uint8_t b : c.input) results.push_back(d.ProcessByte(b));
  EXPECT_EQ(results, c.results);
  // An empty `buffer` marks a case that completes no frame, so there is nothing to compare.
  if (!c.buffer.empty()) {
    EXPECT_EQ(Contents(*d.GetMessageBuffer()), c.buffer);
  }
}

// The byte before the closing DLE ETX is the checksum, which brings the content's sum to 0 modulo
// 256: 0xA1 + 0x01 + 0x11 = 0xB3, so 0x4D. In StuffedChecksum the sum is 0xF0 and the checksum
// 0x10, which equals DLE and is therefore doubled on the wire but stored once. In the result
// lists, 2 falls on a DLE awaiting its partner and 5 on the ETX that completes a frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, BstDeframe,
    ::testing::Values(DeframeCase{"OneFrame",
                                  {0x10, 0x02, 0xA1, 0x01, 0x11, 0x4D, 0x10, 0x03},
                                  {2, 3, 4, 4, 4, 4, 2, 5},
                                  {0xA1, 0x01, 0x11, 0x4D}},
                      DeframeCase{"StuffedDataByte",
                                  {0x10, 0x02, 0xA1, 0x01, 0x10, 0x10, 0x4E, 0x10, 0x03},
                                  {2, 3, 4, 4, 2, 4, 4, 2, 5},
                                  {0xA1, 0x01, 0x10, 0x4E}},
                      DeframeCase{"StuffedChecksum",
                                  {0x10, 0x02, 0xA1, 0x01, 0x4E, 0x10, 0x10, 0x10, 0x03},
                                  {2, 3, 4, 4, 4, 2, 4, 2, 5},
                                  {0xA1, 0x01, 0x4E, 0x10}},
                      DeframeCase{"TextAndStrayDleEtx", {0x41, 0x10, 0x03, 0x42}, {0, 2, 0, 0}, {}},
                      DeframeCase{"DoubledDleOutside", {0x10, 0x10, 0x41}, {2, 1, 0}, {}},
                      DeframeCase{
                          "StartInsideFrameRestarts",
                          {0x10, 0x02, 0xA1, 0x01, 0x10, 0x02, 0xA1, 0x01, 0x11, 0x4D, 0x10, 0x03},
                          {2, 3, 4, 4, 2, 3, 4, 4, 4, 4, 2, 5},
                          {0xA1, 0x01, 0x11, 0x4D}},
                      // DLE and a byte other than STX, ETX or DLE abandons the frame; the
                      // byte is text, and a later DLE ETX closes nothing.
                      DeframeCase{"DleAndOtherByteAbandons",
                                  {0x10, 0x02, 0xA1, 0x10, 0x41, 0x11, 0x10, 0x03},
                                  {2, 3, 4, 2, 0, 0, 2, 0},
                                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds `input` and returns the content of every completed frame.
std::vector<Bytes> Deframe(BDT_Deserialise& d, const Bytes& input) {
  std::vector<Bytes> frames;
  for (uint8_t b : input) {
    // The content is copied at once, because the deserialiser's buffer is used again for the next
    // frame.
    if (d.ProcessByte(b) == DESER_MESSAGE_COMPLETE)
      frames.push_back(Contents(*d.GetMessageBuffer()));
  }
  return frames;
}

TEST(BstDeframe, OverLongFrameIsNeverDeliveredAndTheNextFrameIs) {
  // One deserialiser serves both lengths, so the second pass also starts from the state the first
  // left behind.
  BST_Deserialise d;
  for (uint32_t contentLength : {BST_MAX_FRAME_CONTENT, BST_MAX_FRAME_CONTENT + 1}) {
    SCOPED_TRACE(contentLength);
    Bytes input = {0x10, 0x02};
    input.insert(input.end(), contentLength, 0x01);
    input.insert(input.end(), {0x10, 0x03, 0x10, 0x02, 0xA1, 0x01, 0x11, 0x4D, 0x10, 0x03});
    std::vector<Bytes> expected;
    // The limit counts the whole content, checksum included: exactly the maximum is delivered, one
    // byte more is not.
    if (contentLength <= BST_MAX_FRAME_CONTENT) expected.push_back(Bytes(contentLength, 0x01));
    expected.push_back({0xA1, 0x01, 0x11, 0x4D});
    EXPECT_EQ(Deframe(d, input), expected);
  }
}

TEST(BstDeframe, RestOfAnOverLongFrameIsText) {
  BST_Deserialise d;
  d.ProcessByte(0x10);
  d.ProcessByte(0x02);
  // Every byte up to the limit must still be accepted as frame data; ASSERT ends the test at the
  // first that is not, since the overflow expected next would then mean nothing.
  for (uint32_t i = 0; i < BST_MAX_FRAME_CONTENT; ++i) ASSERT_EQ(d.ProcessByte(0x01), 4);
  EXPECT_EQ(d.ProcessByte(0x01), DESER_OVERFLOW);  // refused: the frame is abandoned
  EXPECT_EQ(d.ProcessByte(0x24), DESER_OUTSIDE_MESSAGE);
}

TEST(BstDeframe, OtherFramingBytesFrameTheSameWay) {
  // With 0x7E as the escape byte, the usual 0x10 0x02 in front is plain text, and 0x10 inside the
  // frame is data that needs no doubling.
  BDT_Deserialise d(4, 0x7E, 0x01, 0x04);
  EXPECT_EQ(Deframe(d, {0x10, 0x02, 0x7E, 0x01, 0x10, 0x7E, 0x7E, 0x02, 0x7E, 0x04}),
            (std::vector<Bytes>{{0x10, 0x7E, 0x02}}));
}

// `content` excludes the checksum, which the encoder adds; `wire` is the complete frame with its
// doubled bytes.
struct EncodeCase {
  Bytes content;
  Bytes wire;
};

TEST(EncodeBstFrame, ChecksumAndStuffing) {
  const std::vector<EncodeCase> cases = {
      {{}, {0x10, 0x02, 0x00, 0x10, 0x03}},
      {{0x10, 0x00}, {0x10, 0x02, 0x10, 0x10, 0x00, 0xF0, 0x10, 0x03}},
      {{0xA1, 0x01, 0x11}, {0x10, 0x02, 0xA1, 0x01, 0x11, 0x4D, 0x10, 0x03}},
      {{0xA1, 0x01, 0x4E}, {0x10, 0x02, 0xA1, 0x01, 0x4E, 0x10, 0x10, 0x10, 0x03}},
  };
  for (const EncodeCase& c : cases) {
    test::VectorSink sink;
    EXPECT_EQ(EncodeBstFrame(sink, c.content.data(), static_cast<uint32_t>(c.content.size())),
              RC_OK);
    EXPECT_EQ(sink.bytes, c.wire);
    // What is encoded deframes to the content and its checksum.
    BST_Deserialise d;
    const Bytes withChecksum = test::WithChecksum(c.content);
    EXPECT_EQ(Deframe(d, sink.bytes), std::vector<Bytes>{withChecksum});
    // Content and checksum must add up to 0 modulo 256; for the empty content that is the single
    // byte 0x00.
    EXPECT_TRUE(BstChecksumHolds(withChecksum.data(), static_cast<uint32_t>(withChecksum.size())));
  }
}

TEST(TransmitBuffer, FullBufferDropsBytesAndMarksOverflow) {
  auto buffer = std::make_unique<TransmitBuffer>();
  EXPECT_EQ(buffer->empty, 1u);
  // Leaves room for four bytes, so the frame encoded next is cut in its middle.
  for (uint32_t i = 0; i < TransmitBuffer::kCapacity - 4; ++i) buffer->Append(0x55);
  EXPECT_EQ(buffer->empty, 0u);
  EXPECT_EQ(buffer->overflow, 0u);
  const uint8_t content[] = {0xA1, 0x01, 0x11};
  // The encoder returns RC_OK although bytes were dropped: only the buffer's `overflow` tells a
  // caller that the frame is incomplete.
  EXPECT_EQ(EncodeBstFrame(*buffer, content, 3), RC_OK);  // 8 bytes, 4 fit
  EXPECT_EQ(buffer->count, TransmitBuffer::kCapacity);
  EXPECT_EQ(buffer->overflow, 1u);
  EXPECT_EQ(Bytes(buffer->data + buffer->count - 4, buffer->data + buffer->count),
            (Bytes{0x10, 0x02, 0xA1, 0x01}));
  buffer->Reset();
  EXPECT_EQ(buffer->count, 0u);
  EXPECT_EQ(buffer->overflow, 0u);
  EXPECT_EQ(buffer->empty, 1u);
}

TEST(ByteBuffer, AppendStopsAtCapacity) {
  ByteBuffer buffer(2);
  EXPECT_EQ(buffer.Append(1), RC_OK);
  EXPECT_FALSE(buffer.IsFull());
  EXPECT_EQ(buffer.Append(2), RC_OK);
  EXPECT_TRUE(buffer.IsFull());
  // A refused byte leaves the stored ones untouched.
  EXPECT_EQ(buffer.Append(3), RC_BUFFER_TOO_SMALL);
  EXPECT_EQ(Contents(buffer), (Bytes{1, 2}));
  buffer.Reset();
  EXPECT_EQ(buffer.length(), 0u);
  // Release gives up the capacity as well, so a later Append is refused just as on a full buffer.
  buffer.Release();
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_EQ(buffer.Append(4), RC_BUFFER_TOO_SMALL);
}

}  // namespace
}  // namespace corvane
