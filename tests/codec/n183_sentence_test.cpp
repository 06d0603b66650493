#include "codec/n183_sentence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_util.h"
#include "transport/transmit_buffer.h"

namespace corvane {
namespace {

using test::Bytes;
using test::BytesOf;

// Feeds `input` and returns the result of every byte.
std::vector<int> Feed(N183_Deserialise& d, const Bytes& input) {
  std::vector<int> results;
  for (uint8_t c : input) results.push_back(d.ProcessByte(c));
  return results;
}

std::string Text(const N183_Deserialise& d) {
  const SentenceInfo info = d.GetSentenceInfo();
  return std::string(info.text, info.length);
}

TEST(N183Deserialise, ResultsAndTextOfAGoodSentence) {
  N183_Deserialise d;
  d.SetTime(0x5000);
  EXPECT_EQ(Feed(d, BytesOf("xy$ABC,")), (std::vector<int>{0, 0, 3, 4, 4, 4, 4}));
  // The start time is the time of the bytes that brought the '$'.
  d.SetTime(0x5007);
  EXPECT_EQ(Feed(d, BytesOf("1*5D\r\n")), (std::vector<int>{4, 4, 4, 4, 4, 5}));
  const SentenceInfo info = d.GetSentenceInfo();
  EXPECT_EQ(Text(d), "$ABC,1*5D");
  EXPECT_EQ(info.capacity, N183_MAX_SENTENCE);
  EXPECT_EQ(info.startTime, 0x5000u);

  N183Sentence copy{};
  d.CopySentence(copy);
  EXPECT_EQ(copy.timestamp, info.startTime);
  EXPECT_EQ(copy.length, 9u);
  EXPECT_EQ(std::string(copy.text, copy.length), "$ABC,1*5D");
}

struct EndCase {
  std::string input;      // ends with CR LF
  int last;               // result of the LF
  const char* delivered;  // text when the sentence completes
};

TEST(N183Deserialise, HowASentenceEnds) {
  const std::vector<EndCase> cases = {
      {"$ABC,1*5E\r\n", DESER_BAD_CHECKSUM, nullptr},
      {"$ABC,1*5d\r\n", DESER_BAD_CHECKSUM, nullptr},  // lower case counts as 0
      {"$ABC,1\r\n", DESER_MESSAGE_COMPLETE, "$ABC,1"},
      {"$A\tB\r\n", DESER_BAD_CHARACTER, nullptr},
      {"$A~B\r\n", DESER_BAD_CHARACTER, nullptr},
      {"$A\x80"
       "B\r\n",
       DESER_BAD_CHARACTER, nullptr},
      {"$A\x7D"
       "B\r\n",
       DESER_MESSAGE_COMPLETE, "$A}B"},
      {"$A\x7F*00\r\n", DESER_BAD_CHARACTER, nullptr},  // a bad character wins over the checksum
      {"!AB$XY,2\r\n", DESER_MESSAGE_COMPLETE, "$XY,2"},
      {"$A\nB\r\n", DESER_MESSAGE_COMPLETE, "$A\nB"},                // LF without CR is a character
      {"$AB\rC\r\n", DESER_MESSAGE_COMPLETE, "$ABC"},                // a CR is not stored
      {"$ABC,1*5D*5D\r\n", DESER_MESSAGE_COMPLETE, "$ABC,1*5D*5D"},  // a second '*' re-reads digits
      {"$ABC,1*5D*5E\r\n", DESER_BAD_CHECKSUM, nullptr},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.input);
    N183_Deserialise d;
    const std::vector<int> results = Feed(d, BytesOf(c.input));
    EXPECT_EQ(results.back(), c.last);
    if (c.delivered) {
      EXPECT_EQ(Text(d), c.delivered);
    }
    // After the end the deserialiser is outside a sentence again.
    EXPECT_EQ(d.ProcessByte('X'), DESER_OUTSIDE_MESSAGE);
  }
}

TEST(N183Deserialise, ShortChecksumFieldDoesNotReuseAnEarlierSentencesDigits) {
  N183_Deserialise d;
  // "$A*" has computed checksum 'A' = 0x41 and no digits; after a sentence
  // whose digits were 41 it must still fail.
  EXPECT_EQ(Feed(d, BytesOf("$B*41\r\n")).back(), DESER_BAD_CHECKSUM);
  EXPECT_EQ(Feed(d, BytesOf("$A*\r\n")).back(), DESER_BAD_CHECKSUM);
  EXPECT_EQ(Feed(d, BytesOf("$*\r\n")).back(), DESER_MESSAGE_COMPLETE);  // 0 against 0
}

TEST(N183Deserialise, ThreeHundredCharactersFitTheNextOverflows) {
  N183_Deserialise d;
  const std::string full = "$" + std::string(N183_MAX_SENTENCE - 1, 'A');
  std::vector<int> results = Feed(d, BytesOf(full + "\r\n"));
  EXPECT_EQ(results.back(), DESER_MESSAGE_COMPLETE);
  EXPECT_EQ(Text(d), full);

  results = Feed(d, BytesOf(full + "B"));
  EXPECT_EQ(results.back(), DESER_OVERFLOW);
  // Nothing is delivered until the next start character.
  results = Feed(d, BytesOf("C\r\n$D\r\n"));
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 3, 4, 4, 5}));
  EXPECT_EQ(Text(d), "$D");
}

TEST(EncodeN183Sentence, AddsChecksumAndLineEnd) {
  struct Case {
    std::string text;
    uint32_t n;
    ResultCode result;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {"$ABC,1", 6, RC_OK, "$ABC,1*5D\r\n"},
      {"!", 1, RC_OK, "!*00\r\n"},
      {"$", 0, RC_OK, "$*00\r\n"},  // the start character is sent even for n = 0
      {"GPGLL", 5, RC_WRITE_FAILED, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto buffer = std::make_unique<TransmitBuffer>();
    EXPECT_EQ(EncodeN183Sentence(c.text.c_str(), *buffer, c.n), c.result);
    EXPECT_EQ(std::string(buffer->data, buffer->data + buffer->count), c.wire);
    EXPECT_EQ(buffer->empty, c.wire.empty() ? 1u : 0u);
  }
}

TEST(EncodeN183Sentence, EncodedSentenceIsReceivedWithItsChecksumField) {
  test::VectorSink sink;
  const std::string body = "$GPGLL,5057.970,N,00146.110,E,142451,A";
  ASSERT_EQ(EncodeN183Sentence(body.c_str(), sink, static_cast<uint32_t>(body.size())), RC_OK);
  N183_Deserialise d;
  EXPECT_EQ(Feed(d, sink.bytes).back(), DESER_MESSAGE_COMPLETE);
  EXPECT_EQ(Text(d), body + "*27");
}

}  // namespace
}  // namespace corvane
