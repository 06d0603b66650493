// Test support: the application's end of a link to a GatewaySimulator. It
// opens the simulator's device like any serial port, writes bytes, and
// collects what arrives both raw and deframed; the collector and the reply
// reader also serve tests of the simulator's parts without a device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/armour.h"
#include "codec/bst_frame.h"
#include "codec/byte_buffer.h"
#include "codec/link_router.h"
#include "codec/n183_sentence.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "sim/simulator_types.h"

namespace corvane::simtest {

// "10 02 A0" -> {0x10, 0x02, 0xA0}.
inline std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

struct VectorSink {
  std::vector<uint8_t>& out;
  void Append(uint8_t b) { out.push_back(b); }
};

// The wire bytes of a BST frame for content id, L, data.
inline std::vector<uint8_t> FrameBytes(const std::vector<uint8_t>& content) {
  std::vector<uint8_t> out;
  VectorSink sink{out};
  EncodeBstFrame(sink, content.data(), static_cast<uint32_t>(content.size()));
  return out;
}

// A deframed sentence with its verdict.
struct Sentence {
  std::string text;
  DeserialiseResult result;
};

// What arrived from the simulator, raw and deframed as the library's router
// splits it.
class Received {
 public:
  void Feed(uint8_t b) {
    raw.push_back(b);
    const LinkEvent e = router_->Feed(b);
    if (e == LinkEvent::kFrame) {
      const ByteBuffer& content = router_->Frame();
      frames.emplace_back(content.data(), content.data() + content.length());
    } else if (EndsSentence(e)) {
      const SentenceInfo info = router_->Sentences().GetSentenceInfo();
      sentences.push_back(Sentence{std::string(info.text, info.length), SentenceVerdict(e)});
    }
  }
  void Feed(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) Feed(b);
  }
  void Clear() {
    raw.clear();
    frames.clear();
    sentences.clear();
  }

  std::vector<uint8_t> raw;
  // Frame contents as deframed: id, L, data and the checksum byte.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<Sentence> sentences;

 private:
  // Held by pointer so that a collector can be assigned afresh.
  std::unique_ptr<LinkRouter> router_ = std::make_unique<LinkRouter>();
};

// One reply message (0xA0) as the application received it.
struct Reply {
  sim::Route route;
  uint8_t source = 255;  // NMEA 2000 source on the wrapped route
  std::vector<uint8_t> payload;
  uint8_t Code() const { return payload.size() > 0 ? payload[0] : 0; }
  uint8_t Part() const { return payload.size() > 1 ? payload[1] : 0; }
};

// The 0xA0 messages among what was received, by whichever route: frames
// first, then armoured sentences.
inline std::vector<Reply> Replies(const Received& in) {
  std::vector<Reply> out;
  auto add = [&](sim::Route route, uint8_t source, const uint8_t* m, size_t n) {
    if (n >= 2 && m[0] == 0xA0 && m[1] + 2u <= n)
      out.push_back(Reply{route, source, std::vector<uint8_t>(m + 2, m + 2 + m[1])});
  };
  for (const auto& f : in.frames) {
    if (f.size() < 3 || !BstChecksumHolds(f.data(), static_cast<uint32_t>(f.size()))) continue;
    if (f[0] == 0x93 && f.size() > 17 && f[13] == 0xA5 && f[14] == 0x9A)
      add(sim::Route::kN2kWrapped, f[7], f.data() + 15, f.size() - 16);
    else
      add(sim::Route::kBstFrame, 255, f.data(), f.size() - 1);
  }
  for (const auto& s : in.sentences) {
    if (s.result != DESER_MESSAGE_COMPLETE || s.text.rfind("!PQVZB,", 0) != 0) continue;
    const int32_t at = FindArmouredPayload(s.text.data(), static_cast<uint32_t>(s.text.size()));
    if (at < 0) continue;
    ByteBuffer bytes(300);
    DearmourSixBit(s.text.data() + at, static_cast<uint32_t>(s.text.size()) - at, bytes);
    if (bytes.length() >= 3 && BstChecksumHolds(bytes.data(), bytes.length()))
      add(sim::Route::kArmouredSentence, 255, bytes.data(), bytes.length() - 1);
  }
  return out;
}

class SimLink : public Received {
 public:
  // Opens the simulator's device as an application would. A fresh pty
  // refused as held is tried again for a while: on a machine busy with
  // other test programs the kernel has been seen to report its lock taken
  // for a moment right after the pair was made.
  bool Open(const std::string& path) {
    platform::SerialOpenError error = platform::SerialOpenError::kNone;
    for (int tries = 0; tries < 50; ++tries) {
      device_ = platform::SerialDevice::Open(path, &error);
      if (device_ || error != platform::SerialOpenError::kInUse) break;
      platform::SleepMs(10);
    }
    return device_ && device_->Configure(115200) == platform::SerialConfigResult::kOk;
  }
  void Close() {
    if (device_) device_->Close();
    device_.reset();
  }
  bool IsOpen() const { return device_ != nullptr; }

  bool Write(const std::vector<uint8_t>& bytes) {
    return device_ &&
           device_->Write(bytes.data(), bytes.size(), nullptr).status == platform::IoStatus::kOk;
  }
  bool Write(const std::string& text) {
    return Write(std::vector<uint8_t>(text.begin(), text.end()));
  }
  bool SendFrame(const std::vector<uint8_t>& content) { return Write(FrameBytes(content)); }

  // Reads what arrives for at most timeoutMs, or until `done` holds. One
  // call of `done` per read. False when it never held; `failed` tells
  // whether the device failed (vanished) meanwhile.
  bool ReadUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    const uint32_t start = platform::TickCount();
    while (!done()) {
      const uint32_t elapsed = platform::TickCount() - start;
      if (elapsed >= timeoutMs) return false;
      if (!ReadOnce(std::min<uint32_t>(timeoutMs - elapsed, 50))) return false;
    }
    return true;
  }
  // Reads for the whole time given.
  void ReadFor(uint32_t ms) {
    ReadUntil([] { return false; }, ms);
  }
  bool WaitForFrames(size_t n, uint32_t timeoutMs) {
    return ReadUntil([&] { return frames.size() >= n; }, timeoutMs);
  }

  // One read; false when the device failed. `chunks` records the size of
  // every read that returned bytes.
  bool ReadOnce(uint32_t timeoutMs) {
    if (!device_) return false;
    uint8_t buffer[512];
    const platform::IoResult r = device_->Read(buffer, sizeof buffer, timeoutMs, nullptr);
    if (r.status == platform::IoStatus::kFailed || r.status == platform::IoStatus::kStopped) {
      failed = true;
      return false;
    }
    if (r.status != platform::IoStatus::kOk) return true;
    chunks.push_back(r.count);
    for (size_t i = 0; i < r.count; ++i) Feed(buffer[i]);
    return true;
  }

  void Clear() {
    Received::Clear();
    chunks.clear();
  }

  std::vector<size_t> chunks;
  bool failed = false;

 private:
  std::unique_ptr<platform::SerialDevice> device_;
};

}  // namespace corvane::simtest
