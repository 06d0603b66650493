// vcomms ports: the machine's serial ports, whether they are free, and what
// the system calls the device behind each.
#include <algorithm>
#include <map>

#include "commands.h"
#include "corvane/vcomms.h"
#include "device.h"

namespace vcomms {
namespace {

const char* StatusText(int32_t status) {
  switch (status) {
    case PORT_AVAILABLE:
      return "available";
    case PORT_IN_USE:
      return "in use";
    // Any value other than the two above is shown as an error, including one the library might
    // add.
    default:
      return "error";
  }
}

int RunPorts(const ParsedArgs& args) {
  // Included devices are resolved before the ports are listed, so that their port numbers exist by
  // then. The map keeps the path of each, to be shown in place of the default path for that
  // number; if two devices resolve to one port, the later path is kept.
  std::map<int32_t, std::string> mapped;
  for (const std::string& device : args.GetAll("include")) {
    std::string error;
    std::optional<DeviceTarget> target = ResolveDevice(device, error);
    if (!target) return Fail(error);
    mapped[target->port] = target->path;
  }
  SerialPortList list{};
  const ResultCode rc = VCommsEnumerateSerialPorts(&list);
  if (rc != RC_OK)
    return Fail("the serial ports cannot be listed (result code " + std::to_string(rc) + ")");

  Value ports = Value::array();
  // Limits the index to 255 whatever count the library reports; a negative count leaves the loop
  // unentered.
  const int32_t count = std::min<int32_t>(list.count, 256);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t port = list.port[i];
    auto it = mapped.find(port);
    ports.push_back(Value{{"port", "COM" + std::to_string(port)}, {"device", it != mapped.end() ? it->second : DefaultDevicePath(port)}, {"status", StatusText(list.status[i])}, {"description", VCommsEnumerateSerialPortsGetName(port)}});
  }
  // Comes before the check for an empty list, so JSON readers get an empty array and not a
  // sentence.
  if (args.Has("json")) {
    PrintLine(ToJson(Value{{"ports", ports}}));
    return kExitOk;
  }
  if (ports.empty()) {
    PrintLine("no serial ports found");
    return kExitOk;
  }
  // A table with columns as wide as their widest entry.
  const char* columns[] = {"port", "device", "status", "description"};
  const char* headings[] = {"COM", "DEVICE", "STATUS", "DESCRIPTION"};
  size_t width[4];
  for (int c = 0; c < 4; ++c) {
    width[c] = std::string(headings[c]).size();
    for (const Value& p : ports) {
      // Find's result is used without a null check because every entry built above has all four
      // keys; a new column needs its key there as well.
      width[c] = std::max(width[c], ToText(*Find(p, columns[c])).size());
    }
  }
  // Headings and entries go through the same layout. With COM3 as the widest entry the first
  // column is 4 wide, so COM gets 3 blanks and COM3 gets 2. No text is wider than its column, so
  // the subtraction cannot wrap, and the last column is left unpadded.
  auto row = [&](auto cell) {
    std::string line;
    for (int c = 0; c < 4; ++c) {
      const std::string text = cell(c);
      line += text + (c < 3 ? std::string(width[c] - text.size() + 2, ' ') : "");
    }
    PrintLine(line);
  };
  row([&](int c) { return std::string(headings[c]); });
  for (const Value& p : ports) {
    row([&](int c) { return ToText(*Find(p, columns[c])); });
  }
  return kExitOk;
}

}  // namespace

const Subcommand kPortsCommand{
    {"ports",
     "",
     "",
     "Lists the serial ports: COM number, device, status and description.",
     "Status is available (it could be opened just now), in use (another program\n"
     "holds it) or error (it exists but cannot be opened).",
     {{"include", "DEVICE", "map DEVICE to a port number first, so that it is listed too", true},
      {"json", "", "print the list as one JSON object", false}}},
    RunPorts};

}  // namespace vcomms
