// vcomms set: sends the gateway's settings, each confirmed by its reply and
// by reading it back.
#include <chrono>
#include <functional>

#include "commands/commands.h"
#include "corvane/vcomms.h"
#include "gateway/queries.h"
#include "link/errors.h"
#include "link/link.h"
#include "output/format.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

// One change: the command that makes it, and how to see that it holds.
struct Change {
  std::string text;  // how the readable report names it, with its value
  Value value;       // how the JSON report names it
  // The reply type that Exchange registers and waits for; a wrong one makes a change that worked
  // look timed out.
  uint32_t dataType = 0;
  // Run later by RunSet, when the locals of CollectChanges are gone, so the closures put here
  // capture by value.
  std::function<ResultCode(int32_t)> send;
  // The query that reads the setting back (its key in info's queries), and
  // the check of its record: "" when it holds, else what the gateway reports.
  std::string readBack;
  // Optional: when it is empty, a read-back reply of any content confirms the change. The text it
  // returns is shown to the user as the reason for the failure.
  std::function<std::string(const Value& record)> check;
};

// "2,3,7" into bytes, each at most `max`.
bool ParseCodes(const std::string& text, long long max, std::vector<uint8_t>& codes) {
  codes.clear();
  size_t start = 0;
  // For "2,3,7" the pieces start at 0, 2 and 4; after the last one no comma is found and the break
  // ends the loop. Because of <= an empty text or a trailing comma produces an empty piece, which
  // goes to ParseNumber like the rest.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    long long code = 0;
    if (!ParseNumber(text.substr(start, comma == std::string::npos ? comma : comma - start), 0, max,
                     code)) {
      return false;
    }
    // max has to stay within 255, or this cast would drop high bits.
    codes.push_back(static_cast<uint8_t>(code));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !codes.empty() && codes.size() <= 133;
}

// Writes codes the way ParseCodes reads them: {2, 3, 7} gives "2,3,7". to_string promotes the byte
// to int, so its decimal digits are added and not a character.
std::string CodesText(const std::vector<uint8_t>& codes) {
  std::string out;
  for (uint8_t c : codes) {
    if (!out.empty()) out += ',';
    out += std::to_string(c);
  }
  return out;
}

std::string BaudNames(const std::vector<uint8_t>& codes) {
  std::string out;
  for (uint8_t c : codes) {
    out += std::string(out.empty() ? "" : ", ") + VCommsDecode_GetUARTBaudCodeName(c, 0);
  }
  return out;
}

// The text member `key` of a record, "" when it has none.
std::string Member(const Value& record, const char* key) {
  const Value* v = Find(record, key);
  return v ? ToText(*v) : std::string();
}

// Compares as text, so wanted has to be spelled just as the record's value converts. A missing
// member reads as "" and therefore fails unless "" is wanted.
std::string Expect(const Value& record, const char* key, const std::string& wanted) {
  const std::string got = Member(record, key);
  return got == wanted ? std::string() : "the gateway reports " + std::string(key) + " " + got;
}

// Builds the change for one PGN of the receive or transmit list. The pgn kept in value is more
// than report data: RunSet takes it from there to ask for this PGN when reading back.
Change PgnChange(uint32_t pgn, bool transmit, bool on) {
  const char* setting = transmit ? "tx-pgn" : "rx-pgn";
  Change c;
  c.text = std::string(setting) + " " + std::to_string(pgn) + (on ? " on" : " off");
  c.value = {{"setting", setting}, {"pgn", pgn}, {"enabled", on}};
  c.dataType = transmit ? VCOMMS_DT_ENABLE_TX_PGN : VCOMMS_DT_ENABLE_RX_PGN;
  c.send = [=](int32_t h) {
    return transmit ? VCommsCommand_SetTxPGN(h, pgn, on ? 1 : 0)
                    : VCommsCommand_SetRxPGN(h, pgn, on ? 1 : 0);
  };
  c.readBack = transmit ? "txPgn" : "rxPgn";
  c.check = [=](const Value& r) -> std::string {
    const Value* reported = Find(r, "pgn");
    const Value* enabled = Find(r, "enabled");
    // The null tests come first because the pointers are used right after them. The PGN is
    // compared too, so that a reply about 129026 cannot confirm a change of 129025.
    if (!reported || !enabled || reported->get<uint32_t>() != pgn) {
      return "the reply is about another PGN";
    }
    if (enabled->get<bool>() != on)
      return std::string("the gateway still reports it ") + (on ? "off" : "on");
    return {};
  };
  return c;
}

