/*
 * Lets callers on other threads steer one worker and read what it has done, all through a shared
 * state. Start makes the pseudo-terminal, then the loop that takes it over, then the thread that
 * runs the loop; Stop joins the thread before it destroys the loop. Setters write the shared state
 * under its mutex, and those that hand the loop new work also set its wake event. Received records
 * have a mutex of their own, so waiting on them does not hold up the setters.
 */
#include "sim/gateway_simulator.h"

#include <algorithm>
#include <chrono>

#include "devtools/pty.h"
#include "devtools/symlink.h"
#include "platform/platform.h"
#include "sim/simulator_loop.h"

namespace corvane::sim {

namespace {

// Runs `change` on the shared state under its lock, then wakes the loop to
// act on it.
template <class Change>
void ChangeAndWake(SharedState& shared, Change&& change) {
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    change(shared);
  }
  // Set after the lock is released, so the woken loop does not at once block on this caller. The
  // event is null if its creation failed; the change is then only stored, and Start refuses to
  // run.
  if (shared.wake) shared.wake->Set();
}

}  // namespace

GatewaySimulator::GatewaySimulator(SimulatorOptions options)
    : shared_(std::make_unique<SharedState>(std::move(options))) {
  shared_->wake = platform::Event::Create(false);
}

// The thread runs on a raw pointer to the loop, so it has to be joined before the members are
// destroyed.
GatewaySimulator::~GatewaySimulator() { Stop(); }

// Holds the lock throughout, so concurrent calls start one worker, and a call while running
// returns true and changes nothing. The running flag is set last, so a failure at any step leaves
// Start free to be tried again.
bool GatewaySimulator::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  SharedState& s = *shared_;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (running_) return true;
  if (!s.wake) return fail("cannot create an event");
  auto pty = devtools::PseudoTerminal::Create();
  if (!pty) return fail("cannot create a pseudo-terminal");
  if (!s.options.linkPath.empty()) {
    std::string why;
    if (!devtools::ReplaceSymlink(pty->SlavePath(), s.options.linkPath, &why)) return fail(why);
  }
  // Read before the pty is moved into the loop; Stop later compares the link with this path.
  s.slavePath = pty->SlavePath();
  auto loop = std::make_unique<SimulatorLoop>(s, std::move(pty));
  if (!loop->Ready()) return fail("cannot create an event");
  s.present = true;
  ++s.scenarioGeneration;
  loop_ = std::move(loop);
  thread_ = platform::Thread::Start(
      [](void* self) -> uint32_t {
        // A failure inside the loop ends the loop, never the process.
        try {
          static_cast<SimulatorLoop*>(self)->Run();
        } catch (...) {
        }
        return 0;
      },
      loop_.get());
  // With running_ still false, Stop would return at once and clean up nothing, so the link, the
  // loop and the present flag are undone here.
  if (!thread_) {
    if (!s.options.linkPath.empty()) devtools::RemoveSymlink(s.options.linkPath);
    loop_.reset();
    s.present = false;
    return fail("cannot start the worker thread");
  }
  running_ = true;
  return true;
}

// The first block claims the thread and clears running_, so only one of several callers joins it.
// The join runs without the lock, because a worker waiting for that mutex could otherwise never
// finish.
void GatewaySimulator::Stop() {
  std::unique_ptr<platform::Thread> thread;
  SharedState& s = *shared_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!running_) return;
    running_ = false;
    thread = std::move(thread_);
    loop_->RequestStop();
  }
  thread->Join(platform::kInfinite);
  std::lock_guard<std::mutex> lock(s.mutex);
  // Remove the link only while it still points at our device.
  if (!s.options.linkPath.empty() && devtools::ReadSymlink(s.options.linkPath) == s.slavePath)
    devtools::RemoveSymlink(s.options.linkPath);
  loop_.reset();
  s.present = false;
  s.peerConnected = false;
}

// Tells whether Start has succeeded without a later Stop; it stays true if the loop ends by
// itself.
bool GatewaySimulator::IsRunning() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return running_;
}

std::string GatewaySimulator::DevicePath() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->options.linkPath.empty() ? shared_->slavePath : shared_->options.linkPath;
}

std::string GatewaySimulator::SlavePath() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->slavePath;
}

DeviceState GatewaySimulator::State() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->options.state;
}

void GatewaySimulator::SetState(const DeviceState& state) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->options.state = state;
  shared_->committed = state;
}

