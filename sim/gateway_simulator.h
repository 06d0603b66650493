// GatewaySimulator: a gateway at the far end of a pseudo-terminal. It holds
// the master side, offers the slave as the serial device the library (or any
// application) opens, answers the device commands it reads, produces traffic
// from a scenario, injects faults on request and records everything it
// receives, for tests to inspect.
//
// All I/O happens on one worker thread (SimulatorLoop, simulator_loop.h), so
// that what it writes never interleaves; every public member may be called
// from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/scenario.h"
#include "sim/simulator_types.h"

namespace corvane::platform {
class Event;
class Thread;
}  // namespace corvane::platform

namespace corvane::sim {

struct SharedState;
class SimulatorLoop;

struct SimulatorOptions {
  std::string linkPath;  // a symbolic link to the device, made at Start
  Scenario scenario = DefaultScenario();
  double rate = 1.0;  // traffic rate factor; 0 sends no traffic
  DeviceState state = DeviceState::Factory();
  SimulatorSettings settings;
};

class GatewaySimulator {
 public:
  explicit GatewaySimulator(SimulatorOptions options = {});
  ~GatewaySimulator();
  GatewaySimulator(const GatewaySimulator&) = delete;
  GatewaySimulator& operator=(const GatewaySimulator&) = delete;

  // Creates the pty (and the link) and starts the worker. False, with the
  // reason in `error`, on failure.
  bool Start(std::string* error = nullptr);
  // Stops the worker, closes the pty and removes the link. Also done by the
  // destructor.
  void Stop();
  bool IsRunning() const;

  // The path to open: the link when there is one, else the slave device.
  std::string DevicePath() const;
  // The slave device of the moment (it changes when the device comes back).
  std::string SlavePath() const;

  // --- device contents ---
  DeviceState State() const;
  // Replaces the contents; they also become the committed contents that a
  // reboot returns to.
  void SetState(const DeviceState& state);
  void UpdateState(const std::function<void(DeviceState&)>& change);
  // The gateway clock (reply headers, 0x93 time stamps, up-time): ms since
  // Start, or frozen at a value.
  void FreezeClock(uint32_t clockMs);
  void RunClock();

  SimulatorSettings Settings() const;
  void SetSettings(const SimulatorSettings& settings);

  // --- traffic ---
  void SetScenario(const Scenario& scenario);
  void SetRate(double rate);
  // Sends these bytes as they are, between units.
  void InjectRaw(const std::vector<uint8_t>& bytes);
  // Sends one traffic item now (a message, a sentence, a status report).
  void SendTraffic(const TrafficItem& item);
  // Sends a report or reply of `dataTypeId` unasked, by `route`.
  void SendReport(uint16_t dataTypeId, Route route = Route::kBstFrame);

  // --- faults ---
  // `dataTypeId` 0xFFFF applies to every data type without a fault of its own.
  void SetReplyFault(uint16_t dataTypeId, const ReplyFault& fault);
  void ClearReplyFaults();
  // The device vanishes (the master is closed) and comes back at the same
  // link path after `downMs`, or at Reappear when downMs is kInfinite.
  void Vanish(uint32_t downMs);
  void Reappear();
  bool IsPresent() const;

  // --- flooding ---
  // Sends the mix's items in the proportions of their rates, as fast as the
  // pty takes them, in place of the scenario traffic, until StopFlood.
  void StartFlood(const Scenario& mix);
  void StopFlood();
  Counters Sent() const;
  void ResetCounters();

  // --- records ---
  Records Received() const;
  void ClearRecords();
  // Waits until `condition` holds for the records, at most timeoutMs.
  bool WaitFor(const std::function<bool(const Records&)>& condition, uint32_t timeoutMs) const;
  // Waits until a command of `dataTypeId` has been received `count` times.
  bool WaitForCommand(uint16_t dataTypeId, size_t count, uint32_t timeoutMs) const;
  // True while a peer holds the device open.
  bool PeerConnected() const;

  // Called on the worker thread with one line per command, frame or
  // sentence received (for the command-line program).
  void SetActivityLog(std::function<void(const std::string&)> log);

 private:
  std::unique_ptr<SharedState> shared_;
  std::unique_ptr<SimulatorLoop> loop_;
  std::unique_ptr<platform::Thread> thread_;
  bool running_ = false;  // under the shared state's lock
};

}  // namespace corvane::sim
