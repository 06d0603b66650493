// vcomms: see whether the gateway talks, what it says and how it is set up.
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>

#include "commands/commands.h"

#ifndef VCOMMS_VERSION
#define VCOMMS_VERSION "unknown"
#endif

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A reader that goes away (vcomms monitor ... | head) makes the next write
  // fail with EPIPE, which the subcommands report and end on with status 1
  // and their summary, instead of the signal ending the process silently.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  try {
    vcomms::CommandLine commandLine(vcomms::Subcommands(), VCOMMS_VERSION);
    if (argc < 2) {
      std::cerr << commandLine.Help();
      return vcomms::kExitUsage;
    }
    if (std::strcmp(argv[1], "help") == 0) {
      std::cout << commandLine.Help();
      return vcomms::kExitOk;
    }
    return commandLine.Run(argc, argv);
  } catch (const std::exception& e) {
    return vcomms::Fail(std::string("internal error: ") + e.what());
  }
}
