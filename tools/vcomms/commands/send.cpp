// vcomms send: puts NMEA 2000 messages, NMEA 0183 sentences or raw BST
// messages on the link.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <optional>

#include "commands/commands.h"
#include "corvane/vcomms.h"
#include "gateway/queries.h"
#include "input/send_parse.h"
#include "link/link.h"
#include "output/candump.h"
#include "output/format.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

// The library adds the checksum and CR LF itself: a sentence given with them
// has them taken off.
bool ParseN183(std::string text, N183Sentence& s, std::string& error) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t star = text.rfind('*');
  if (star != std::string::npos && star + 3 == text.size()) text.resize(star);
  if (text.empty() || (text[0] != '$' && text[0] != '!')) {
    error = "--n183 needs a sentence starting with $ or !";
    return false;
  }
  // The received form holds up to 300 characters with its "*hh".
  if (text.size() > sizeof s.text - 3) {
    error = "--n183: the sentence is too long";
    return false;
  }
  s = N183Sentence{};
  s.length = static_cast<uint32_t>(text.size());
  std::memcpy(s.text, text.data(), text.size());
  return true;
}

int RunSend(const ParsedArgs& args) {
  const std::string name = "send";
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError(name, error);
  std::vector<N2kMessage> n2k;
  std::vector<N183Sentence> n183;
  std::vector<BstMessage> bst;
  for (const std::string& t : args.GetAll("n2k")) {
    if (!ParseN2k(t, n2k.emplace_back(), error, "--n2k")) return UsageError(name, error);
  }
  for (const std::string& t : args.GetAll("n183")) {
    if (!ParseN183(t, n183.emplace_back(), error)) return UsageError(name, error);
  }
  for (const std::string& t : args.GetAll("bst")) {
    if (!ParseBst(t, bst.emplace_back(), error, "--bst")) return UsageError(name, error);
  }
  if (n2k.empty() && n183.empty() && bst.empty()) {
    return UsageError(name, "nothing to send: give --n2k, --n183 or --bst");
  }

  std::unique_ptr<Link> link = OpenDevice(args, baud);
  if (!link) return kExitFailure;
  const DeviceTarget* target = &link->target();

  const bool json = args.Has("json");
  const int32_t h = link->handle();
  // The gateway takes every NMEA 2000 message from the PC but puts on the
  // network only the PGNs of its transmit list: read the list first, so that
  // a message it will drop is reported as such.
  std::optional<std::vector<uint32_t>> transmitted;
  std::optional<ReplyWaiter> waiter;
  if (!n2k.empty()) {
    waiter.emplace(h);
    transmitted = ReadTransmitPgns(h, *waiter);
  }
  auto report = [&](ResultCode rc, Value v, const char* what, const std::string& note = {}) {
    if (rc != RC_OK && rc != RC_QUEUE_OVERFLOW) {
      error = std::string(what) + " could not be queued (result code " + std::to_string(rc) + ")";
      return false;
    }
    v["sent"] = true;
    if (!note.empty()) v["note"] = note;
    PrintLine(json ? ToJson(v) : "sent " + TrafficLine(v));
    if (!note.empty() && !json) std::cerr << "vcomms: " << target->label << ": " << note << '\n';
    return true;
  };
  // The transmit worker sends BST messages first, then NMEA 2000, then NMEA
  // 0183; queue them in that order so that the report matches the wire.
  for (const BstMessage& m : bst) {
    if (!report(VCommsBST_Write(h, &m), BstValue(m, IsoUtc(NowUnixMicros())), "BST message")) {
      return Fail(target->label + ": " + error);
    }
  }
  for (const N2kMessage& m : n2k) {
    const bool dropped = transmitted && std::find(transmitted->begin(), transmitted->end(),
                                                  m.pgn) == transmitted->end();
    if (!report(VCommsN2K_Write(h, &m), N2kValue(m, IsoUtc(NowUnixMicros())), "NMEA 2000 message",
                dropped ? NotTransmittedNote(m.pgn, args.positional[0]) : std::string())) {
      return Fail(target->label + ": " + error);
    }
  }
  for (const N183Sentence& s : n183) {
    if (!report(VCommsN183_Write(h, &s), N183Value(s, IsoUtc(NowUnixMicros())), "sentence")) {
      return Fail(target->label + ": " + error);
    }
  }
  // Closing discards what is still queued: wait until the transmit worker
  // has written everything. The time-out allows for a record of up to 300
  // characters at the line's rate and a command's pause, with room to spare.
  const uint64_t total = n2k.size() + n183.size() + bst.size();
  const uint64_t timeoutMs = 2000 + total * (100 + 3000000 / std::max<uint32_t>(baud, 300));
  if (!link->WaitUntilSent(static_cast<uint32_t>(std::min<uint64_t>(timeoutMs, 0xFFFFFFFFu)))) {
    return Fail(target->label + ": not everything was written within " +
                std::to_string(timeoutMs / 1000) + " s");
  }
  if (link->Failed()) return Fail(target->label + ": the device vanished while sending");
  return kExitOk;
}

}  // namespace

const Subcommand kSendCommand{
    {"send",
     "DEVICE",
     kDeviceHelp,
     "Sends NMEA 2000 messages, NMEA 0183 sentences or BST messages.",
     "HEX is the data in hexadecimal (\"0A1B2C\" or \"0A 1B 2C\"). An NMEA 2000 message\n"
     "may also be given as one CAN frame in cansend's form IIIIIIII#HEX (the 29-bit id\n"
     "with priority, PGN and destination; its source byte is ignored, the gateway\n"
     "sends with its own address). A PDU1 PGN ends in a zero byte and takes a\n"
     "destination, a PDU2 PGN is sent to 255. A sentence is given without checksum\n"
     "(a trailing *hh is taken off): the library adds it and CR LF. --log writes the\n"
     "traffic log, BASE.tx.ebl holding what was sent.",
     {kBaudOption,
      {"n2k", "PGN,PRIORITY,DESTINATION,HEX", "an NMEA 2000 message (or IIIIIIII#HEX)", true},
      {"n183", "SENTENCE", "an NMEA 0183 sentence", true},
      {"bst", "ID,HEX", "a BST message", true},
      {"json", "", "report each message as a JSON object", false},
      kLogOption}},
    RunSend};

}  // namespace vcomms
