/*
 * Runs the simulated gateway in one loop: a normal pass takes over requests, follows the peer,
 * reads input, ends a reboot silence that is over, queues traffic, writes, publishes counters and
 * sleeps until the next deadline. Input comes back through the On handlers, which record or log it
 * and queue the answers to commands. What is exchanged with other threads lies in shared_, with
 * one mutex for settings and state and another for the records. Log, Clock and SendReport lock the
 * first one themselves and must be called without it, whereas Context relies on the caller holding
 * it.
 */
#include "sim/simulator_loop.h"

#include <algorithm>

#include "codec/data_type_ids.h"
#include "devtools/pty.h"
#include "devtools/symlink.h"
#include "platform/platform.h"
#include "sim/responder.h"

namespace corvane::sim {

namespace {

// The flood keeps this much ready so that the pty never waits for it.
constexpr size_t kFloodBacklog = 8 * 1024;
// The longest the loop sleeps before it looks at its state again.
constexpr uint32_t kMaxWaitMs = 100;

// The signed difference survives the wrap of the tick counter: with now 0xFFFFFFF0 and due 0x10 it
// is -32, so not yet reached. It holds for times less than 2^31 ms apart, about 24.8 days.
bool Reached(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

uint64_t UtcMs() {
  constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
  const uint64_t ft = platform::SystemTimeAsFileTime();
  // File time counts 100 ns steps, so 10000 of them make a millisecond. The comparison keeps a
  // clock set before 1970 from wrapping the unsigned subtraction.
  return ft > kUnixEpochAsFileTime ? (ft - kUnixEpochAsFileTime) / 10000u : 0;
}

}  // namespace

SimulatorLoop::SimulatorLoop(SharedState& shared, std::unique_ptr<devtools::PseudoTerminal> pty)
    : shared_(shared),
      pty_(std::move(pty)),
      stop_(platform::Event::Create(true)),
      startTick_(platform::TickCount()) {}

SimulatorLoop::~SimulatorLoop() = default;

// Run tests the event at the start of a pass, so a loop asleep on the pty notices it after that
// wait, which is at most kMaxWaitMs.
void SimulatorLoop::RequestStop() { stop_->Set(); }

uint32_t SimulatorLoop::Clock() {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  return shared_.frozenClock ? *shared_.frozenClock : platform::TickCount() - startTick_;
}

// Reads shared_ without locking, so the caller must hold shared_.mutex. Clock cannot be used here,
// as it would lock the same mutex again.
ReplyContext SimulatorLoop::Context() {
  ReplyContext c;
  c.clockMs = shared_.frozenClock ? *shared_.frozenClock : platform::TickCount() - startTick_;
  c.rebooting = silent_;
  c.wrappedReplySource = shared_.options.settings.wrappedReplySource;
  c.wrappedReplyDestination = shared_.options.settings.wrappedReplyDestination;
  return c;
}

// The callback is copied under the lock and called outside it, so that it may itself use code that
// takes the mutex.
void SimulatorLoop::Log(const std::string& line) {
  std::function<void(const std::string&)> log;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    log = shared_.activityLog;
  }
  if (log) log(line);
}

template <class F>
void SimulatorLoop::Record(F&& add) {
  {
    std::lock_guard<std::mutex> lock(shared_.recordsMutex);
    add(shared_.records);
  }
  shared_.recordsChanged.notify_all();
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

void SimulatorLoop::OnFrame(const ReceivedFrame& frame) {
  Record([&](Records& r) { r.frames.push_back(frame); });
}

void SimulatorLoop::OnSentence(const ReceivedSentence& sentence) {
  Record([&](Records& r) { r.sentences.push_back(sentence); });
}

void SimulatorLoop::OnN2k(const ReceivedN2k& message, bool wrapsCommand) {
  Record([&](Records& r) { r.n2kMessages.push_back(message); });
  if (wrapsCommand) return;
  std::string line;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    line = DescribeN2kToSend(shared_.options.state, message);
  }
  Log(line);
}

void SimulatorLoop::OnNote(const std::string& line) { Log(line); }

void SimulatorLoop::OnCommand(const Command& command, uint32_t now) {
  Response response;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    // One lock spans reading the state, answering and storing the result, so a change made by
    // another thread under the mutex cannot slip in between and be overwritten.
    response = Respond(shared_.options.state, shared_.replyFaults, command, Context());
    shared_.options.state = response.state;
    FollowReceiveList(response.state);
    if (response.commit) shared_.committed = response.state;
    if (response.faultUsed) {
      auto it = shared_.replyFaults.find(*response.faultUsed);
      // A count of 2 drops to 1 and then to 0, which removes the fault; a count that starts at 0
      // is not touched here, so that fault stays in effect.
      if (it->second.count > 0 && --it->second.count == 0) shared_.replyFaults.erase(it);
    }
  }
  response.record.tick = now;
  // Recorded before the reply is queued, so whoever has seen the reply can already find the
  // command.
  Record([&](Records& r) { r.commands.push_back(response.record); });
  Log(response.logLine);
  if (response.reboot) {
    Reboot(now);
  } else if (response.delayMs) {
    delayed_.push_back(Delayed{now + response.delayMs, std::move(response.units)});
  } else {
    for (Unit& u : response.units) output_.Queue(std::move(u));
  }
}