// A change of a list of codes (baud codes, P codes, duplicate deletion).
Change CodeListChange(const char* setting, const std::vector<uint8_t>& codes, uint32_t dataType,
                      ResultCode(VCOMMS_CALL* command)(int32_t, int32_t, const uint8_t*),
                      const char* readBack, bool baud) {
  Change c;
  c.text = std::string(setting) + " " + CodesText(codes) +
           (baud ? " (" + BaudNames(codes) + ")" : std::string());
  c.value = {{"setting", setting}, {"codes", codes}};
  if (baud) {
    Value names = Value::array();
    for (uint8_t code : codes) names.push_back(VCommsDecode_GetUARTBaudCodeName(code, 0));
    c.value["baud"] = names;
  }
  c.dataType = dataType;
  // codes is a reference parameter, but [=] copies the vector, so data() stays valid as long as
  // the Change does.
  c.send = [=](int32_t h) { return command(h, static_cast<int32_t>(codes.size()), codes.data()); };
  c.readBack = readBack;
  c.check = [=](const Value& r) -> std::string {
    // The reported codes are gathered into a list of the same form as the one sent. The final ==
    // compares length and order as well, so the change is confirmed only when every reported
    // position matches.
    std::vector<uint8_t> reported;
    if (baud) {
      const Value* ports = Find(r, "ports");
      if (ports) {
        for (const Value& p : *ports) reported.push_back(p.at("codeA").get<uint8_t>());
      }
    } else {
      // count, then the codes
      std::string bytes;
      ParseHexBytes(Member(r, "data"), bytes);
      // The first byte is the count and is skipped: data bytes 2, 1, 0 give the codes {1, 0}. The
      // emptiness test keeps begin() + 1 from passing end() when the record has no data.
      if (!bytes.empty()) reported.assign(bytes.begin() + 1, bytes.end());
    }
    return reported == codes ? std::string() : "the gateway reports " + CodesText(reported);
  };
  return c;
}

// The most characters the library sends of CAN information field `field`.
size_t CanInfoLimit(int field) {
  return field == 3 ? VCOMMS_CAN_INFO_FIELD3_TEXT_MAX : VCOMMS_CAN_INFO_TEXT_MAX;
}

std::string CanInfoHelp(int field) {
  return "CAN information field " + std::to_string(field) + " (up to " +
         std::to_string(CanInfoLimit(field)) + " characters)";
}

// A text longer than the field is refused, never cut short: the gateway
// would store and confirm only its start.
std::string CanInfoError(int field, const std::string& text) {
  const size_t limit = CanInfoLimit(field);
  if (text.size() <= limit) return {};
  return "--can-info" + std::to_string(field) + ": the gateway's field holds at most " +
         std::to_string(limit) + " characters, this text has " + std::to_string(text.size());
}

// field must be 1, 2 or 3, since field - 1 indexes the two parallel tables below. The caller has
// checked the length with CanInfoError; the whole text is compared when read back, so a copy cut
// short would fail.
Change CanInfoChange(int field, const std::string& sent) {
  const std::string setting = "can-info" + std::to_string(field);
  Change c;
  c.text = setting + " \"" + sent + "\"";
  c.value = {{"setting", setting}, {"text", sent}};
  using Command = ResultCode(VCOMMS_CALL*)(int32_t, const char*);
  const Command commands[] = {VCommsCommand_SetCanInfoField1, VCommsCommand_SetCanInfoField2,
                              VCommsCommand_SetCanInfoField3};
  const uint32_t types[] = {VCOMMS_DT_CAN_INFO_FIELD1, VCOMMS_DT_CAN_INFO_FIELD2,
                            VCOMMS_DT_CAN_INFO_FIELD3};
  const Command command = commands[field - 1];
  c.dataType = types[field - 1];
  c.send = [=](int32_t h) { return command(h, sent.c_str()); };
  c.readBack = "canInfo" + std::to_string(field);
  c.check = [=](const Value& r) { return Expect(r, "text", sent); };
  return c;
}

// A command that the gateway's reply confirms, read back by `readBack`.
Change PlainChange(const char* setting, const std::string& text, uint32_t dataType,
                   ResultCode(VCOMMS_CALL* command)(int32_t), std::string readBack = {},
                   std::function<std::string(const Value&)> check = {}) {
  Change c;
  c.text = text;
  c.value = {{"setting", setting}};
  c.dataType = dataType;
  c.send = command;
  // An empty readBack is what makes RunSet accept the reply alone; check then goes unused.
  c.readBack = std::move(readBack);
  c.check = std::move(check);
  return c;
}

