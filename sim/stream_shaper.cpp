#include "sim/stream_shaper.h"

#include <algorithm>

#include "codec/bst_frame.h"

namespace corvane::sim {

namespace {

bool Reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// Snippets sent between units, in turn, when junk is asked for.
const std::vector<std::vector<uint8_t>>& Junk() {
  static const std::vector<std::vector<uint8_t>> kJunk = {
      {DLE, ETX},                   // a stray end of frame
      {DLE, DLE},                   // a stuffed DLE outside any frame
      {DLE, 0x41},                  // a DLE before an ordinary byte
      {0x00, 0xFF, 0x7E},           // line noise
      {'x', 'y', 'z', '\r', '\n'},  // text outside any sentence
      {ETX, STX},
  };
  return kJunk;
}

// A frame one byte longer than a receiver holds; no DLE, '$' or '!' in it.
std::vector<uint8_t> OverlongFrame() {
  std::vector<uint8_t> content(BST_MAX_FRAME_CONTENT + 1);
  content[0] = 0xE5;
  content[1] = static_cast<uint8_t>(content.size() - 2);
  for (size_t i = 2; i < content.size(); ++i) content[i] = static_cast<uint8_t>('A' + i % 26);
  return FrameUnit(content).bytes;
}

}  // namespace

void StreamShaper::SetFaults(const StreamFaults& faults) {
  faults_ = faults;
  if (faults_.splitGapMs == 0) faults_.splitGapMs = 1;
}

void StreamShaper::Push(std::vector<uint8_t> bytes, UnitKind kind, bool unitEnd, bool timed) {
  backlog_ += bytes.size();
  Chunk c;
  c.bytes = std::move(bytes);
  c.kind = kind;
  c.unitEnd = unitEnd;
  c.timed = timed;
  chunks_.push_back(std::move(c));
}

// Replaces the checksum (stuffed or not) of an encoded frame with a wrong one
// that needs no stuffing.
void StreamShaper::CorruptFrameChecksum(std::vector<uint8_t>& frame) const {
  // The frame ends in the checksum (doubled when it is DLE), DLE, ETX.
  const uint8_t good = frame[frame.size() - 3];
  frame.resize(frame.size() - 2 - (good == DLE ? 2 : 1));
  uint8_t bad = static_cast<uint8_t>(good + 1);
  if (bad == DLE) bad = static_cast<uint8_t>(good + 2);
  frame.insert(frame.end(), {bad, DLE, ETX});
}

bool StreamShaper::Queue(Unit unit) {
  if (unit.bytes.empty()) return true;
  const StreamFaults& f = faults_;
  if (unit.kind == UnitKind::kFrame) {
    ++frames_;
    if (f.corruptFrameChecksumEvery && frames_ % f.corruptFrameChecksumEvery == 0)
      CorruptFrameChecksum(unit.bytes);
  } else if (unit.kind == UnitKind::kSentence) {
    ++sentences_;
    if (f.corruptSentenceChecksumEvery && sentences_ % f.corruptSentenceChecksumEvery == 0) {
      // The low checksum digit is the byte before CR LF.
      uint8_t& digit = unit.bytes[unit.bytes.size() - 3];
      digit = digit == '0' ? '1' : '0';
    }
  }
  if (!reader_ || backlog_ + unit.bytes.size() > kMaxBacklog) {
    ++counts_.dropped;
    return false;
  }
  ++gaps_;
  if (f.junkEvery && gaps_ % f.junkEvery == 0)
    Push(Junk()[gaps_ / f.junkEvery % Junk().size()], UnitKind::kRaw);
  if (unit.kind == UnitKind::kFrame && f.overlongFrameEvery && frames_ % f.overlongFrameEvery == 0)
    Push(OverlongFrame(), UnitKind::kRaw);
  if (unit.kind == UnitKind::kFrame && f.splitFrames && unit.bytes.size() > 1) {
    const size_t at = 1 + splits_++ % (unit.bytes.size() - 1);
    std::vector<uint8_t> tail(unit.bytes.begin() + static_cast<long>(at), unit.bytes.end());
    unit.bytes.resize(at);
    Push(std::move(unit.bytes), unit.kind, false);
    Push(std::move(tail), unit.kind, true, true);  // timed when the head is written
    return true;
  }
  Push(std::move(unit.bytes), unit.kind);
  return true;
}

void StreamShaper::Clear() {
  counts_.dropped += static_cast<uint64_t>(
      std::count_if(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c.unitEnd; }));
  chunks_.clear();
  backlog_ = 0;
}

bool StreamShaper::Write(uint32_t now, const Writer& write) {
  while (!chunks_.empty()) {
    Chunk& c = chunks_.front();
    if (c.timed && !Reached(now, c.notBefore)) return true;
    const long n = write(c.bytes.data() + c.written, c.bytes.size() - c.written);
    if (n < 0) return false;
    if (n == 0) return true;
    c.written += static_cast<size_t>(n);
    backlog_ -= static_cast<size_t>(n);
    counts_.bytes += static_cast<uint64_t>(n);
    if (c.written < c.bytes.size()) return true;
    if (c.unitEnd && c.kind == UnitKind::kFrame) ++counts_.frames;
    if (c.unitEnd && c.kind == UnitKind::kSentence) ++counts_.sentences;
    chunks_.pop_front();
    // The second half of a split frame goes out after a pause.
    if (!chunks_.empty() && chunks_.front().timed && chunks_.front().notBefore == 0) {
      chunks_.front().notBefore = now + faults_.splitGapMs;
      if (chunks_.front().notBefore == 0) chunks_.front().notBefore = 1;
    }
  }
  return true;
}

std::optional<uint32_t> StreamShaper::HeldUntil(uint32_t now) const {
  if (chunks_.empty()) return std::nullopt;
  const Chunk& head = chunks_.front();
  if (!head.timed || Reached(now, head.notBefore)) return std::nullopt;
  return head.notBefore;
}

Counters StreamShaper::TakeCounts() {
  const Counters c = counts_;
  counts_ = Counters{};
  return c;
}

}  // namespace corvane::sim
