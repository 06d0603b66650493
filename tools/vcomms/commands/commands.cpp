/*
 * Holds what the subcommands share: their table, error messages with the matching exit status,
 * flushed output and the parsing of common options. The option parsers return false with a message
 * in error for the caller to report, as RunDecode does through UsageError, while OpenDevice
 * reports through Fail itself. PrintLine and PrintRaw both end in Flushed, which keeps the cause
 * of the first failed write in outputError for OutputFailure to put into words.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands/commands.h"
#include "link/device.h"
#include "link/link.h"
#include "output/format.h"

namespace vcomms {

// The commands are objects defined in other source files, and C++ leaves the order of
// initialization across files open. A local static copies them on the first call, so that call
// must not come from another static initializer.
const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> kAll = {
      kDemoCommand, kPortsCommand,   kMonitorCommand, kStatsCommand, kInfoCommand, kSendCommand,
      kSetCommand,  kLogDumpCommand, kDecodeCommand,  kPgnsCommand,  kServeCommand};
  return kAll;
}

int Fail(const std::string& message) {
  // Flushed first so that the message follows the output already written when both streams go to
  // one terminal.
  std::cout.flush();
  std::cerr << "vcomms: " << message << std::endl;
  return kExitFailure;
}

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "vcomms" << (command.empty() ? "" : " " + command) << ": " << message
            << "\nRun with --help for more information." << std::endl;
  return kExitUsage;
}

namespace {
// The errno of the first write to standard output that failed, 0 while none
// has.
int outputError = 0;

bool Flushed() {
  std::cout.flush();
  if (std::cout.good()) return true;
  // Only the first cause is kept, since later writes to the failed stream would hide it. EIO
  // stands in when errno is 0, because 0 in outputError means that no failure was recorded.
  if (outputError == 0) outputError = errno != 0 ? errno : EIO;
  return false;
}
}  // namespace

std::unique_ptr<Link> OpenDevice(const ParsedArgs& args, uint32_t baud) {
  std::string error;
  std::optional<DeviceTarget> target = ResolveDevice(args.positional[0], error);
  std::unique_ptr<Link> link = target ? Link::Open(*target, baud, error) : nullptr;
  // Each step runs only if the one before succeeded, so error still holds the message of the step
  // that failed. A link whose log cannot be started is dropped, and the caller gets null rather
  // than a link without its log.
  if (link && args.Has("log") && !EnableTrafficLog(*link, args.Get("log"), error)) link.reset();
  if (!link) Fail(error);
  return link;
}

bool PrintLine(const std::string& line) {
  // Calls that succeed do not clear errno, so an old value would otherwise be taken for the cause
  // of a failed write.
  errno = 0;
  std::cout << line << '\n';
  return Flushed();
}

bool PrintRaw(const std::string& bytes) {
  errno = 0;
  std::cout << bytes;
  return Flushed();
}

bool OutputFailed() { return !std::cout.good(); }

std::string OutputFailure() {
  std::string message = "writing to standard output failed";
  switch (outputError) {
    // Possible after a failure in text written straight to std::cout: OutputFailed sees the
    // stream's state, but Flushed has recorded no cause.
    case 0:
      return message;
    case EPIPE:
      return message + " (the reader has gone)";
    case ENOSPC:
      return message + " (no space left on the device)";
    default:
      return message + " (" + std::strerror(outputError) + ")";
  }
}

namespace {
const char* FormatName(OutputFormat f) {
  switch (f) {
    case OutputFormat::kText:
      return "text";
    case OutputFormat::kJson:
      return "json";
    case OutputFormat::kRaw:
      return "raw";
    case OutputFormat::kCandump:
      return "candump";
  }
  return "";
}
}  // namespace

bool FormatOption(const ParsedArgs& args, const std::vector<OutputFormat>& allowed,
                  OutputFormat& format, std::string& error) {
  std::vector<std::string> chosen;
  if (args.Has("format")) chosen.push_back(args.Get("format"));
  if (args.Has("json")) chosen.push_back("json");
  if (args.Has("raw")) chosen.push_back("raw");
  std::string names;
  for (OutputFormat f : allowed) names += std::string(names.empty() ? "" : ", ") + FormatName(f);
  // Text is the default without being looked up in allowed.
  format = OutputFormat::kText;
  if (chosen.empty()) return true;
  if (chosen.size() > 1 && chosen[0] != chosen[1]) {
    error = "choose one format, not " + chosen[0] + " and " + chosen[1];
    return false;
  }
  for (OutputFormat f : allowed) {
    if (chosen[0] == FormatName(f)) {
      format = f;
      return true;
    }
  }
  // With text and json allowed, "--format raw" gives "--format takes text, json, not raw".
  error = "--format takes " + names + ", not " + chosen[0];
  return false;
}

bool BaudOption(const ParsedArgs& args, uint32_t& baud, std::string& error) {
  long long value = 115200;
  // The upper bound is the largest uint32_t, so the cast below loses nothing. On failure baud is
  // left as it was.
  if (args.Has("baud") && !ParseNumber(args.Get("baud"), 0, 0xFFFFFFFFLL, value)) {
    error = "--baud needs a whole number, not " + args.Get("baud");
    return false;
  }
  baud = static_cast<uint32_t>(value);
  return true;
}

bool SecondsOption(const ParsedArgs& args, double& seconds, std::string& error) {
  seconds = 0;
  if (args.Has("seconds") && !ParseSeconds(args.Get("seconds"), 1e6, seconds)) {
    error = "--seconds needs a number of seconds above 0 (0.5, 10)";
    return false;
  }
  return true;
}

}  // namespace vcomms
