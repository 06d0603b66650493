// An instance opened through the exports on the slave side of a pty, whose
// master side the test plays as the gateway: it writes the wire bytes the
// gateway would send and reads back, with arrival times, what the library
// wrote.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/codec_test_util.h"
#include "codec/n183_sentence.h"
#include "corvane/vcomms.h"
#include "platform/platform.h"
#include "support/pty_port.h"

namespace corvane::e2e {

using test::Bytes;
using test::BytesOf;
using Clock = std::chrono::steady_clock;

// The wire bytes of one frame around `message` (id, L, data).
inline Bytes Frame(const Bytes& message) {
  test::VectorSink sink;
  EncodeBstFrame(sink, message.data(), static_cast<uint32_t>(message.size()));
  return sink.bytes;
}

// The wire bytes of one sentence (start character and body given).
inline Bytes Line(const std::string& text) {
  test::VectorSink sink;
  EncodeN183Sentence(text.c_str(), sink, static_cast<uint32_t>(text.size()));
  return sink.bytes;
}

// A sentence as the receive queue holds it: with its checksum field, without
// CR LF.
inline std::string AsReceived(const std::string& text) {
  const Bytes line = Line(text);
  return std::string(line.begin(), line.end() - 2);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Bytes read from the master, each with the time its read returned.
struct Arrivals {
  Bytes bytes;
  std::vector<Clock::time_point> at;
};

// Waits until `done()` holds, at most `timeoutMs`; returns whether it held.
template <class Done>
bool WaitUntil(Done done, uint32_t timeoutMs = 3000) {
  const uint32_t start = platform::TickCount();
  while (!done()) {
    if (platform::TickCount() - start > timeoutMs) return done();
    platform::SleepMs(1);
  }
  return true;
}

inline N183Sentence MakeSentence(const std::string& text) {
  N183Sentence s{};
  s.length = static_cast<uint32_t>(text.size());
  text.copy(s.text, sizeof s.text);
  return s;
}

class LinkTest : public ::testing::Test {
 protected:
  static constexpr int32_t kPort = 40;
  static constexpr uint32_t kBaud = 115200;

  void SetUp() override {
    ASSERT_TRUE(port_.Ok());
    ASSERT_EQ(VCommsCreate(&handle), RC_OK);
  }
  void TearDown() override { VCommsDestroyAll(); }

  void Open(uint32_t baud = kBaud) { ASSERT_EQ(VCommsOpen(handle, kPort, baud), RC_OK); }
  devtools::PseudoTerminal& Device() { return port_.Master(); }

  // Writes `bytes` as the gateway, in writes of `chunk` bytes `gapMs` apart.
  void Send(const Bytes& bytes, size_t chunk = 0, uint32_t gapMs = 0) {
    if (chunk == 0) chunk = bytes.size();
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      const size_t n = std::min(chunk, bytes.size() - at);
      ASSERT_TRUE(Device().Write(bytes.data() + at, n));
      if (gapMs) platform::SleepMs(gapMs);
    }
  }

  // Reads what the library wrote until `count` bytes have come or nothing
  // more came for `quietMs`.
  Arrivals Receive(size_t count, uint32_t quietMs = 1000) {
    Arrivals got;
    uint8_t buffer[512];
    while (got.bytes.size() < count) {
      const long n = Device().Read(buffer, sizeof buffer, quietMs);
      if (n <= 0) break;
      const Clock::time_point now = Clock::now();
      got.bytes.insert(got.bytes.end(), buffer, buffer + n);
      got.at.insert(got.at.end(), static_cast<size_t>(n), now);
    }
    return got;
  }

  // Reads records with `read(handle, &record)` until `count` have come or
  // none came for `quietMs`.
  template <class Record>
  std::vector<Record> Collect(ResultCode (*read)(int32_t, Record*), size_t count,
                              uint32_t quietMs = 1000) {
    std::vector<Record> records;
    Record record;
    uint32_t last = platform::TickCount();
    while (records.size() < count && platform::TickCount() - last <= quietMs) {
      if (read(handle, &record) == RC_OK) {
        records.push_back(record);
        last = platform::TickCount();
      } else {
        platform::SleepMs(1);
      }
    }
    return records;
  }

  std::vector<std::string> SentenceTexts(size_t count, uint32_t quietMs = 1000) {
    std::vector<std::string> texts;
    for (const N183Sentence& s : Collect(VCommsN183_Read, count, quietMs))
      texts.emplace_back(s.text, s.length);
    return texts;
  }

  // The text of a sentence of 300 characters.
  static std::string LongText() { return "$" + std::string(299, 'X'); }

  // While the device reads nothing, queues `count` long sentences, which
  // fill the pty until the transmit worker's write blocks and the queue
  // (whose size `queued()` gives) stops draining. Returns what is still
  // queued then; 0 when the pty took everything or the queue never settled.
  template <class Size>
  uint32_t StallTransmit(uint32_t count, Size queued) {
    const N183Sentence s = MakeSentence(LongText());
    for (uint32_t i = 0; i < count; ++i) {
      if (VCommsN183_Write(handle, &s) != RC_OK) {
        ADD_FAILURE() << "sentence " << i << " not queued";
        return 0;
      }
    }
    uint32_t before = queued();
    const bool stalled = WaitUntil([&] {
      platform::SleepMs(50);
      const uint32_t now = queued();
      const bool same = now == before;
      before = now;
      return same;
    });
    return stalled ? before : 0;
  }

  int32_t handle = 0;

 private:
  testsupport::PtyPort port_{kPort};
};

inline Bytes DataOf(const BstMessage& m) { return Bytes(m.data, m.data + m.length); }
inline Bytes DataOf(const N2kMessage& m) { return Bytes(m.data, m.data + m.length); }

inline BstMessage MakeBst(uint32_t id, const Bytes& data) {
  BstMessage m{};
  m.id = id;
  m.length = static_cast<uint32_t>(data.size());
  std::copy(data.begin(), data.end(), m.data);
  return m;
}

}  // namespace corvane::e2e
