#include "sim/gateway_simulator.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "codec/armour.h"
#include "codec/bst_frame.h"
#include "codec/byte_buffer.h"
#include "codec/data_type_ids.h"
#include "codec/dispatcher.h"
#include "codec/n183_sentence.h"
#include "codec/protocol.h"
#include "command/data_type_table.h"
#include "devtools/pty.h"
#include "devtools/symlink.h"
#include "platform/platform.h"
#include "sim/link_reader.h"

namespace corvane::sim {

namespace {

constexpr uint8_t kWrappedPriority = 7;

// Output waiting for the pty beyond this is dropped: a reader that does not
// read loses data, as on a real line, instead of the simulator piling it up.
constexpr size_t kMaxBacklog = 64 * 1024;
// The flood keeps this much ready so that the pty never waits for it.
constexpr size_t kFloodBacklog = 8 * 1024;
// The longest the worker sleeps before it looks at its state again.
constexpr uint32_t kMaxWaitMs = 100;

// A sink for the codec's encoders.
struct ByteSink {
  std::vector<uint8_t>& out;
  void Append(uint8_t b) { out.push_back(b); }
};

bool Reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

const char* RouteName(Route route) {
  switch (route) {
    case Route::kBstFrame:
      return "BST frame";
    case Route::kArmouredSentence:
      return "armoured sentence";
    default:
      return "NMEA 2000";
  }
}

uint64_t UtcMs() {
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
  const uint64_t ft = platform::SystemTimeAsFileTime();
  return ft > kUnixEpochAsFileTime ? (ft - kUnixEpochAsFileTime) / 10000u : 0;
}

// The BST_N2K_RECEIVED content of an NMEA 2000 message received from the
// network.
std::vector<uint8_t> N2kReceivedContent(uint32_t pgn, uint8_t priority, uint8_t destination,
                                        uint8_t source, uint32_t timestamp,
                                        const std::vector<uint8_t>& data) {
  const size_t n = std::min<size_t>(data.size(), 244);
  std::vector<uint8_t> c;
  c.reserve(13 + n);
  for (uint32_t v : {uint32_t{BST_N2K_RECEIVED}, static_cast<uint32_t>(n + 11), priority & 7u, pgn,
                     pgn >> 8, (pgn >> 16) & 3, uint32_t{destination}, uint32_t{source}, timestamp,
                     timestamp >> 8, timestamp >> 16, timestamp >> 24, static_cast<uint32_t>(n)})
    c.push_back(static_cast<uint8_t>(v));
  for (size_t i = 0; i < n; ++i) c.push_back(data[i]);
  return c;
}

// id, L, payload: one BST message.
std::vector<uint8_t> BstMessageBytes(uint8_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m;
  m.reserve(2 + payload.size());
  m.push_back(id);
  m.push_back(static_cast<uint8_t>(payload.size()));
  for (uint8_t b : payload) m.push_back(b);
  return m;
}

}  // namespace

enum class UnitKind { kFrame, kSentence, kRaw };

// Encoded bytes of one frame, sentence or junk snippet.
struct Unit {
  UnitKind kind = UnitKind::kFrame;
  std::vector<uint8_t> bytes;
};

struct GatewaySimulator::Worker {
  explicit Worker(GatewaySimulator& owner) : sim(owner) {}

  GatewaySimulator& sim;
  std::unique_ptr<devtools::PseudoTerminal> pty;
  std::unique_ptr<platform::Event> stop = platform::Event::Create(true);
  uint32_t startTick = platform::TickCount();

  // Input.
  LinkReader reader;

  // Output: chunks written strictly in order; a chunk with a notBefore time
  // holds back everything behind it (the second half of a split frame).
  struct Chunk {
    std::vector<uint8_t> bytes;
    size_t written = 0;
    uint32_t notBefore = 0;
    bool timed = false;
    bool unitEnd = true;
    UnitKind kind = UnitKind::kFrame;
  };
  std::deque<Chunk> output;
  size_t backlog = 0;

  // Replies sent later.
  struct Delayed {
    uint32_t due;
    std::vector<Unit> units;
  };
  std::vector<Delayed> delayed;

  // Traffic schedule, one due time per scenario item.
  Scenario scenario;
  uint32_t scenarioGeneration = ~0u;
  std::vector<uint32_t> due;
  std::vector<uint32_t> sequence;
  double rate = 1.0;

  // Flood: a virtual clock per mix item, so that the mix keeps the
  // proportions of the items' rates.
  std::optional<Scenario> flood;
  uint32_t floodGeneration = ~0u;
  std::vector<uint64_t> floodDue;
  std::vector<uint32_t> floodSequence;