// Every change the command line asks for, in the order they are made: the
// library's own settings first, the gateway's settings, the PGN lists, then
// activating the lists and committing. False with a message on a bad value.
bool CollectChanges(const ParsedArgs& args, std::vector<Change>& changes, std::string& error) {
  auto number = [&](const char* option, long long max, long long& out) {
    if (ParseNumber(args.Get(option), 0, max, out)) return true;
    error = std::string("--") + option + " needs a number from 0 to " + std::to_string(max) +
            " (decimal or 0x hexadecimal), not " + args.Get(option);
    return false;
  };
  if (args.Has("operating-mode")) {
    long long mode = 0;
    if (!number("operating-mode", 0xFFFF, mode)) return false;
    // The same four-digit hexadecimal text serves the report and the comparison with the record's
    // mode, while the command gets the number.
    const std::string hex = Hex(static_cast<uint64_t>(mode), 4);
    Change c;
    c.text = "operating-mode " + hex;
    c.value = {{"setting", "operating-mode"}, {"mode", mode}};
    c.dataType = VCOMMS_DT_OPERATING_MODE;
    c.send = [=](int32_t h) {
      return VCommsCommand_SetOperatingMode(h, static_cast<uint32_t>(mode));
    };
    c.readBack = "operatingMode";
    c.check = [=](const Value& r) { return Expect(r, "mode", hex); };
    changes.push_back(std::move(c));
  }
  if (args.Has("can-config")) {
    std::vector<uint8_t> bytes;
    // ParseCodes accepts up to 133 codes, so the exact count is tested here; bytes[0] to bytes[2]
    // in the command below rely on it.
    if (!ParseCodes(args.Get("can-config"), 255, bytes) || bytes.size() != 3) {
      error =
          "--can-config needs three bytes B1,B2,B3 (0 to 255 each), not " + args.Get("can-config");
      return false;
    }
    const std::string settings = HexBytes(bytes.data(), 3);
    Change c;
    c.text = "can-config " + settings;
    c.value = {{"setting", "can-config"}, {"bytes", bytes}};
    c.dataType = VCOMMS_DT_CAN_CONFIG;
    c.send = [=](int32_t h) { return VCommsCommand_SetCanConfig(h, bytes[0], bytes[1], bytes[2]); };
    c.readBack = "canConfig";
    c.check = [=](const Value& r) { return Expect(r, "settings", settings); };
    changes.push_back(std::move(c));
  }
  // One row per option that takes a list of codes. The row order is the order in which the
  // commands are sent, and baud decides both whether names are reported and how the record is
  // read.
  struct CodeOption {
    const char* option;
    uint32_t dataType;
    ResultCode(VCOMMS_CALL* command)(int32_t, int32_t, const uint8_t*);
    const char* readBack;
    bool baud;
  };
  const CodeOption codeOptions[] = {
      {"port-baud-codes", VCOMMS_DT_PORT_BAUD_CODES, VCommsCommand_SetPortBaudCodes,
       "portBaudCodes", true},
      {"hardware-baud-codes", VCOMMS_DT_HARDWARE_BAUD_CODES, VCommsCommand_SetHardwareBaudCodes,
       "hardwareBaudCodes", true},
      {"port-p-codes", VCOMMS_DT_PORT_P_CODES, VCommsCommand_SetPortPCodes, "portPCodes", false},
      {"port-dup-delete", VCOMMS_DT_PORT_DUP_DELETE, VCommsCommand_SetPortDupDelete,
       "portDupDelete", false},
  };
  for (const CodeOption& o : codeOptions) {
    if (!args.Has(o.option)) continue;
    std::vector<uint8_t> codes;
    if (!ParseCodes(args.Get(o.option), 255, codes)) {
      error = std::string("--") + o.option + " needs 1 to 133 codes C,C,... (0 to 255 each), not " +
              args.Get(o.option);
      return false;
    }
    changes.push_back(CodeListChange(o.option, codes, o.dataType, o.command, o.readBack, o.baud));
  }
  if (args.Has("total-time")) {
    long long value = 0;
    if (!number("total-time", 0xFFFFFFFFLL, value)) return false;
    const auto v = static_cast<uint32_t>(value);
    Change c;
    c.text = "total-time " + std::to_string(v);
    c.value = {{"setting", "total-time"}, {"totalTime", v}};
    c.dataType = VCOMMS_DT_TOTAL_TIME;
    c.send = [=](int32_t h) { return VCommsCommand_SetTotalTime(h, v, 0); };
    c.readBack = "totalTime";
    c.check = [=](const Value& r) { return Expect(r, "totalTime", std::to_string(v)); };
    changes.push_back(std::move(c));
  }
  for (int field = 1; field <= 3; ++field) {
    const std::string option = "can-info" + std::to_string(field);
    if (!args.Has(option)) continue;
    error = CanInfoError(field, args.Get(option));
    if (!error.empty()) return false;
    changes.push_back(CanInfoChange(field, args.Get(option)));
  }
  auto listCount = [](const Value& r) {
    const std::string count = Member(r, "count");
    return count == "0" ? std::string() : "the gateway still lists " + count + " PGNs";
  };
  if (args.Has("clear-rx-list")) {
    changes.push_back(PlainChange("clear-rx-list", "clear-rx-list",
                                  VCOMMS_DT_DELETE_PGN_ENABLE_LIST, VCommsCommand_ClearRxPGNList,
                                  "rxPgnList", listCount));
  }
  // Both clear commands have the same reply type, which works because RunSet finishes one change
  // before it sends the next. The read-back key is what tells the two lists apart.
  if (args.Has("clear-tx-list")) {
    changes.push_back(PlainChange("clear-tx-list", "clear-tx-list",
                                  VCOMMS_DT_DELETE_PGN_ENABLE_LIST, VCommsCommand_ClearTxPGNList,
                                  "txPgnList", listCount));
  }
  // Placed after the clear commands and before the single PGNs, so that --rx-pgn and --tx-pgn
  // amend the default lists instead of being overwritten by them.
  if (args.Has("default-lists")) {
    const std::string which = args.Get("default-lists");
    const int selector = which == "rx" ? 0 : which == "tx" ? 1 : which == "both" ? 2 : -1;
    if (selector < 0) {
      error = "--default-lists takes rx, tx or both, not " + which;
      return false;
    }
    Change c;
    c.text = "default-lists " + which;
    c.value = {{"setting", "default-lists"}, {"lists", which}};
    c.dataType = VCOMMS_DT_DEFAULT_PGN_ENABLE_LIST;
    c.send = [=](int32_t h) { return VCommsCommand_SetDefaultPGNEnableList(h, selector); };
    changes.push_back(std::move(c));
  }
  // All --rx-pgn entries go before all --tx-pgn ones, whatever their order on the command line.
  // Within one option the given order holds, so for a PGN named twice the later state is the last
  // one sent.
  for (const char* option : {"rx-pgn", "tx-pgn"}) {
    for (const std::string& t : args.GetAll(option)) {
      // "129025=on" splits at 6 into the PGN text "129025" and the state "on"; without = the state
      // stays empty and the item is refused below.
      const size_t eq = t.find('=');
      const std::string state = eq == std::string::npos ? "" : t.substr(eq + 1);
      uint32_t pgn = 0;
      if (eq == std::string::npos || (state != "on" && state != "off")) {
        error = std::string("--") + option + " needs PGN=on or PGN=off, not " + t;
        return false;
      }
      if (!ParsePgn(t.substr(0, eq), pgn, error)) {
        error.insert(0, std::string("--") + option + ": ");
        return false;
      }
      // The first letter tells tx-pgn from rx-pgn, so an option added to the loop would need
      // another way to choose the list.
      changes.push_back(PgnChange(pgn, option[0] == 't', state == "on"));
    }
  }
  // Comes after every change to the lists, so that what was just set is what takes effect.
  if (args.Has("activate-lists")) {
    changes.push_back(PlainChange("activate-lists", "activate-lists (the PGN lists take effect)",
                                  VCOMMS_DT_ACTIVATE_PGN_ENABLE_LISTS,
                                  VCommsCommand_ActivatePGNEnableLists, "pgnListParams",
                                  [](const Value& r) { return Expect(r, "param7", "1"); }));
  }
  if (args.Has("reinit")) {
    // No query is named for this or for the two commits below, so their replies alone confirm
    // them.
    changes.push_back(PlainChange("reinit", "reinit (the gateway's application restarts)",
                                  VCOMMS_DT_REINIT_MAIN_APP, VCommsCommand_ReInitMainApp));
  }
  if (args.Has("commit")) {
    changes.push_back(PlainChange("commit", "commit (settings stored in the gateway's EEPROM)",
                                  VCOMMS_DT_COMMIT_TO_EEPROM, VCommsCommand_CommitToEEPROM));
  }
  if (args.Has("commit-flash")) {
    changes.push_back(PlainChange("commit-flash", "commit-flash (settings stored in flash)",
                                  VCOMMS_DT_COMMIT_TO_FLASH, VCommsCommand_CommitToFlash));
  }
  return true;
}