void SimulatorLoop::ReadInput() {
  uint8_t buffer[4096];
  // At most 64 reads of 4096 bytes, 256 KiB, in one call, so that a peer that writes without pause
  // cannot keep the loop from sending.
  for (int reads = 0; reads < 64; ++reads) {
    const long n = pty_->Read(buffer, sizeof buffer, 0);
    if (n <= 0) return;
    input_.Feed(buffer, static_cast<size_t>(n), platform::TickCount(), *this);
  }
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void SimulatorLoop::Reboot(uint32_t now) {
  uint32_t silenceMs;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    silenceMs = shared_.options.settings.rebootSilenceMs;
    shared_.options.state = shared_.committed;
    FollowReceiveList(shared_.options.state);
  }
  output_.Clear();
  delayed_.clear();
  // From here Context reports rebooting, so commands are still recorded and logged but get no
  // reply, until Run ends the silence.
  silent_ = true;
  silentUntil_ = now + silenceMs;
  Log("reboot: silent for " + std::to_string(silenceMs) + " ms");
}

void SimulatorLoop::SendReport(uint16_t dataTypeId, Route route) {
  std::vector<Unit> units;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    units = ReportUnits(shared_.options.state, dataTypeId, route, Context());
  }
  for (Unit& u : units) output_.Queue(std::move(u));
}

void SimulatorLoop::FollowReceiveList(const DeviceState& state) {
  const auto same = [](const PgnEnable& a, const PgnEnable& b) { return a.pgn == b.pgn; };
  // Only the PGNs and their order count as a change. The loop's own copy lets PassesReceiveList
  // work without the lock, and clearing heldBack_ lets a PGN that is still held back be logged
  // afresh.
  if (std::equal(receiveList_.begin(), receiveList_.end(), state.rxList.begin(), state.rxList.end(),
                 same))
    return;
  receiveList_ = state.rxList;
  heldBack_.clear();
}

bool SimulatorLoop::PassesReceiveList(uint32_t pgn) {
  for (const PgnEnable& row : receiveList_)
    if (row.pgn == pgn) return true;
  // Logged once per PGN until the list changes; a message due every 100 ms would otherwise fill
  // the log.
  if (std::find(heldBack_.begin(), heldBack_.end(), pgn) == heldBack_.end()) {
    heldBack_.push_back(pgn);
    Log("NMEA 2000 PGN " + std::to_string(pgn) +
        " from the network not passed on (not in the receive PGN list)");
  }
  return false;
}

void SimulatorLoop::SendTraffic(const TrafficItem& item, uint32_t clockMs) {
  switch (item.kind) {
    case TrafficKind::kN2k:
      // The gateway passes on only the PGNs of its receive list.
      if (!PassesReceiveList(item.pgn)) break;
      output_.Queue(FrameUnit(N2kReceivedContent(item.pgn, item.priority, item.destination,
                                                 item.source, clockMs, item.data)));
      break;
    case TrafficKind::kSentence:
      output_.Queue(SentenceUnit(item.sentence));
      break;
    case TrafficKind::kSystemStatus:
      SendReport(DT_SYSTEM_STATUS, Route::kBstFrame);
      break;
  }
}

