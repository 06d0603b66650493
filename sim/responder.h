// How the simulated gateway answers: a pure function from its contents and
// one device command to the contents after it and the reply units to send,
// with the reply faults in effect applied. The loop records, logs, queues
// and reboots as the response says; nothing here touches a device or a
// clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/simulator_types.h"
#include "sim/unit_encoder.h"

namespace corvane::sim {

// A device command as it arrived: a 0xA1 command or a reboot (0x11).
struct Command {
  Route route = Route::kBstFrame;
  uint8_t bstId = 0;
  std::vector<uint8_t> payload;  // code byte first (a reboot has none)
  uint8_t destination = 255;     // NMEA 2000 destination on kN2kWrapped
};

// What the answer depends on besides the contents.
struct ReplyContext {
  uint32_t clockMs = 0;    // the gateway clock, for the reply headers
  bool rebooting = false;  // a rebooting gateway answers nothing
  // Source of replies wrapped in 0x93; unset, the addressed device (when the
  // command's destination is 0..251), else the gateway's own CAN address.
  std::optional<uint8_t> wrappedReplySource;
  uint8_t wrappedReplyDestination = 0;
};

struct Response {
  ReceivedCommand record;  // what to record (its tick left to the caller)
  std::string logLine;
  DeviceState state;    // the contents after the command
  bool commit = false;  // `state` also becomes what a reboot returns to
  bool reboot = false;  // the command was a reboot: fall silent, then report
  // The key of the reply fault applied, so that the caller can count it.
  std::optional<uint16_t> faultUsed;
  std::vector<Unit> units;  // the reply, in sending order
  uint32_t delayMs = 0;     // send the units this much later
};

// The data type a command asks for: 0xA000 + code for 0xA1 commands, 0x0011
// for a reboot, 0 for anything else.
uint16_t DataTypeOfCommand(uint8_t bstId, const std::vector<uint8_t>& payload);

// Answers one command. `faults` are the reply faults by data type, 0xFFFF for
// every data type without a fault of its own.
Response Respond(const DeviceState& state, const std::map<uint16_t, ReplyFault>& faults,
                 const Command& command, const ReplyContext& context);

// A report or reply of `dataTypeId` sent unasked, by `route`.
std::vector<Unit> ReportUnits(const DeviceState& state, uint16_t dataTypeId, Route route,
                              const ReplyContext& context);

// The line that says what became of an NMEA 2000 message the PC asked the
// gateway to send: it goes on the network only when its PGN is in the
// transmit list.
std::string DescribeN2kToSend(const DeviceState& state, const ReceivedN2k& message);

// "01 02 FF".
std::string Hex(const uint8_t* bytes, size_t count);

}  // namespace corvane::sim