// Sends one command and waits for the library to report its reply complete
// or timed out. True when the reply came.
bool Exchange(ReplyWaiter& waiter, int32_t handle, uint32_t dataType,
              const std::function<ResultCode(int32_t)>& send, std::string& error) {
  // Register and Expect both come before the send, so that a quick reply finds the waiter ready. A
  // failure here means that nothing was sent.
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
  // The 3.5 s start once send has returned; the steady clock is not moved by changes of the system
  // time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
  const std::optional<int32_t> status = waiter.Wait(dataType, deadline);
  // No status by the deadline and a status other than DECODE_COMPLETE are both treated as a
  // missing reply.
  if (!status || *status != DECODE_COMPLETE) {
    error = "no reply (timed out)";
    return false;
  }
  return true;
}

// Looks up a query by the key a Change carries. Only rxPgn and txPgn use pgn; other keys are
// searched for in the two query lists. RunSet dereferences the result, so a new readBack value
// must be a key that is found here.
std::optional<Query> QueryNamed(const std::string& key, uint32_t pgn) {
  if (key == "rxPgn") return RxPgnQuery(pgn);
  if (key == "txPgn") return TxPgnQuery(pgn);
  for (std::vector<Query> list : {ConfigurationQueries(), FurtherQueries()}) {
    for (Query& q : list) {
      if (q.key == key) return std::move(q);
    }
  }
  return std::nullopt;
}

