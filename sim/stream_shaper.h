// The simulated gateway's output: the queue of encoded units on their way to
// the device, and the stream faults applied as units join it (corrupted
// checksums, junk and over-long frames between units, frames split in two
// writes). Knows no device: it writes through the function it is given, so
// that it can be tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "sim/simulator_types.h"
#include "sim/unit_encoder.h"

namespace corvane::sim {

class StreamShaper {
 public:
  // Output waiting beyond this is dropped: a reader that does not read loses
  // data, as on a real line, instead of the simulator piling it up.
  static constexpr size_t kMaxBacklog = 64 * 1024;

  // Writes what it can of `count` bytes: the number written, 0 when the
  // device takes nothing now, negative when it failed.
  using Writer = std::function<long(const uint8_t* bytes, size_t count)>;

  void SetFaults(const StreamFaults& faults);
  // Whether a reader holds the device; without one every unit is dropped.
  void SetReader(bool present) { reader_ = present; }

  // Queues a unit with the faults in effect. False when it was dropped (no
  // reader, or the backlog is full); an empty unit is ignored.
  bool Queue(Unit unit);
  // Writes what `write` takes now. False when it failed.
  bool Write(uint32_t now, const Writer& write);
  // Drops everything queued, counting the units as dropped.
  void Clear();
  // Forgets everything queued without counting it (the device it was for
  // is gone).
  void Reset() {
    chunks_.clear();
    backlog_ = 0;
  }

  size_t Backlog() const { return backlog_; }
  bool Empty() const { return chunks_.empty(); }
  // When the head of the queue waits for its time (the second half of a
  // split frame), that time; unset when it can be written at once or nothing
  // is queued.
  std::optional<uint32_t> HeldUntil(uint32_t now) const;

  // What was written and dropped since the last call.
  Counters TakeCounts();

 private:
  // Chunks are written strictly in order; a timed chunk holds back
  // everything behind it until its time.
  struct Chunk {
    std::vector<uint8_t> bytes;
    size_t written = 0;
    uint32_t notBefore = 0;
    bool timed = false;
    bool unitEnd = true;
    UnitKind kind = UnitKind::kFrame;
  };

  void Push(std::vector<uint8_t> bytes, UnitKind kind, bool unitEnd = true, bool timed = false);
  void CorruptFrameChecksum(std::vector<uint8_t>& frame) const;

  StreamFaults faults_;
  bool reader_ = false;
  std::deque<Chunk> chunks_;
  size_t backlog_ = 0;
  uint64_t frames_ = 0, sentences_ = 0, gaps_ = 0, splits_ = 0;
  Counters counts_;
};

}  // namespace corvane::sim