  // Stream faults in effect, and their counters.
  SimulatorSettings settings;
  uint64_t framesMade = 0, sentencesMade = 0, gaps = 0, splitCount = 0;

  bool peer = false;
  bool silent = false;
  uint32_t silentUntil = 0;
  bool vanished = false;
  std::optional<uint32_t> reappearAt;

  uint32_t Clock() {
    std::lock_guard<std::mutex> lock(sim.mutex_);
    return ClockLocked();
  }
  uint32_t ClockLocked() const {
    return sim.frozenClock_ ? *sim.frozenClock_ : platform::TickCount() - startTick;
  }

  void Log(const std::string& line) {
    std::function<void(const std::string&)> log;
    {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      log = sim.activityLog_;
    }
    if (log) log(line);
  }

  template <class F>
  void Record(F&& add) {
    {
      std::lock_guard<std::mutex> lock(sim.recordsMutex_);
      add(sim.records_);
    }
    sim.recordsChanged_.notify_all();
  }

  // ------------------------------------------------------------------
  // Building units
  // ------------------------------------------------------------------

  Unit Frame(const std::vector<uint8_t>& content) {
    Unit u;
    u.kind = UnitKind::kFrame;
    ByteSink sink{u.bytes};
    EncodeBstFrame(sink, content.data(), static_cast<uint32_t>(content.size()));
    ++framesMade;
    const uint32_t every = settings.streamFaults.corruptFrameChecksumEvery;
    if (every && framesMade % every == 0) {
      // Replace the checksum (stuffed or not) with a wrong one that needs no
      // stuffing.
      const uint8_t good = BstChecksum(content.data(), static_cast<uint32_t>(content.size()));
      const size_t checksumBytes = good == DLE ? 2 : 1;
      u.bytes.resize(u.bytes.size() - 2 - checksumBytes);
      uint8_t bad = static_cast<uint8_t>(good + 1);
      if (bad == DLE) bad = static_cast<uint8_t>(good + 2);
      u.bytes.push_back(bad);
      u.bytes.push_back(DLE);
      u.bytes.push_back(ETX);
    }
    return u;
  }

  Unit Sentence(const std::string& body) {
    Unit u;
    u.kind = UnitKind::kSentence;
    ByteSink sink{u.bytes};
    if (body.empty() ||
        EncodeN183Sentence(body.data(), sink, static_cast<uint32_t>(body.size())) != RC_OK) {
      u.bytes.clear();
      return u;
    }
    ++sentencesMade;
    const uint32_t every = settings.streamFaults.corruptSentenceChecksumEvery;
    if (every && sentencesMade % every == 0) {
      // The low checksum digit is the byte before CR LF.
      uint8_t& digit = u.bytes[u.bytes.size() - 3];
      digit = digit == '0' ? '1' : '0';
    }
    return u;
  }

  // A reply or report message by a route. `source` is used for kN2kWrapped.
  Unit ReplyUnit(const std::vector<uint8_t>& payload, Route route, uint8_t source,
                 uint32_t clockMs) {
    const std::vector<uint8_t> message = BstMessageBytes(BST_REPLY, payload);
    switch (route) {
      case Route::kBstFrame:
        return Frame(message);
      case Route::kArmouredSentence: {
        std::vector<uint8_t> bytes = message;
        bytes.push_back(BstChecksum(message.data(), static_cast<uint32_t>(message.size())));
        std::string text = ARMOURED_TAG;
        std::vector<char> armoured(bytes.size() * 4 / 3 + 4);
        uint32_t written = 0;
        ArmourSixBit(bytes.data(), static_cast<uint32_t>(bytes.size()), armoured.data(),
                     static_cast<uint32_t>(armoured.size()), written);
        text.append(armoured.data(), written);
        return Sentence(text);
      }
      default: {
        std::vector<uint8_t> data(MAKER_N2K_HEADER, MAKER_N2K_HEADER + 2);
        data.insert(data.end(), message.begin(), message.end());
        return Frame(N2kReceivedContent(PGN_PROPRIETARY_ADDRESSED, kWrappedPriority,
                                        settings.wrappedReplyDestination, source, clockMs, data));
      }
    }
  }

  Unit TrafficUnit(TrafficItem& item, uint32_t& seq, uint32_t clockMs, uint64_t utcMs) {
    if (item.refresh) item.refresh(item, clockMs, utcMs, seq);
    ++seq;
    switch (item.kind) {
      case TrafficKind::kN2k:
        return Frame(N2kReceivedContent(item.pgn, item.priority, item.destination, item.source,
                                        clockMs, item.data));
      case TrafficKind::kSentence:
        return Sentence(item.sentence);
      default: {
        std::vector<std::vector<uint8_t>> parts;
        {
          std::lock_guard<std::mutex> lock(sim.mutex_);
          parts = BuildReplyPayloads(sim.options_.state, DT_SYSTEM_STATUS, clockMs);
        }
        return parts.empty() ? Unit{} : Frame(BstMessageBytes(BST_REPLY, parts[0]));
      }
    }
  }

