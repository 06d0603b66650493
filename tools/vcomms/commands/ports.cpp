// vcomms ports: the machine's serial devices, whether they are free, and
// what the system knows about each.
#include <algorithm>

#include "commands/commands.h"
#include "corvane/vcomms.h"
#include "link/device.h"
#include "link/serial_devices.h"
#include "toolsupport/device_info.h"

namespace vcomms {
namespace {

// The COM number that names `device` by the library's default rule, or 0.
int32_t DefaultPortOf(const std::string& device) {
  // Runs the default rule forwards for each number until the path fits, so the lowest matching
  // port wins. Numbering starts at 1, which leaves 0 free to mean none.
  for (int32_t port = 1; port <= 250; ++port) {
    if (DefaultDevicePath(port) == device) return port;
  }
  return 0;
}

// Inspects the device at the moment of the call, so the answer can be out of date by the time it
// is read. The holder is named only when the inspection found one.
Value Status(const std::string& device) {
  using corvane::toolsupport::DeviceState;
  const corvane::toolsupport::DeviceInfo info = corvane::toolsupport::InspectDevice(device);
  switch (info.state) {
    case DeviceState::kUsable:
      return "available";
    case DeviceState::kHeld:
      return info.holder.empty() ? "in use" : "in use (" + info.holder + ")";
    case DeviceState::kPermissionDenied:
      return "permission denied";
    case DeviceState::kNotFound:
      return "missing";
    case DeviceState::kOtherError:
      break;
  }
  return "error";
}

// entry is null for a device given with --include, about which only the path and the port number
// are known; such a row has an empty description and no driver or usb key.
Value PortValue(int32_t port, const std::string& device, const SerialDeviceEntry* entry) {
  Value v = {{"port", port ? "COM" + std::to_string(port) : std::string("-")},
             {"device", device},
             {"status", Status(device)}};
  std::string description;
  if (entry) {
    // Manufacturer and product are joined by a space only when both are there; if neither is
    // known, the driver's name stands in.
    description = entry->manufacturer;
    if (!entry->product.empty()) description += (description.empty() ? "" : " ") + entry->product;
    if (description.empty()) description = entry->driver;
    v["driver"] = entry->driver;
    // The usb key exists only for devices with a vendor id; RunPorts tests for it with Find before
    // printing the USB line.
    if (!entry->vendorId.empty()) {
      v["usb"] = {{"vendorProduct", entry->vendorId + ":" + entry->productId},
                  {"serial", entry->serial},
                  {"manufacturer", entry->manufacturer},
                  {"product", entry->product}};
    }
    v["byId"] = entry->byId;
  } else {
    // Set even when empty, because RunPorts reads it with at(), which needs the key to exist.
    v["byId"] = Value::array();
  }
  v["description"] = description;
  return v;
}

int RunPorts(const ParsedArgs& args) {
  Value ports = Value::array();
  // Included devices are resolved before the machine's own are listed, and come first in the
  // table. One that cannot be resolved ends the command before anything is printed.
  for (const std::string& device : args.GetAll("include")) {
    std::string error;
    std::optional<DeviceTarget> target = ResolveDevice(device, error);
    if (!target) return Fail(error);
    ports.push_back(PortValue(target->port, target->path, nullptr));
  }
  // Here the number comes from the default rule alone; a path that the rule does not cover gets 0,
  // printed as "-".
  for (const SerialDeviceEntry& entry : ListSerialDevices()) {
    ports.push_back(PortValue(DefaultPortOf(entry.device), entry.device, &entry));
  }
  if (args.Has("json")) {
    PrintLine(ToJson(Value{{"ports", ports}}));
    return kExitOk;
  }
  // Reached only for the text form; with --json an empty list is printed as such. Finding no ports
  // is not a failure.
  if (ports.empty()) {
    PrintLine("no serial ports found");
    return kExitOk;
  }
  // A table with columns as wide as their widest entry; the by-id names and
  // USB details on lines of their own below each device.
  const char* columns[] = {"port", "device", "status", "description"};
  const char* headings[] = {"COM", "DEVICE", "STATUS", "DESCRIPTION"};
  size_t width[4];
  for (int c = 0; c < 4; ++c) {
    // Starting from the heading makes each column at least that wide, so the subtraction in row
    // cannot go below zero for headings or cells.
    width[c] = std::string(headings[c]).size();
    for (const Value& p : ports) width[c] = std::max(width[c], ToText(p.at(columns[c])).size());
  }
  // Takes a function from column number to text, so the heading and the devices share one layout.
  // With a width of 5, "COM" is followed by 5 - 3 + 2 = 4 spaces; the last column is not padded.
  auto row = [&](auto cell) {
    std::string line;
    for (int c = 0; c < 4; ++c) {
      const std::string text = cell(c);
      line += text + (c < 3 ? std::string(width[c] - text.size() + 2, ' ') : "");
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    PrintLine(line);
  };
  row([&](int c) { return std::string(headings[c]); });
  for (const Value& p : ports) {
    row([&](int c) { return ToText(p.at(columns[c])); });
    // As wide as the first column with its gap, which puts the extra lines under DEVICE.
    const std::string pad(width[0] + 2, ' ');
    if (const Value* usb = Find(p, "usb")) {
      PrintLine(pad + "USB " + ToText(usb->at("vendorProduct")) +
                (usb->at("serial").get<std::string>().empty()
                     ? ""
                     : ", serial " + ToText(usb->at("serial"))));
    }
    for (const Value& id : p.at("byId")) PrintLine(pad + ToText(id));
  }
  return kExitOk;
}

}  // namespace

// The meanings of the status words given here describe what Status returns; keep them in step.
const Subcommand kPortsCommand{
    {"ports",
     "",
     "",
     "Lists the serial ports: COM number, device, status and description.",
     "Every serial device the machine has (ttyS with a UART, ttyUSB, ttyACM, ttyAMA,\n"
     "rfcomm and the like), with its COM number where the default rule gives one,\n"
     "its /dev/serial/by-id names and, for USB, vendor:product, serial number,\n"
     "manufacturer and product. Status is available (it could be opened just now),\n"
     "in use (another program holds it; which, where it can be seen), permission\n"
     "denied, or error (it exists but cannot be opened).",
     {{"include", "DEVICE", "map DEVICE to a port number first, so that it is listed too", true},
      {"json", "", "print the list as one JSON object", false}}},
    RunPorts};

}  // namespace vcomms
