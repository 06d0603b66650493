// Test support: the application's end of a link to a GatewaySimulator. It
// opens the simulator's device like any serial port, writes bytes, and
// collects what arrives both raw and deframed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/bst_frame.h"
#include "codec/n183_sentence.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "sim/link_reader.h"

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

class SimLink {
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
    raw.clear();
    frames.clear();
    sentences.clear();
    chunks.clear();
  }

  std::vector<uint8_t> raw;
  // Frame contents as deframed: id, L, data and the checksum byte.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<Sentence> sentences;
  std::vector<size_t> chunks;
  bool failed = false;

 private:
  void Feed(uint8_t b) {
    raw.push_back(b);
    reader_.Feed(
        b,
        [&](const ByteBuffer& content) {
          frames.emplace_back(content.data(), content.data() + content.length());
        },
        [&](const SentenceInfo& info, DeserialiseResult r) {
          sentences.push_back(Sentence{std::string(info.text, info.length), r});
        });
  }

  std::unique_ptr<platform::SerialDevice> device_;
  sim::LinkReader reader_;
};

}  // namespace corvane::simtest