  // ------------------------------------------------------------------
  // Output
  // ------------------------------------------------------------------

  void Drop() {
    std::lock_guard<std::mutex> lock(sim.mutex_);
    ++sim.counters_.dropped;
  }

  void PushChunk(std::vector<uint8_t> bytes, UnitKind kind, bool unitEnd, uint32_t notBefore,
                 bool timed) {
    backlog += bytes.size();
    Chunk c;
    c.bytes = std::move(bytes);
    c.kind = kind;
    c.unitEnd = unitEnd;
    c.notBefore = notBefore;
    c.timed = timed;
    output.push_back(std::move(c));
  }

  void Junk() {
    static const std::vector<std::vector<uint8_t>> kJunk = {
        {DLE, ETX},                   // a stray end of frame
        {DLE, DLE},                   // a stuffed DLE outside any frame
        {DLE, 0x41},                  // a DLE before an ordinary byte
        {0x00, 0xFF, 0x7E},           // line noise
        {'x', 'y', 'z', '\r', '\n'},  // text outside any sentence
        {ETX, STX},
    };
    PushChunk(kJunk[gaps / settings.streamFaults.junkEvery % kJunk.size()], UnitKind::kRaw, true, 0,
              false);
  }

  void Queue(Unit unit) {
    if (unit.bytes.empty()) return;
    if (!peer || backlog + unit.bytes.size() > kMaxBacklog) {
      Drop();
      return;
    }
    const StreamFaults& f = settings.streamFaults;
    ++gaps;
    if (f.junkEvery && gaps % f.junkEvery == 0) Junk();
    if (unit.kind == UnitKind::kFrame && f.overlongFrameEvery &&
        framesMade % f.overlongFrameEvery == 0) {
      // One byte more than a receiver holds; no DLE, '$' or '!' in it.
      std::vector<uint8_t> content(BST_MAX_FRAME_CONTENT + 1);
      content[0] = 0xE5;
      content[1] = static_cast<uint8_t>(content.size() - 2);
      for (size_t i = 2; i < content.size(); ++i) content[i] = static_cast<uint8_t>('A' + i % 26);
      std::vector<uint8_t> bytes;
      ByteSink sink{bytes};
      EncodeBstFrame(sink, content.data(), static_cast<uint32_t>(content.size()));
      PushChunk(std::move(bytes), UnitKind::kRaw, true, 0, false);
    }
    if (unit.kind == UnitKind::kFrame && f.splitFrames && unit.bytes.size() > 1) {
      const size_t at = 1 + splitCount++ % (unit.bytes.size() - 1);
      std::vector<uint8_t> tail(unit.bytes.begin() + static_cast<long>(at), unit.bytes.end());
      unit.bytes.resize(at);
      PushChunk(std::move(unit.bytes), unit.kind, false, 0, false);
      PushChunk(std::move(tail), unit.kind, true, 0, true);  // timed when the head is written
      return;
    }
    PushChunk(std::move(unit.bytes), unit.kind, true, 0, false);
  }

  void ClearOutput() {
    const size_t units = static_cast<size_t>(
        std::count_if(output.begin(), output.end(), [](const Chunk& c) { return c.unitEnd; }));
    output.clear();
    backlog = 0;
    std::lock_guard<std::mutex> lock(sim.mutex_);
    sim.counters_.dropped += units;
  }

  // Writes what the pty takes now. Returns false when the pty failed.
  bool WriteOutput(uint32_t now) {
    while (!output.empty()) {
      Chunk& c = output.front();
      if (c.timed && !Reached(now, c.notBefore)) return true;
      const long n = pty->WriteSome(c.bytes.data() + c.written, c.bytes.size() - c.written);
      if (n < 0) return false;
      if (n == 0) return true;
      c.written += static_cast<size_t>(n);
      backlog -= static_cast<size_t>(n);
      {
        std::lock_guard<std::mutex> lock(sim.mutex_);
        sim.counters_.bytes += static_cast<uint64_t>(n);
        if (c.written == c.bytes.size() && c.unitEnd) {
          if (c.kind == UnitKind::kFrame) ++sim.counters_.frames;
          if (c.kind == UnitKind::kSentence) ++sim.counters_.sentences;
        }
      }
      if (c.written < c.bytes.size()) return true;
      output.pop_front();
      // The second half of a split frame goes out after a pause.
      if (!output.empty() && output.front().timed && output.front().notBefore == 0) {
        output.front().notBefore = now + settings.streamFaults.splitGapMs;
        if (output.front().notBefore == 0) output.front().notBefore = 1;
      }
    }
    return true;
  }