void SimulatorLoop::SendRequested(Requests& requests, uint32_t now) {
  for (auto& bytes : requests.raw) output_.Queue(Unit{UnitKind::kRaw, std::move(bytes)});
  for (const auto& [id, route] : requests.reports) SendReport(id, route);
  for (TrafficItem& item : requests.traffic) {
    if (item.refresh) item.refresh(item, Clock(), UtcMs(), 0);
    SendTraffic(item, Clock());
  }
  for (size_t i = 0; i < delayed_.size();) {
    if (Reached(now, delayed_[i].due)) {
      for (Unit& u : delayed_[i].units) output_.Queue(std::move(u));
      delayed_.erase(delayed_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

// ---------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------

// Takes over what the public members asked for.
void SimulatorLoop::TakeRequests(uint32_t now, Requests& requests) {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  output_.SetFaults(shared_.options.settings.streamFaults);
  FollowReceiveList(shared_.options.state);
  if (scenarioGeneration_ != shared_.scenarioGeneration) {
    scenarioGeneration_ = shared_.scenarioGeneration;
    traffic_.SetScenario(shared_.options.scenario, shared_.options.rate, now);
  }
  if (floodGeneration_ != shared_.floodGeneration) {
    floodGeneration_ = shared_.floodGeneration;
    traffic_.SetFlood(shared_.flood);
  }
  requests.raw.swap(shared_.injected);
  requests.reports.swap(shared_.reports);
  requests.traffic.swap(shared_.traffic);
  // A vanish request that arrives while the device is already gone stays in shared_ until it is
  // back. With kInfinite no time is set and a reappear request has to end the absence; one made
  // before the vanishing is discarded.
  if (shared_.vanishFor && !vanished_) {
    vanished_ = true;
    reappearAt_.reset();
    if (*shared_.vanishFor != platform::kInfinite) reappearAt_ = now + *shared_.vanishFor;
    shared_.vanishFor.reset();
    shared_.reappearRequested = false;
    shared_.present = false;
    shared_.peerConnected = false;
    pty_.reset();
  }
  if (shared_.reappearRequested) {
    shared_.reappearRequested = false;
    if (vanished_) reappearAt_ = now;
  }
}

bool SimulatorLoop::Reappear() {
  auto fresh = devtools::PseudoTerminal::Create();
  if (!fresh) return false;
  std::string link;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    link = shared_.options.linkPath;
  }
  // The link is replaced before present becomes true, so that whoever waits for the device does
  // not follow the link to the old terminal.
  if (!link.empty()) devtools::ReplaceSymlink(fresh->SlavePath(), link);
  pty_ = std::move(fresh);
  vanished_ = false;
  reappearAt_.reset();
  input_.Reset();
  output_.Reset();
  delayed_.clear();
  peer_ = false;
  output_.SetReader(false);
  std::lock_guard<std::mutex> lock(shared_.mutex);
  shared_.slavePath = pty_->SlavePath();
  shared_.present = true;
  return true;
}

void SimulatorLoop::FollowPeer() {
  const bool connected = pty_->PeerConnected();
  if (connected == peer_) return;
  peer_ = connected;
  output_.SetReader(peer_);
  // Whoever opens the device sees every item of the scenario at once, not
  // only after its interval (minutes for the slow ones).
  if (peer_) traffic_.Restart(platform::TickCount());
  if (!peer_) {
    // A peer may have opened, written and closed between two looks: what it
    // wrote is still there and is handled before it is gone.
    ReadInput();
    // Must come after the input is handled, because the replies to it land in the same queue and
    // have no reader any more.
    output_.Clear();
    pty_->DiscardOutput();
  }
  Log(peer_ ? "device opened" : "device closed");
  std::lock_guard<std::mutex> lock(shared_.mutex);
  shared_.peerConnected = peer_;
}

void SimulatorLoop::Publish() {
  const Counters c = output_.TakeCounts();
  if (!c.frames && !c.sentences && !c.bytes && !c.dropped) return;
  std::lock_guard<std::mutex> lock(shared_.mutex);
  shared_.counters.frames += c.frames;
  shared_.counters.sentences += c.sentences;
  shared_.counters.bytes += c.bytes;
  shared_.counters.dropped += c.dropped;
}

// Sleeps until the next thing to do.
void SimulatorLoop::Sleep(uint32_t now) {
  uint32_t wait = kMaxWaitMs;
  // Keeps the nearest deadline: at 1000, with items due at 1040 and 1025, wait becomes 25; one
  // that has passed makes it 0.
  auto until = [&](uint32_t when) { wait = Reached(now, when) ? 0 : std::min(wait, when - now); };
  // Output left after writing means a full pty, or a chunk that waits for
  // its time.
  bool wantWrite = false;
  if (!output_.Empty()) {
    if (const std::optional<uint32_t> held = output_.HeldUntil(now))
      until(*held);
    else
      wantWrite = true;
  }
  // Delayed replies and traffic are not sent while silent, so their deadlines are left out; an
  // overdue one would make wait 0 and spin the loop.
  if (silent_) {
    until(silentUntil_);
  } else {
    for (const Delayed& d : delayed_) until(d.due);
    if (const std::optional<uint32_t> due = traffic_.NextDue()) until(*due);
    // The pty took it all: refill.
    if (traffic_.Flooding() && peer_ && output_.Empty()) wait = 0;
  }
  if (wait == 0 && !wantWrite) return;
  const devtools::PtyReadiness ready = pty_->Wait(wantWrite, shared_.wake.get(), wait);
  // The reset comes before the next TakeRequests, so a request stored in the meantime is still
  // picked up.
  if (ready.woken) shared_.wake->Reset();
}

void SimulatorLoop::Run() {
  Requests requests;
  while (platform::WaitOne(*stop_, 0) != platform::WaitResult::kObject0) {
    uint32_t now = platform::TickCount();
    TakeRequests(now, requests);
    if (vanished_) {
      // pty_ is empty while the device is gone, so the rest of the pass is skipped. A failed
      // attempt is repeated after 100 ms.
      if (reappearAt_ && Reached(now, *reappearAt_) && !Reappear()) reappearAt_ = now + 100;
      uint32_t wait = kMaxWaitMs;
      if (reappearAt_ && !Reached(now, *reappearAt_)) wait = std::min(wait, *reappearAt_ - now);
      if (vanished_) platform::WaitAny(*stop_, shared_.wake.get(), wait);
      continue;
    }

    FollowPeer();
    ReadInput();
    // Taken again because handling the input may have used up time, and a reboot or delay started
    // there counts from a later tick.
    now = platform::TickCount();

    if (silent_ && Reached(now, silentUntil_)) {
      silent_ = false;
      // The scenario starts afresh, and the startup report is queued ahead of its first items.
      traffic_.Restart(now);
      SendReport(DT_STARTUP_STATUS, Route::kBstFrame);
      Log("reboot complete");
    }
    if (!silent_) {
      SendRequested(requests, now);
      const uint32_t clockMs = Clock();
      const uint64_t utc = UtcMs();
      if (traffic_.Flooding()) {
        while (peer_ && output_.Backlog() < kFloodBacklog) {
          const TrafficItem* item = traffic_.NextFloodItem(clockMs, utc);
          if (!item) break;
          SendTraffic(*item, clockMs);
        }
      } else {
        traffic_.SendDue(now, clockMs, utc,
                         [&](const TrafficItem& item) { SendTraffic(item, clockMs); });
      }
    }
    // Emptied after silent passes too, so requests taken during a reboot are dropped, not sent
    // late.
    requests = Requests{};
    const bool written = output_.Write(
        now, [&](const uint8_t* bytes, size_t count) { return pty_->WriteSome(bytes, count); });
    Publish();
    if (!written) platform::WaitAny(*stop_, shared_.wake.get(), kMaxWaitMs);
    Sleep(now);
  }
}

}  // namespace corvane::sim
