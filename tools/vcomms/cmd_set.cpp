// vcomms set: changes the settings users change most, each confirmed by
// reading it back.
#include <chrono>

#include "codec/data_type_ids.h"
#include "commands.h"
#include "format.h"
#include "corvane/vcomms.h"
#include "link.h"
#include "queries.h"

namespace vcomms {
namespace {

// One requested change to a PGN enable list. Both options fill the same vector, so every --rx-pgn
// is carried out before the first --tx-pgn, whatever their order on the command line.
struct PgnSetting {
  bool transmit = false;
  uint32_t pgn = 0;
  bool on = false;
  std::string text;  // as given
};

bool ParsePgnSetting(const std::string& text, bool transmit, PgnSetting& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return false;
  long long pgn = 0;
  const std::string value = text.substr(eq + 1);
  // 0x3FFFF is 262143, the largest 18-bit number. 129025=on and 0x1F801=on mean the same, while
  // =on fails because the number is empty. Only the exact lower-case words on and off are
  // accepted.
  if (!ParseNumber(text.substr(0, eq), 0, 0x3FFFF, pgn) || (value != "on" && value != "off")) {
    return false;
  }
  out.transmit = transmit;
  out.pgn = static_cast<uint32_t>(pgn);
  out.on = value == "on";
  out.text = text;
  return true;
}

// Sends one command and waits for the library to report its reply complete
// or timed out. True when the reply came.
bool Exchange(ReplyWaiter& waiter, int32_t handle, uint32_t dataType,
              const std::function<ResultCode(int32_t)>& send, std::string& error) {
  // Registering and Expect both come before the sending, so that a reply arriving at once finds
  // the waiter ready.
  const ResultCode registered = waiter.Register(dataType);
  if (registered != RC_OK) {
    error = "cannot wait for its reply: " + ResultText(registered);
    return false;
  }
  waiter.Expect(dataType);
  const ResultCode sent = send(handle);
  if (sent != RC_OK) {
    error = "not sent: " + ResultText(sent);
    return false;
  }
  // The 3.5 seconds start when the send call has returned, so a slow send does not shorten the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
  const std::optional<int32_t> status = waiter.Wait(dataType, deadline);
  // No status at all means the deadline passed; any status other than complete is reported in the
  // same way.
  if (!status || *status != DECODE_COMPLETE) {
    error = "no reply (timed out)";
    return false;
  }
  return true;
}

// Prints the outcome of each setting. The values are taken by copy, so the added fields do not
// reach the caller's object. Failed also returns the exit status from Fail, which lets RunSet
// report and leave in one statement.
class SetReporter {
 public:
  explicit SetReporter(bool json) : json_(json) {}
  void Confirmed(Value v, const std::string& text) {
    v["confirmed"] = true;
    PrintLine(json_ ? ToJson(v) : text + ": confirmed");
  }
  int Failed(Value v, const std::string& device, const std::string& text, const std::string& why) {
    v["confirmed"] = false;
    v["error"] = why;
    if (json_) PrintLine(ToJson(v));
    return Fail(device + ": " + text + ": " + why);
  }