  // ------------------------------------------------------------------
  // Commands
  // ------------------------------------------------------------------

  uint8_t WrappedSource(uint8_t destination) {
    std::lock_guard<std::mutex> lock(sim.mutex_);
    if (sim.options_.settings.wrappedReplySource) return *sim.options_.settings.wrappedReplySource;
    return destination <= 251 ? destination : sim.options_.state.can.sourceAddress;
  }

  ReplyFault TakeFault(uint16_t dataTypeId) {
    std::lock_guard<std::mutex> lock(sim.mutex_);
    auto it = sim.replyFaults_.find(dataTypeId);
    if (it == sim.replyFaults_.end()) it = sim.replyFaults_.find(DT_NONE);
    if (it == sim.replyFaults_.end()) return ReplyFault{};
    ReplyFault fault = it->second;
    if (it->second.count > 0 && --it->second.count == 0) sim.replyFaults_.erase(it);
    return fault;
  }

  void Reboot(uint32_t now) {
    uint32_t silenceMs;
    {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      silenceMs = sim.options_.settings.rebootSilenceMs;
      sim.options_.state = sim.committed_;
    }
    ClearOutput();
    delayed.clear();
    silent = true;
    silentUntil = now + silenceMs;
    Log("reboot: silent for " + std::to_string(silenceMs) + " ms");
  }

  void HandleCommand(Route route, uint8_t bstId, const uint8_t* payload, size_t length,
                     uint8_t destination, uint32_t now) {
    ReceivedCommand command;
    command.tick = now;
    command.route = route;
    command.bstId = bstId;
    command.payload.assign(payload, payload + length);
    command.destination = destination;
    command.dataTypeId =
        bstId == BST_REBOOT
            ? DT_REBOOT
            : static_cast<uint16_t>(length ? DataTypeIdOf(BST_REPLY, payload[0]) : 0);
    Record([&](Records& r) { r.commands.push_back(command); });

    DataTypeDescriptor row{};
    const bool known = bstId == BST_COMMAND && length > 0 &&
                       FindDataType(command.dataTypeId, row) == RC_OK && row.solicited &&
                       row.command.bstId == BST_COMMAND;
    {
      char line[96];
      std::snprintf(line, sizeof line, "command %04X %s via %s%s", command.dataTypeId,
                    known || bstId == BST_REBOOT ? (bstId == BST_REBOOT ? "ddReBoot" : row.name)
                                                 : "(unknown)",
                    RouteName(route), silent ? " (ignored: rebooting)" : "");
      Log(line + (length ? ": " + Hex(payload, length) : std::string()));
    }
    if (silent) return;
    if (bstId == BST_REBOOT) {
      Reboot(now);
      return;
    }
    if (bstId != BST_COMMAND || length == 0) return;

    std::vector<std::vector<uint8_t>> parts;
    uint32_t clockMs;
    {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      clockMs = ClockLocked();
      DeviceState& state = sim.options_.state;
      if (known) {
        ApplyCommand(state, payload, length);
        if (command.dataTypeId == DT_COMMIT_TO_EEPROM || command.dataTypeId == DT_COMMIT_TO_FLASH)
          sim.committed_ = state;
        parts = BuildReplyPayloads(state, command.dataTypeId, clockMs, command.payload);
      } else {
        parts = {BuildNegativeAcknowledge(state, payload[0], clockMs)};
      }
    }
    const ReplyFault fault = TakeFault(command.dataTypeId);
    if (fault.withhold) return;
    if (fault.negativeAcknowledge) {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      parts = {BuildNegativeAcknowledge(sim.options_.state, payload[0], clockMs)};
    }
    if (fault.reversePartOrder) std::reverse(parts.begin(), parts.end());

    const uint8_t source = route == Route::kN2kWrapped ? WrappedSource(destination) : 0;
    std::vector<Unit> units;
    for (size_t k = 0; k < parts.size(); ++k) {
      const bool first = parts[k].size() > 1 && parts[k][1] == 1;
      if (!first && fault.laterPartsFrom)
        units.push_back(ReplyUnit(parts[k], Route::kN2kWrapped, *fault.laterPartsFrom, clockMs));
      else
        units.push_back(ReplyUnit(parts[k], route, source, clockMs));
    }
    if (fault.duplicate) {
      const size_t n = units.size();
      for (size_t k = 0; k < n; ++k) units.push_back(units[k]);
    }
    if (fault.delayMs) {
      delayed.push_back(Delayed{now + fault.delayMs, std::move(units)});
      return;
    }
    for (Unit& u : units) Queue(std::move(u));
  }