// Prints one outcome per change in the chosen form and gives RunSet its exit status on failure.
class SetReporter {
 public:
  explicit SetReporter(bool json) : json_(json) {}
  void Confirmed(Value v, const std::string& text, const std::string& how) {
    v["confirmed"] = true;
    PrintLine(json_ ? ToJson(v) : text + ": confirmed" + how);
  }
  // In JSON form the record goes out first. Fail is called in both forms and its status is passed
  // on, so that RunSet can return the result directly.
  int Failed(Value v, const std::string& device, const std::string& text, const std::string& why) {
    v["confirmed"] = false;
    v["error"] = why;
    if (json_) PrintLine(ToJson(v));
    return Fail(device + ": " + text + ": " + why);
  }

 private:
  bool json_;
};

// Collects the changes, opens the device, then makes them one by one: send, wait for the reply,
// read back, compare. It stops at the first failure, and the changes confirmed before it are not
// undone.
int RunSet(const ParsedArgs& args) {
  const std::string name = "set";
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError(name, error);
  // The whole command line is checked before the device is opened, so a bad value late in it
  // cannot leave the gateway half configured.
  std::vector<Change> changes;
  if (!CollectChanges(args, changes, error)) return UsageError(name, error);
  long long address = -1;
  if (args.Has("n2k-address")) {
    if (!ParseNumber(args.Get("n2k-address"), 0, 254, address) || address == 252 ||
        address == 253) {
      return UsageError(name, "--n2k-address needs 0 to 251, or 254");
    }
  }
  if (changes.empty() && address < 0) {
    return UsageError(name, "nothing to set: give a setting (see the options)");
  }

  std::unique_ptr<Link> link = OpenDevice(args, baud);
  if (!link) return kExitFailure;
  const DeviceTarget* target = &link->target();
  const int32_t h = link->handle();
  const std::string& device = target->label;
  SetReporter reporter(args.Has("json"));
  // Declared after link and so destroyed before it, while the link object still exists. The one
  // waiter serves both the commands and the read-back queries.
  ReplyWaiter waiter(h);

  if (address >= 0) {
    // The library's NMEA 2000 address: where its commands go when they are
    // sent over NMEA 2000, as the rest of this call's commands then are.
    const std::string text = "n2k-address " + std::to_string(address);
    Value v = {{"setting", "n2k-address"}, {"value", address}};
    uint8_t readBack = 0;
    int32_t stream = -1;
    // These calls set up the library and wait for no gateway reply, so the check asks the library
    // for both values instead of using waiter. Doing this before the loop is what sends the later
    // commands the new way.
    const ResultCode set = VCommsCommand_SetN2KAddress(h, static_cast<uint8_t>(address));
    const ResultCode routed = VCommsCommand_SetStream(h, STREAM_N2K);
    VCommsCommand_GetN2KAddress(h, &readBack);
    VCommsCommand_GetStream(h, &stream);
    if (set != RC_OK || routed != RC_OK || readBack != address || stream != STREAM_N2K) {
      return reporter.Failed(v, device, text,
                             "the library kept address " + std::to_string(readBack));
    }
    reporter.Confirmed(v, text, " (commands now go over NMEA 2000)");
  }

  for (const Change& c : changes) {
    if (!Exchange(waiter, h, c.dataType, c.send, error)) {
      return reporter.Failed(c.value, device, c.text, error);
    }
    if (c.readBack.empty()) {
      reporter.Confirmed(c.value, c.text, " (the gateway acknowledged it)");
      continue;
    }
    // Only the changes made by PgnChange have a pgn member; for the others 0 is passed and
    // QueryNamed does not use it.
    const Value* pgn = Find(c.value, "pgn");
    const std::optional<Query> query = QueryNamed(c.readBack, pgn ? pgn->get<uint32_t>() : 0);
    const QueryOutcome outcome = RunQueries(h, {*query}, waiter)[0];
    if (outcome.status != QueryOutcome::Status::kReplied) {
      return reporter.Failed(c.value, device, c.text, "reading it back: no reply (timed out)");
    }
    // A reply to the query proves only that the gateway answered; check decides whether it holds
    // the value that was sent.
    const std::string problem = c.check ? c.check(outcome.record) : std::string();
    if (!problem.empty()) return reporter.Failed(c.value, device, c.text, problem);
    reporter.Confirmed(c.value, c.text, "");
  }
  return kExitOk;
}

}  // namespace

