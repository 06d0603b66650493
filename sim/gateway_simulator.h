// GatewaySimulator: a gateway at the far end of a pseudo-terminal. It holds
// the master side, offers the slave as the serial device the library (or any
// application) opens, answers the device commands it reads, produces traffic
// from a scenario, injects faults on request and records everything it
// receives, for tests to inspect.
//
// All I/O happens on one worker thread, so that what it writes never
// interleaves; every public member may be called from any thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/scenario.h"

namespace corvane::platform {
class Event;
class Thread;
}  // namespace corvane::platform

namespace corvane::sim {

// The route by which a command came, and by which its reply goes back.
enum class Route {
  kBstFrame,          // a BST frame on the serial link
  kArmouredSentence,  // an armoured "!PQVZB" sentence
  kN2kWrapped,        // a 0x94 NMEA 2000 message with PGN 126720; replied in 0x93
};

// One BST frame received; `message` is id, L and data, without the checksum.
struct ReceivedFrame {
  uint32_t tick = 0;
  std::vector<uint8_t> message;
  bool checksumOk = false;
};

// One NMEA 0183 sentence received, as the deserialiser held it (start
// character to checksum field, no CR LF). `result` is the deserialiser's
// verdict: DESER_MESSAGE_COMPLETE, or the bad checksum, bad character or
// overflow value.
struct ReceivedSentence {
  uint32_t tick = 0;
  std::string text;
  int result = 0;
};

// One device command understood, whichever route it came by.
struct ReceivedCommand {
  uint32_t tick = 0;
  Route route = Route::kBstFrame;
  uint16_t dataTypeId = 0;  // 0xA000 + code for 0xA1 commands; 0x0011 for a reboot
  uint8_t bstId = 0;
  std::vector<uint8_t> payload;  // code byte first (a reboot has none)
  uint8_t destination = 255;     // NMEA 2000 destination on kN2kWrapped
};

// One NMEA 2000 message (0x94) the gateway was asked to send on the network.
struct ReceivedN2k {
  uint32_t tick = 0;
  uint32_t pgn = 0;
  uint8_t priority = 0;
  uint8_t destination = 0;
  std::vector<uint8_t> data;
};

struct Records {
  std::vector<ReceivedFrame> frames;
  std::vector<ReceivedSentence> sentences;
  std::vector<ReceivedCommand> commands;
  std::vector<ReceivedN2k> n2kMessages;
};

// What to do to the replies of one data type.
struct ReplyFault {
  bool withhold = false;                  // send nothing, so that the command times out
  uint32_t delayMs = 0;                   // send it this much later
  bool duplicate = false;                 // send the whole reply twice
  bool reversePartOrder = false;          // last part first
  std::optional<uint8_t> laterPartsFrom;  // parts after the first come in 0x93 from this address
  bool negativeAcknowledge = false;       // answer 0xA0F4 instead
  int32_t count = -1;                     // replies affected; -1 every one
};

// Faults in the byte stream. The "every" values pick every Nth frame (or
// sentence, or gap between units); 0 is off.
struct StreamFaults {
  uint32_t corruptFrameChecksumEvery = 0;
  uint32_t corruptSentenceChecksumEvery = 0;
  uint32_t overlongFrameEvery = 0;  // an extra frame too long to be received
  uint32_t junkEvery = 0;           // stray DLEs and junk bytes between units
  bool splitFrames = false;         // each frame in two writes, split at 1, 2, ... n-1 in turn
  uint32_t splitGapMs = 2;          // pause between the two writes
};

struct SimulatorSettings {
  uint32_t rebootSilenceMs = 3000;
  // Source of replies wrapped in 0x93; unset, the addressed device (when the
  // command's destination is 0..251), else the gateway's own CAN address.
  std::optional<uint8_t> wrappedReplySource;
  uint8_t wrappedReplyDestination = 0;
  StreamFaults streamFaults;
};

// What went out: units (frames, sentences, junk) completely written to the
// pty, and units dropped because nobody held the device or it did not read.
struct Counters {
  uint64_t frames = 0;
  uint64_t sentences = 0;
  uint64_t bytes = 0;
  uint64_t dropped = 0;
};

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

  struct Worker;

 private:
  void Wake();
  // Runs `change` under the lock, then wakes the worker to act on it.
  template <class Change>
  void ChangeAndWake(Change&& change);

  mutable std::mutex mutex_;
  SimulatorOptions options_;
  DeviceState committed_;
  std::map<uint16_t, ReplyFault> replyFaults_;
  std::optional<uint32_t> frozenClock_;
  std::function<void(const std::string&)> activityLog_;
  uint32_t scenarioGeneration_ = 0;
  std::vector<std::vector<uint8_t>> injected_;
  std::vector<std::pair<uint16_t, Route>> reportsToSend_;
  std::vector<TrafficItem> trafficToSend_;
  std::optional<Scenario> flood_;
  uint32_t floodGeneration_ = 0;
  std::optional<uint32_t> vanishFor_;
  bool reappearRequested_ = false;
  bool present_ = false;
  bool peerConnected_ = false;
  bool running_ = false;
  std::string slavePath_;
  Counters counters_;

  mutable std::mutex recordsMutex_;
  mutable std::condition_variable recordsChanged_;
  Records records_;

  std::unique_ptr<platform::Event> wake_;
  std::unique_ptr<Worker> worker_;
  std::unique_ptr<platform::Thread> thread_;
};

}  // namespace corvane::sim