  // ------------------------------------------------------------------
  // Input
  // ------------------------------------------------------------------

  void OnFrame(const ByteBuffer& buffer, uint32_t now) {
    const uint8_t* c = buffer.data();
    const uint32_t n = buffer.length();
    ReceivedFrame frame;
    frame.tick = now;
    frame.checksumOk = n >= 3 && BstChecksumHolds(c, n);
    frame.message.assign(c, c + (n ? n - 1 : 0));
    Record([&](Records& r) { r.frames.push_back(frame); });
    if (!frame.checksumOk) {
      Log("frame with a bad checksum: " + Hex(c, n));
      return;
    }
    const uint8_t id = c[0];
    const uint32_t length = c[1];
    if (length + 3 > n) return;  // announces more than it holds
    if (id == BST_COMMAND || id == BST_REBOOT) {
      HandleCommand(Route::kBstFrame, id, c + 2, length, 255, now);
    } else if (id == BST_N2K_SEND) {
      OnN2kToSend(c, length, now);
    } else {
      Log("frame " + Hex(c, n - 1));
    }
  }

  // A BST_N2K_SEND message: id, L, priority, PGN (3), destination, n, data.
  void OnN2kToSend(const uint8_t* c, uint32_t length, uint32_t now) {
    if (length < 6 || c[7] != length - 6) {
      Log("malformed NMEA 2000 message: " + Hex(c, length + 2));
      return;
    }
    ReceivedN2k m;
    m.tick = now;
    m.priority = c[2] & 7;
    m.pgn = c[3] | (c[4] << 8) | ((c[5] & 3) << 16);
    m.destination = c[6];
    m.data.assign(c + 8, c + 8 + c[7]);
    Record([&](Records& r) { r.n2kMessages.push_back(m); });
    const std::vector<uint8_t>& d = m.data;
    if (m.pgn == PGN_PROPRIETARY_ADDRESSED && d.size() >= 4 && d[0] == MAKER_N2K_HEADER[0] &&
        d[1] == MAKER_N2K_HEADER[1] && d[3] + 4u <= d.size()) {
      HandleCommand(Route::kN2kWrapped, d[2], d.data() + 4, d[3], m.destination, now);
      return;
    }
    // The gateway puts on the network only the PGNs of its transmit list.
    bool listed;
    {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      const std::vector<PgnEnable>& txList = sim.options_.state.txList;
      listed = std::any_of(txList.begin(), txList.end(),
                           [&](const PgnEnable& row) { return row.pgn == m.pgn; });
    }
    char line[80];
    std::snprintf(line, sizeof line, "NMEA 2000 PGN %u to %u%s: ", m.pgn, m.destination,
                  listed ? "" : " not sent (not in the transmit PGN list)");
    Log(line + Hex(d.data(), d.size()));
  }

  void OnSentence(const SentenceInfo& info, DeserialiseResult result, uint32_t now) {
    ReceivedSentence s;
    s.tick = now;
    s.text.assign(info.text, info.length);
    s.result = result;
    Record([&](Records& r) { r.sentences.push_back(s); });
    if (result != DESER_MESSAGE_COMPLETE) {
      Log("rejected sentence (" + std::to_string(result) + "): " + s.text);
      return;
    }
    if (s.text.compare(0, ARMOURED_ADDRESS_LENGTH, ARMOURED_TAG, ARMOURED_ADDRESS_LENGTH) == 0) {
      const int32_t at = FindArmouredPayload(info.text, info.length);
      if (at < 0) return;
      ByteBuffer bytes(N183_MAX_SENTENCE);
      DearmourSixBit(info.text + at, info.length - static_cast<uint32_t>(at), bytes);
      const uint8_t* b = bytes.data();
      const uint32_t n = bytes.length();
      if (n < 3 || !BstChecksumHolds(b, n) || b[1] + 3u > n) {
        Log("armoured sentence with a bad payload: " + s.text);
        return;
      }
      HandleCommand(Route::kArmouredSentence, b[0], b + 2, b[1], 255, now);
      return;
    }
    Log("sentence " + s.text);
  }

  void ReadInput() {
    uint8_t buffer[4096];
    for (int reads = 0; reads < 64; ++reads) {
      const long n = pty->Read(buffer, sizeof buffer, 0);
      if (n <= 0) return;
      const uint32_t now = platform::TickCount();
      for (long i = 0; i < n; ++i)
        reader.Feed(
            buffer[i], [&](const ByteBuffer& content) { OnFrame(content, now); },
            [&](const SentenceInfo& info, DeserialiseResult r) { OnSentence(info, r, now); });
    }
  }

