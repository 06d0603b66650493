/*
 * Holds what the subcommands share: stopping on a signal, reporting errors with an exit code,
 * printing lines and reading the baud option. A StopSignals object clears one process-wide flag
 * and installs the handlers that set it, and loops poll that flag through Requested().
 */
#include <csignal>
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "format.h"

namespace vcomms {

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }
}  // namespace

StopSignals::StopSignals() {
  // Cleared before the handlers go in, so a signal that arrives just after them is not wiped out.
  stopRequested = 0;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
}

StopSignals::~StopSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

bool StopSignals::Requested() { return stopRequested != 0; }

int Fail(const std::string& message) {
  // Pushes out pending normal output first, so the error appears after it.
  std::cout.flush();
  std::cerr << "vcomms: " << message << std::endl;
  return kExitFailure;
}

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "vcomms" << (command.empty() ? "" : " " + command) << ": " << message
            << "\nRun with --help for more information." << std::endl;
  return kExitUsage;
}

void PrintLine(const std::string& line) { std::cout << line << std::endl; }

bool BaudOption(const ParsedArgs& args, uint32_t& baud, std::string& error) {
  long long value = 115200;
  // Without --baud the value stays 115200. The upper bound makes the cast below lossless.
  if (args.Has("baud") && !ParseNumber(args.Get("baud"), 0, 0xFFFFFFFFLL, value)) {
    error = "--baud needs a whole number, not " + args.Get("baud");
    return false;
  }
  baud = static_cast<uint32_t>(value);
  return true;
}

}  // namespace vcomms
