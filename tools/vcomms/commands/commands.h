// The subcommands of vcomms. Each is described by its CommandSpec; the
// command line (cli.h) parses the arguments by it, and the subcommand runs
// on the ParsedArgs and returns the process exit status.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "output/value.h"
#include "toolsupport/stop_signal.h"

namespace vcomms {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the device, the gateway or a file failed
constexpr int kExitUsage = 2;    // the command line was wrong

struct Subcommand {
  CommandSpec spec;
  int (*run)(const ParsedArgs& args);
};

// What the subcommands that open a device share: the help of DEVICE, and
// the --baud and --log options.
inline const char* const kDeviceHelp =
    "a device path (/dev/ttyUSB0, a pty, a link to one) or a port number COMn";
inline const OptionSpec kBaudOption{"baud", "B", "baud rate (default 115200)", false};
inline const OptionSpec kLogOption{"log", "BASE",
                                   "write the traffic log to BASE.rx.ebl and BASE.tx.ebl", false};

// Every subcommand, in the order the overview lists them.
const std::vector<Subcommand>& Subcommands();

// Prints "vcomms: MESSAGE" on standard error and returns kExitFailure.
int Fail(const std::string& message);
// Prints "vcomms CMD: MESSAGE" and CLI11's hint to use --help on standard
// error, and returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

class Link;

// The link of a subcommand's DEVICE argument: resolved, opened at `baud` and,
// with --log BASE, logging its traffic. Null when a step fails, with the
// cause on standard error as Fail writes it.
std::unique_ptr<Link> OpenDevice(const ParsedArgs& args, uint32_t baud);

// Standard output, flushed at once. False once a write failed (the reader
// has gone while SIGPIPE is ignored, the disk is full, ...): a subcommand
// that keeps writing stops then with kExitFailure.
bool PrintLine(const std::string& line);
bool PrintRaw(const std::string& bytes);
bool OutputFailed();
// "writing to standard output failed" with its cause as the system gave it:
// the reader has gone, no space left on the device, ...
std::string OutputFailure();

// How traffic is written: readable lines, JSON lines, bare NMEA 0183
// sentences (as gpspipe -r writes them), or CAN frames in candump's log
// format.
enum class OutputFormat { kText, kJson, kRaw, kCandump };
// The format chosen with --format NAME (or --json, --raw) among `allowed`;
// false with a message when it is not one of them or two were chosen.
bool FormatOption(const ParsedArgs& args, const std::vector<OutputFormat>& allowed,
                  OutputFormat& format, std::string& error);

// The baud rate of --baud (default 115200); false with a message when the
// value is not a whole number.
bool BaudOption(const ParsedArgs& args, uint32_t& baud, std::string& error);

// The time of --seconds S (fractions allowed; 0 without the option); false
// with a message when it is not a number of seconds above 0.
bool SecondsOption(const ParsedArgs& args, double& seconds, std::string& error);

// While one exists, an interrupt or termination request asks the running
// subcommand to stop (Ctrl-C ends monitor and demo with their summary)
// instead of ending the process at once.
using corvane::toolsupport::StopSignals;

// The subcommands themselves.
extern const Subcommand kDemoCommand;
extern const Subcommand kPortsCommand;
extern const Subcommand kMonitorCommand;
extern const Subcommand kInfoCommand;
extern const Subcommand kSendCommand;
extern const Subcommand kSetCommand;
extern const Subcommand kLogDumpCommand;
extern const Subcommand kStatsCommand;
extern const Subcommand kServeCommand;
extern const Subcommand kDecodeCommand;
extern const Subcommand kPgnsCommand;

}  // namespace vcomms