  // ------------------------------------------------------------------
  // The loop
  // ------------------------------------------------------------------

  uint32_t IntervalMs(const TrafficItem& item) const {
    const double ms = item.intervalMs / rate;
    return ms < 1 ? 1u : ms > 4e9 ? 4000000000u : static_cast<uint32_t>(ms);
  }

  void SendScenarioTraffic(uint32_t now) {
    if (rate <= 0) return;
    const uint32_t clockMs = Clock();
    const uint64_t utc = UtcMs();
    for (size_t i = 0; i < scenario.items.size(); ++i) {
      if (!Reached(now, due[i])) continue;
      Queue(TrafficUnit(scenario.items[i], sequence[i], clockMs, utc));
      due[i] += IntervalMs(scenario.items[i]);
      // After a long stall (a reboot, no reader) start afresh, not in a burst.
      if (Reached(now, due[i])) due[i] = now + IntervalMs(scenario.items[i]);
    }
  }

  void SendFlood() {
    if (!flood || flood->items.empty()) return;
    const uint32_t clockMs = Clock();
    const uint64_t utc = UtcMs();
    while (peer && backlog < kFloodBacklog) {
      size_t next = 0;
      for (size_t i = 1; i < floodDue.size(); ++i)
        if (floodDue[i] < floodDue[next]) next = i;
      Queue(TrafficUnit(flood->items[next], floodSequence[next], clockMs, utc));
      floodDue[next] += std::max<uint32_t>(1, flood->items[next].intervalMs);
    }
  }

  // Takes over what the public members asked for.
  void TakeRequests(uint32_t now, std::vector<std::vector<uint8_t>>& raw,
                    std::vector<std::pair<uint16_t, Route>>& reports,
                    std::vector<TrafficItem>& traffic) {
    std::lock_guard<std::mutex> lock(sim.mutex_);
    settings = sim.options_.settings;
    if (settings.streamFaults.splitGapMs == 0) settings.streamFaults.splitGapMs = 1;
    rate = sim.options_.rate;
    if (scenarioGeneration != sim.scenarioGeneration_) {
      scenarioGeneration = sim.scenarioGeneration_;
      scenario = sim.options_.scenario;
      due.assign(scenario.items.size(), now);
      sequence.assign(scenario.items.size(), 0);
    }
    if (floodGeneration != sim.floodGeneration_) {
      floodGeneration = sim.floodGeneration_;
      flood = sim.flood_;
      floodDue.assign(flood ? flood->items.size() : 0, 0);
      floodSequence.assign(floodDue.size(), 0);
    }
    raw.swap(sim.injected_);
    reports.swap(sim.reportsToSend_);
    traffic.swap(sim.trafficToSend_);
    if (sim.vanishFor_ && !vanished) {
      vanished = true;
      reappearAt.reset();
      if (*sim.vanishFor_ != platform::kInfinite) reappearAt = now + *sim.vanishFor_;
      sim.vanishFor_.reset();
      sim.reappearRequested_ = false;
      sim.present_ = false;
      sim.peerConnected_ = false;
      pty.reset();
    }
    if (sim.reappearRequested_) {
      sim.reappearRequested_ = false;
      if (vanished) reappearAt = now;
    }
  }

  bool Reappear() {
    auto fresh = devtools::PseudoTerminal::Create();
    if (!fresh) return false;
    std::string link;
    {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      link = sim.options_.linkPath;
    }
    if (!link.empty()) devtools::ReplaceSymlink(fresh->SlavePath(), link);
    pty = std::move(fresh);
    vanished = false;
    reappearAt.reset();
    reader.Reset();
    output.clear();
    backlog = 0;
    delayed.clear();
    peer = false;
    std::lock_guard<std::mutex> lock(sim.mutex_);
    sim.slavePath_ = pty->SlavePath();
    sim.present_ = true;
    return true;
  }

  void SendReport(uint16_t dataTypeId, Route route) {
    std::vector<std::vector<uint8_t>> parts;
    uint32_t clockMs;
    {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      clockMs = ClockLocked();
      parts = BuildReplyPayloads(sim.options_.state, dataTypeId, clockMs);
    }
    const uint8_t source = route == Route::kN2kWrapped ? WrappedSource(255) : 0;
    for (const auto& part : parts) Queue(ReplyUnit(part, route, source, clockMs));
  }