 private:
  bool json_;
};

// Works in a fixed order: check every option, open the link, set the address, then the PGN lists,
// then commit. The first failure ends the call, and settings confirmed before it are not undone.
// Because all options are checked first, a mistyped one changes nothing in the gateway.
int RunSet(const ParsedArgs& args) {
  const std::string name = "set";
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError(name, error);
  std::vector<PgnSetting> pgns;
  for (const std::string& t : args.GetAll("rx-pgn")) {
    // Parsed straight into a new element. When parsing fails a default element is left behind,
    // which does no harm as the function returns.
    if (!ParsePgnSetting(t, false, pgns.emplace_back())) {
      return UsageError(name, "--rx-pgn needs PGN=on or PGN=off, not " + t);
    }
  }
  for (const std::string& t : args.GetAll("tx-pgn")) {
    if (!ParsePgnSetting(t, true, pgns.emplace_back())) {
      return UsageError(name, "--tx-pgn needs PGN=on or PGN=off, not " + t);
    }
  }
  // -1 marks the option as absent, since 0 is a valid address.
  long long address = -1;
  if (args.Has("n2k-address")) {
    if (!ParseNumber(args.Get("n2k-address"), 0, 254, address) || address == 252 ||
        address == 253) {
      return UsageError(name, "--n2k-address needs 0 to 251, or 254");
    }
  }
  const bool commit = args.Has("commit");
  if (pgns.empty() && address < 0 && !commit) {
    return UsageError(name, "nothing to set: give --rx-pgn, --tx-pgn, --n2k-address or --commit");
  }

  std::optional<DeviceTarget> target = ResolveDevice(args.positional[0], error);
  if (!target) return Fail(error);
  std::unique_ptr<Link> link = Link::Open(*target, baud, error);
  if (!link) return Fail(error);
  const int32_t h = link->handle();
  const std::string& device = target->label;
  SetReporter reporter(args.Has("json"));
  // Declared after the link and so destroyed before it, while the handle is still open.
  ReplyWaiter waiter(h);

  if (address >= 0) {
    // The library's NMEA 2000 address: where its commands go when they are
    // sent over NMEA 2000, as the rest of this call's commands then are.
    const std::string text = "n2k-address " + std::to_string(address);
    Value v = Value{{"setting", "n2k-address"}, {"value", address}};
    uint8_t readBack = 0;
    int32_t stream = -1;
    const ResultCode set = VCommsCommand_SetN2KAddress(h, static_cast<uint8_t>(address));
    const ResultCode routed = VCommsCommand_SetStream(h, STREAM_N2K);
    VCommsCommand_GetN2KAddress(h, &readBack);
    VCommsCommand_GetStream(h, &stream);
    // This confirms only what the library itself holds: nothing is exchanged with the device at
    // that address, so a wrong address shows up at the first command that gets no reply.
    if (set != RC_OK || routed != RC_OK || readBack != address || stream != STREAM_N2K) {
      return reporter.Failed(v, device, text,
                             "the library kept address " + std::to_string(readBack));
    }
    reporter.Confirmed(v, text + " (commands now go over NMEA 2000)");
  }

  for (const PgnSetting& p : pgns) {
    const char* setting = p.transmit ? "tx-pgn" : "rx-pgn";
    const std::string text =
        std::string(setting) + " " + std::to_string(p.pgn) + (p.on ? " on" : " off");
    Value v = Value{{"setting", setting}, {"pgn", p.pgn}, {"enabled", p.on}};
    // The data type must match the function chosen in send, because the waiter looks for the reply
    // under this type.
    const uint32_t dataType = p.transmit ? corvane::DT_ENABLE_TX_PGN : corvane::DT_ENABLE_RX_PGN;
    const uint8_t enable = p.on ? 1 : 0;
    const uint32_t pgn = p.pgn;
    auto send = [&](int32_t handle) {
      return p.transmit ? VCommsCommand_SetTxPGN(handle, pgn, enable)
                        : VCommsCommand_SetRxPGN(handle, pgn, enable);
    };
    // A reply shows only that the command was answered; whether the list really changed is settled
    // by the query that follows.
    if (!Exchange(waiter, h, dataType, send, error)) {
      return reporter.Failed(v, device, text, error);
    }
    // Read it back.
    const Query check = p.transmit ? TxPgnQuery(pgn) : RxPgnQuery(pgn);
    // One query gives one outcome, hence the index 0. The waiter that served the command is used
    // again for the query.
    const QueryOutcome outcome = RunQueries(h, {check}, waiter)[0];
    if (outcome.status != QueryOutcome::Status::kReplied) {
      return reporter.Failed(v, device, text, "reading it back: no reply (timed out)");
    }
    const Value* reportedPgn = Find(outcome.record, "pgn");
    const Value* enabled = Find(outcome.record, "enabled");
    // The null checks come first because the next comparison reads through the pointers. Comparing
    // the PGN keeps a late reply about another one from confirming this setting.
    if (!reportedPgn || !enabled || reportedPgn->get<uint32_t>() != pgn) {
      return reporter.Failed(v, device, text, "reading it back: the reply is about another PGN");
    }
    // The gateway answered the command but its list does not show the wanted state, which counts
    // as a failure.
    if (enabled->get<bool>() != p.on) {
      return reporter.Failed(v, device, text,
                             std::string("the gateway still reports it ") + (p.on ? "off" : "on"));
    }
    reporter.Confirmed(v, text);
  }

  // Last, so that it stores the PGN settings made above, and reached only when each of them was
  // confirmed. With --commit alone the steps above are skipped.
  if (commit) {
    Value v = Value{{"setting", "commit"}};
    // Here the reply itself is the confirmation; nothing is read back. The library function takes
    // only the handle, so it is passed directly, without a lambda.
    if (!Exchange(waiter, h, corvane::DT_COMMIT_TO_EEPROM, VCommsCommand_CommitToEEPROM, error)) {
      return reporter.Failed(v, device, "commit", error);
    }
    reporter.Confirmed(v, "commit (settings stored in the gateway's EEPROM)");
  }
  return kExitOk;
}

}  // namespace

const Subcommand kSetCommand{
    {"set",
     "DEVICE",
     "a device path (/dev/ttyUSB0, a pty, a link to one) or a port number COMn",
     "Changes gateway settings, confirming each by reading it back.",
     "PGN enable settings take effect in the gateway's lists; --commit stores the\n"
     "settings so that they survive a restart. --n2k-address sends this call's\n"
     "commands over NMEA 2000 to the device at that address.",
     {{"baud", "B", "baud rate (default 115200)", false},
      {"rx-pgn", "PGN=on|off", "let the gateway pass (or not) this PGN to the PC", true},
      {"tx-pgn", "PGN=on|off", "let the gateway send (or not) this PGN from the PC", true},
      {"n2k-address", "N", "address commands to NMEA 2000 device N (0-251, 254)", false},
      {"commit", "", "store the settings in the gateway (EEPROM)", false},
      {"json", "", "report each setting as a JSON object", false}}},
    RunSet};

}  // namespace vcomms