// Runs `change` with the mutex held, so no other setter can slip in as it could between State and
// SetState. `change` must not call members that take this lock, or it deadlocks. The whole live
// state becomes the committed one, including earlier changes that were not yet committed.
void GatewaySimulator::UpdateState(const std::function<void(DeviceState&)>& change) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  change(shared_->options.state);
  shared_->committed = shared_->options.state;
}

void GatewaySimulator::FreezeClock(uint32_t clockMs) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->frozenClock = clockMs;
}

void GatewaySimulator::RunClock() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->frozenClock.reset();
}

SimulatorSettings GatewaySimulator::Settings() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->options.settings;
}

void GatewaySimulator::SetSettings(const SimulatorSettings& settings) {
  ChangeAndWake(*shared_, [&](SharedState& s) { s.options.settings = settings; });
}

void GatewaySimulator::SetScenario(const Scenario& scenario) {
  ChangeAndWake(*shared_, [&](SharedState& s) {
    s.options.scenario = scenario;
    ++s.scenarioGeneration;
  });
}

// Counts as a new scenario generation although the scenario itself stays the same.
void GatewaySimulator::SetRate(double rate) {
  ChangeAndWake(*shared_, [&](SharedState& s) {
    s.options.rate = rate;
    ++s.scenarioGeneration;
  });
}

void GatewaySimulator::InjectRaw(const std::vector<uint8_t>& bytes) {
  ChangeAndWake(*shared_, [&](SharedState& s) { s.injected.push_back(bytes); });
}

void GatewaySimulator::SendTraffic(const TrafficItem& item) {
  ChangeAndWake(*shared_, [&](SharedState& s) { s.traffic.push_back(item); });
}

void GatewaySimulator::SendReport(uint16_t dataTypeId, Route route) {
  ChangeAndWake(*shared_, [&](SharedState& s) { s.reports.emplace_back(dataTypeId, route); });
}

// A count of 0 erases the entry rather than storing it. With faults set for 0xA010 and 0xFFFF,
// passing count 0 for 0xA010 puts that type back under the 0xFFFF fault.
void GatewaySimulator::SetReplyFault(uint16_t dataTypeId, const ReplyFault& fault) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (fault.count == 0)
    shared_->replyFaults.erase(dataTypeId);
  else
    shared_->replyFaults[dataTypeId] = fault;
}

void GatewaySimulator::ClearReplyFaults() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->replyFaults.clear();
}

// Only leaves a request for the worker, so IsPresent may still be true just after this returns.
void GatewaySimulator::Vanish(uint32_t downMs) {
  ChangeAndWake(*shared_, [&](SharedState& s) { s.vanishFor = downMs; });
}

void GatewaySimulator::Reappear() {
  ChangeAndWake(*shared_, [&](SharedState& s) { s.reappearRequested = true; });
}

bool GatewaySimulator::IsPresent() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->present;
}

bool GatewaySimulator::PeerConnected() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->peerConnected;
}

void GatewaySimulator::StartFlood(const Scenario& mix) {
  ChangeAndWake(*shared_, [&](SharedState& s) {
    s.flood = mix;
    ++s.floodGeneration;
  });
}

void GatewaySimulator::StopFlood() {
  ChangeAndWake(*shared_, [&](SharedState& s) {
    s.flood.reset();
    ++s.floodGeneration;
  });
}

Counters GatewaySimulator::Sent() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->counters;
}

void GatewaySimulator::ResetCounters() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->counters = Counters{};
}

Records GatewaySimulator::Received() const {
  std::lock_guard<std::mutex> lock(shared_->recordsMutex);
  return shared_->records;
}

void GatewaySimulator::ClearRecords() {
  std::lock_guard<std::mutex> lock(shared_->recordsMutex);
  shared_->records = Records{};
}

// `condition` is tested before the first wait and again after each wake-up, with the records lock
// held, so it must not call Received, ClearRecords or WaitFor. The result is that of the last
// test, so records that satisfy it just at the timeout still give true.
bool GatewaySimulator::WaitFor(const std::function<bool(const Records&)>& condition,
                               uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(shared_->recordsMutex);
  return shared_->recordsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                          [&] { return condition(shared_->records); });
}

// Counts the commands already recorded too: with `count` 2 and one on record, a single further
// command is enough. Call ClearRecords first to wait for new ones only.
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
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->activityLog = std::move(log);
}

}  // namespace corvane::sim