// Option names here are the strings CollectChanges and RunSet look up, so the two must change
// together. The help promises that settings are made in the order of this list, so moving a block
// in CollectChanges means moving its row too. rx-pgn and tx-pgn are marked repeatable by their
// last bool and are read with GetAll.
const Subcommand kSetCommand{
    {"set",
     "DEVICE",
     kDeviceHelp,
     "Changes gateway settings, confirming each by reading it back.",
     "Each setting is sent as its command, acknowledged by the gateway's reply and\n"
     "read back (lists reset to their defaults and the restart and commit commands\n"
     "are confirmed by the reply alone); the first that fails ends the call with\n"
     "status 1. Settings are made in the order the options are listed here.\n"
     "Numbers are decimal or 0x hexadecimal; codes are the gateway's baud codes\n"
     "(shown with their names), P codes and duplicate-deletion codes, one per port.\n"
     "--commit stores the settings so that they survive a restart. --n2k-address\n"
     "sends this call's commands over NMEA 2000 to the device at that address.",
     {{"baud", "B", "baud rate of the link (default 115200)", false},
      {"n2k-address", "N", "address commands to NMEA 2000 device N (0-251, 254)", false},
      {"operating-mode", "MODE", "the gateway's operating mode (0-0xFFFF)", false},
      {"can-config", "B1,B2,B3", "the three bytes of the CAN configuration", false},
      {"port-baud-codes", "C,C,...", "the UART baud code of each port", false},
      {"hardware-baud-codes", "C,C,...", "the hardware UART baud code of each port", false},
      {"port-p-codes", "C,C,...", "the P code of each port", false},
      {"port-dup-delete", "C,C,...", "the duplicate deletion code of each port", false},
      {"total-time", "N", "the total time counter", false},
      {"can-info1", "TEXT", CanInfoHelp(1), false},
      {"can-info2", "TEXT", CanInfoHelp(2), false},
      {"can-info3", "TEXT", CanInfoHelp(3), false},
      {"clear-rx-list", "", "empty the receive PGN enable list", false},
      {"clear-tx-list", "", "empty the transmit PGN enable list", false},
      {"default-lists", "rx|tx|both", "reset PGN enable lists to the gateway's defaults", false},
      {"rx-pgn", "PGN=on|off", "let the gateway pass (or not) this PGN to the PC", true},
      {"tx-pgn", "PGN=on|off", "let the gateway send (or not) this PGN from the PC", true},
      {"activate-lists", "", "make the PGN enable lists take effect", false},
      {"reinit", "", "restart the gateway's main application", false},
      {"commit", "", "store the settings in the gateway (EEPROM)", false},
      {"commit-flash", "", "store the settings in the gateway's flash", false},
      {"json", "", "report each setting as a JSON object", false},
      kLogOption}},
    RunSet};

}  // namespace vcomms
