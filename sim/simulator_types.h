// The plain values the simulator's parts hand each other and its users: the
// routes of commands and replies, what it records of what it receives, the
// faults it can be asked for, and the counts of what it sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace corvane::sim
