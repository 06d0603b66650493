// What the simulated gateway reads: the byte stream from the application,
// split by the codec's router into frames and sentences, and turned into
// what the gateway acts on (device commands by each route, NMEA 2000
// messages to send) and what it records (every frame and sentence, with
// its verdict).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/link_router.h"
#include "sim/responder.h"
#include "sim/simulator_types.h"

namespace corvane::sim {

// Told of everything the input holds, in the order it came.
class InputHandler {
 public:
  virtual ~InputHandler() = default;
  virtual void OnFrame(const ReceivedFrame& frame) = 0;
  virtual void OnSentence(const ReceivedSentence& sentence) = 0;
  // A 0x94 message for the network; when it wraps a device command
  // (`wrapsCommand`), OnCommand follows with that command.
  virtual void OnN2k(const ReceivedN2k& message, bool wrapsCommand) = 0;
  virtual void OnCommand(const Command& command, uint32_t now) = 0;
  // A line about input that is neither command nor message.
  virtual void OnNote(const std::string& line) = 0;
};

class InputParser {
 public:
  // Feeds bytes read at `now`.
  void Feed(const uint8_t* bytes, size_t count, uint32_t now, InputHandler& handler);
  // Forgets any frame or sentence in progress.
  void Reset() { router_ = std::make_unique<LinkRouter>(); }

 private:
  void Frame(uint32_t now, InputHandler& handler);
  void N2kToSend(const uint8_t* content, uint32_t length, uint32_t now, InputHandler& handler);
  void Sentence(LinkEvent event, uint32_t now, InputHandler& handler);

  std::unique_ptr<LinkRouter> router_ = std::make_unique<LinkRouter>();
};

}  // namespace corvane::sim