  void Run() {
    std::vector<std::vector<uint8_t>> raw;
    std::vector<std::pair<uint16_t, Route>> reports;
    std::vector<TrafficItem> traffic;
    while (platform::WaitOne(*stop, 0) != platform::WaitResult::kObject0) {
      uint32_t now = platform::TickCount();
      TakeRequests(now, raw, reports, traffic);
      if (vanished) {
        if (reappearAt && Reached(now, *reappearAt) && !Reappear()) reappearAt = now + 100;
        uint32_t wait = kMaxWaitMs;
        if (reappearAt && !Reached(now, *reappearAt)) wait = std::min(wait, *reappearAt - now);
        if (vanished) platform::WaitAny(*stop, sim.wake_.get(), wait);
        continue;
      }

      const bool connected = pty->PeerConnected();
      if (connected != peer) {
        peer = connected;
        if (!peer) {
          // A peer may have opened, written and closed between two looks:
          // what it wrote is still there and is handled before it is gone.
          ReadInput();
          ClearOutput();
          pty->DiscardOutput();
        }
        Log(peer ? "device opened" : "device closed");
        std::lock_guard<std::mutex> lock(sim.mutex_);
        sim.peerConnected_ = peer;
      }
      ReadInput();
      now = platform::TickCount();

      if (silent && Reached(now, silentUntil)) {
        silent = false;
        due.assign(scenario.items.size(), now);
        SendReport(DT_STARTUP_STATUS, Route::kBstFrame);
        Log("reboot complete");
      }
      if (!silent) {
        for (auto& bytes : raw) Queue(Unit{UnitKind::kRaw, std::move(bytes)});
        for (const auto& [id, route] : reports) SendReport(id, route);
        for (TrafficItem& item : traffic) {
          uint32_t seq = 0;
          Queue(TrafficUnit(item, seq, Clock(), UtcMs()));
        }
        for (size_t i = 0; i < delayed.size();) {
          if (Reached(now, delayed[i].due)) {
            for (Unit& u : delayed[i].units) Queue(std::move(u));
            delayed.erase(delayed.begin() + static_cast<long>(i));
          } else {
            ++i;
          }
        }
        if (flood)
          SendFlood();
        else
          SendScenarioTraffic(now);
      }
      raw.clear();
      reports.clear();
      traffic.clear();
      if (!WriteOutput(now)) platform::WaitAny(*stop, sim.wake_.get(), kMaxWaitMs);

      // Sleep until the next thing to do.
      uint32_t wait = kMaxWaitMs;
      auto until = [&](uint32_t when) {
        wait = Reached(now, when) ? 0 : std::min(wait, when - now);
      };
      // Output left after WriteOutput means a full pty, or a chunk that waits
      // for its time.
      bool wantWrite = false;
      if (!output.empty()) {
        const Chunk& head = output.front();
        if (head.timed && !Reached(now, head.notBefore))
          until(head.notBefore);
        else
          wantWrite = true;
      }
      if (silent) {
        until(silentUntil);
      } else {
        for (const Delayed& d : delayed) until(d.due);
        if (!flood && rate > 0)
          for (uint32_t d : due) until(d);
        if (flood && peer && output.empty()) wait = 0;  // the pty took it all: refill
      }
      if (wait == 0 && !wantWrite) continue;
      const devtools::PtyReadiness ready = pty->Wait(wantWrite, sim.wake_.get(), wait);
      if (ready.woken) sim.wake_->Reset();
    }
  }
};

// ---------------------------------------------------------------------------
// GatewaySimulator
// ---------------------------------------------------------------------------

GatewaySimulator::GatewaySimulator(SimulatorOptions options)
    : options_(std::move(options)),
      committed_(options_.state),
      wake_(platform::Event::Create(false)) {}

GatewaySimulator::~GatewaySimulator() { Stop(); }

bool GatewaySimulator::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return true;
  if (!wake_) return fail("cannot create an event");
  auto worker = std::make_unique<Worker>(*this);
  if (!worker->stop) return fail("cannot create an event");
  worker->pty = devtools::PseudoTerminal::Create();
  if (!worker->pty) return fail("cannot create a pseudo-terminal");
  if (!options_.linkPath.empty()) {
    std::string why;
    if (!devtools::ReplaceSymlink(worker->pty->SlavePath(), options_.linkPath, &why))
      return fail(why);
  }
  slavePath_ = worker->pty->SlavePath();
  present_ = true;
  ++scenarioGeneration_;
  worker_ = std::move(worker);
  thread_ = platform::Thread::Start(
      [](void* self) -> uint32_t {
        // A failure inside the worker ends the worker, never the process.
        try {
          static_cast<Worker*>(self)->Run();
        } catch (...) {
        }
        return 0;
      },
      worker_.get());
  if (!thread_) {
    if (!options_.linkPath.empty()) devtools::RemoveSymlink(options_.linkPath);
    worker_.reset();
    present_ = false;
    return fail("cannot start the worker thread");
  }
  running_ = true;
  return true;
}

