// vcomms info: the gateway's configuration, as the demo shows it.
#include <iostream>

#include "commands/commands.h"
#include "gateway/configuration.h"
#include "gateway/queries.h"
#include "link/link.h"

namespace vcomms {

namespace {

// Collects its answers in one report, which ShowConfiguration fills along with the list of queries
// that went unanswered. In text form the output appears while the queries run; with --json nothing
// is printed until the report is complete, so standard output holds a single object.
int RunInfo(const ParsedArgs& args) {
  std::string error;
  uint32_t baud = 0;
  if (!BaudOption(args, baud, error)) return UsageError("info", error);
  std::unique_ptr<Link> link = OpenDevice(args, baud);
  if (!link) return kExitFailure;
  // Points into the link, so it is valid only while link lives.
  const DeviceTarget* target = &link->target();

  std::vector<Query> queries = ConfigurationQueries();
  if (args.Has("all")) {
    for (Query& q : FurtherQueries()) queries.push_back(std::move(q));
  }
  const bool json = args.Has("json");
  Value report = Value{{"device", target->label}};
  if (!json) std::cout << "Gateway on " << target->label << '\n';
  const std::vector<std::string> failed = ShowConfiguration(link->handle(), queries, json, report);
  // The unanswered names go into the object even when there are none, so the key is always present
  // as an array.
  if (json) {
    Value names = Value::array();
    for (const std::string& f : failed) names.push_back(f);
    report["unanswered"] = names;
    PrintLine(ToJson(report));
  }
  // One missing reply is enough for a failing exit status, although the answers that did come have
  // already been printed.
  if (failed.empty()) return kExitOk;
  std::string list;
  for (const std::string& f : failed) list += (list.empty() ? "" : ", ") + f;
  return Fail(target->label + ": no reply to " + list);
}

}  // namespace

const Subcommand kInfoCommand{
    {"info",
     "DEVICE",
     kDeviceHelp,
     "Queries and prints the gateway's configuration.",
     "Asks for the hardware and product information, the operating mode, the CAN\n"
     "configuration and the receive and transmit PGN enable lists (with --all also\n"
     "the baud codes, port codes, total time, CAN information fields and list\n"
     "parameters), and names every command that got no reply.",
     {kBaudOption,
      {"all", "", "also query the further settings", false},
      {"json", "", "print one JSON object", false},
      kLogOption}},
    RunInfo};

}  // namespace vcomms
