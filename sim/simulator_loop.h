// The simulated gateway's worker: one thread that reads the device, answers,
// sends traffic and writes, so that what it writes never interleaves. It
// shares with the public members of GatewaySimulator only SharedState: it
// takes their requests from it and publishes what it saw there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/device_state.h"
#include "sim/gateway_simulator.h"
#include "sim/input_parser.h"
#include "sim/stream_shaper.h"
#include "sim/traffic_scheduler.h"

namespace corvane::devtools {
class PseudoTerminal;
}

namespace corvane::sim {

// What the public members ask for and the loop publishes, under `mutex`; the
// records under `recordsMutex`.
struct SharedState {
  explicit SharedState(SimulatorOptions o) : options(std::move(o)), committed(options.state) {}

  std::mutex mutex;
  SimulatorOptions options;
  DeviceState committed;  // what a reboot returns to
  std::map<uint16_t, ReplyFault> replyFaults;
  std::optional<uint32_t> frozenClock;
  std::function<void(const std::string&)> activityLog;
  uint32_t scenarioGeneration = 0;  // counts scenario and rate changes
  std::vector<std::vector<uint8_t>> injected;
  std::vector<std::pair<uint16_t, Route>> reports;
  std::vector<TrafficItem> traffic;
  std::optional<Scenario> flood;
  uint32_t floodGeneration = 0;
  std::optional<uint32_t> vanishFor;
  bool reappearRequested = false;
  // Published by the loop.
  bool present = false;
  bool peerConnected = false;
  std::string slavePath;
  Counters counters;

  std::mutex recordsMutex;
  std::condition_variable recordsChanged;
  Records records;

  // Set after every request, so that the loop acts on it at once.
  std::unique_ptr<platform::Event> wake;
};

class SimulatorLoop : private InputHandler {
 public:
  SimulatorLoop(SharedState& shared, std::unique_ptr<devtools::PseudoTerminal> pty);
  ~SimulatorLoop() override;
  SimulatorLoop(const SimulatorLoop&) = delete;
  SimulatorLoop& operator=(const SimulatorLoop&) = delete;

  // Runs until RequestStop.
  void Run();
  void RequestStop();
  // False when the loop's stop event could not be made.
  bool Ready() const { return stop_ != nullptr; }

 private:
  // What one turn of the loop took over from the public members.
  struct Requests {
    std::vector<std::vector<uint8_t>> raw;
    std::vector<std::pair<uint16_t, Route>> reports;
    std::vector<TrafficItem> traffic;
  };

  void TakeRequests(uint32_t now, Requests& requests);
  bool Reappear();
  void FollowPeer();
  void ReadInput();
  void SendRequested(Requests& requests, uint32_t now);
  void SendTraffic(const TrafficItem& item, uint32_t clockMs);
  void SendReport(uint16_t dataTypeId, Route route);
  void FollowReceiveList(const DeviceState& state);  // under the lock
  bool PassesReceiveList(uint32_t pgn);
  void Reboot(uint32_t now);
  void Publish();
  void Sleep(uint32_t now);

  uint32_t Clock();
  ReplyContext Context();  // under the lock
  void Log(const std::string& line);
  template <class F>
  void Record(F&& add);

  // InputHandler
  void OnFrame(const ReceivedFrame& frame) override;
  void OnSentence(const ReceivedSentence& sentence) override;
  void OnN2k(const ReceivedN2k& message, bool wrapsCommand) override;
  void OnCommand(const Command& command, uint32_t now) override;
  void OnNote(const std::string& line) override;

  SharedState& shared_;
  std::unique_ptr<devtools::PseudoTerminal> pty_;
  std::unique_ptr<platform::Event> stop_;
  uint32_t startTick_;

  InputParser input_;
  StreamShaper output_;
  TrafficScheduler traffic_;
  uint32_t scenarioGeneration_ = ~0u;
  uint32_t floodGeneration_ = ~0u;
  // The receive list of the moment: only its PGNs pass from the network to
  // the PC. The PGNs it held back are named once in the log, until the list
  // changes.
  std::vector<PgnEnable> receiveList_;
  std::vector<uint32_t> heldBack_;

  // Replies sent later.
  struct Delayed {
    uint32_t due;
    std::vector<Unit> units;
  };
  std::vector<Delayed> delayed_;

  bool peer_ = false;
  bool silent_ = false;
  uint32_t silentUntil_ = 0;
  bool vanished_ = false;
  std::optional<uint32_t> reappearAt_;
};

}  // namespace corvane::sim