void GatewaySimulator::Stop() {
  std::unique_ptr<platform::Thread> thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    thread = std::move(thread_);
    worker_->stop->Set();
  }
  thread->Join(platform::kInfinite);
  std::lock_guard<std::mutex> lock(mutex_);
  // Remove the link only while it still points at our device.
  if (!options_.linkPath.empty() && devtools::ReadSymlink(options_.linkPath) == slavePath_)
    devtools::RemoveSymlink(options_.linkPath);
  worker_.reset();
  present_ = false;
  peerConnected_ = false;
}

bool GatewaySimulator::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::string GatewaySimulator::DevicePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_.linkPath.empty() ? slavePath_ : options_.linkPath;
}

std::string GatewaySimulator::SlavePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slavePath_;
}

void GatewaySimulator::Wake() {
  if (wake_) wake_->Set();
}

template <class Change>
void GatewaySimulator::ChangeAndWake(Change&& change) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    change();
  }
  Wake();
}

DeviceState GatewaySimulator::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_.state;
}

void GatewaySimulator::SetState(const DeviceState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  options_.state = state;
  committed_ = state;
}

void GatewaySimulator::UpdateState(const std::function<void(DeviceState&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(options_.state);
  committed_ = options_.state;
}

void GatewaySimulator::FreezeClock(uint32_t clockMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  frozenClock_ = clockMs;
}

void GatewaySimulator::RunClock() {
  std::lock_guard<std::mutex> lock(mutex_);
  frozenClock_.reset();
}

SimulatorSettings GatewaySimulator::Settings() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_.settings;
}

void GatewaySimulator::SetSettings(const SimulatorSettings& settings) {
  ChangeAndWake([&] { options_.settings = settings; });
}

void GatewaySimulator::SetScenario(const Scenario& scenario) {
  ChangeAndWake([&] {
    options_.scenario = scenario;
    ++scenarioGeneration_;
  });
}

void GatewaySimulator::SetRate(double rate) {
  ChangeAndWake([&] {
    options_.rate = rate;
    ++scenarioGeneration_;
  });
}

void GatewaySimulator::InjectRaw(const std::vector<uint8_t>& bytes) {
  ChangeAndWake([&] { injected_.push_back(bytes); });
}

void GatewaySimulator::SendTraffic(const TrafficItem& item) {
  ChangeAndWake([&] { trafficToSend_.push_back(item); });
}

void GatewaySimulator::SendReport(uint16_t dataTypeId, Route route) {
  ChangeAndWake([&] { reportsToSend_.emplace_back(dataTypeId, route); });
}

void GatewaySimulator::SetReplyFault(uint16_t dataTypeId, const ReplyFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fault.count == 0)
    replyFaults_.erase(dataTypeId);
  else
    replyFaults_[dataTypeId] = fault;
}

void GatewaySimulator::ClearReplyFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  replyFaults_.clear();
}

void GatewaySimulator::Vanish(uint32_t downMs) {
  ChangeAndWake([&] { vanishFor_ = downMs; });
}

void GatewaySimulator::Reappear() {
  ChangeAndWake([&] { reappearRequested_ = true; });
}

bool GatewaySimulator::IsPresent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return present_;
}

bool GatewaySimulator::PeerConnected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peerConnected_;
}

void GatewaySimulator::StartFlood(const Scenario& mix) {
  ChangeAndWake([&] {
    flood_ = mix;
    ++floodGeneration_;
  });
}

void GatewaySimulator::StopFlood() {
  ChangeAndWake([&] {
    flood_.reset();
    ++floodGeneration_;
  });
}

Counters GatewaySimulator::Sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counters_;
}

void GatewaySimulator::ResetCounters() {
  std::lock_guard<std::mutex> lock(mutex_);
  counters_ = Counters{};
}

Records GatewaySimulator::Received() const {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  return records_;
}

void GatewaySimulator::ClearRecords() {
  std::lock_guard<std::mutex> lock(recordsMutex_);
  records_ = Records{};
}

bool GatewaySimulator::WaitFor(const std::function<bool(const Records&)>& condition,
                               uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(recordsMutex_);
  return recordsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return condition(records_); });
}

bool GatewaySimulator::WaitForCommand(uint16_t dataTypeId, size_t count, uint32_t timeoutMs) const {
  return WaitFor(
      [&](const Records& r) {
        return static_cast<size_t>(std::count_if(
                   r.commands.begin(), r.commands.end(),
                   [&](const ReceivedCommand& c) { return c.dataTypeId == dataTypeId; })) >= count;
      },
      timeoutMs);
}

void GatewaySimulator::SetActivityLog(std::function<void(const std::string&)> log) {
  std::lock_guard<std::mutex> lock(mutex_);
  activityLog_ = std::move(log);
}

}  // namespace corvane::sim
