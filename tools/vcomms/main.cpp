// vcomms: see whether the gateway talks, what it says and how it is set up.
#include <cstring>
#include <iostream>

#include "commands.h"

#ifndef VCOMMS_VERSION
#define VCOMMS_VERSION "unknown"
#endif

namespace {

void Overview(std::ostream& out) {
  out << "usage: vcomms COMMAND [options]\n\n"
         "Talks to a marine network gateway on a serial port through the CorvaneComms library.\n"
         "DEVICE is a device path (/dev/ttyUSB0, a pty, a link to one) or a port number COMn.\n\n"
         "commands:\n";
  for (const vcomms::Subcommand& c : vcomms::Subcommands()) {
    out << "  " << c.spec.name << std::string(10 - c.spec.name.size(), ' ') << c.spec.summary
        << '\n';
  }
  out << "\nvcomms COMMAND --help describes a command; vcomms --version prints the version.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Overview(std::cerr);
    return vcomms::kExitUsage;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "help") == 0) {
    Overview(std::cout);
    return vcomms::kExitOk;
  }
  if (std::strcmp(name, "--version") == 0) {
    std::cout << "vcomms " << VCOMMS_VERSION << '\n';
    return vcomms::kExitOk;
  }
  for (const vcomms::Subcommand& c : vcomms::Subcommands()) {
    if (c.spec.name == name) return vcomms::RunSubcommand(c, argc, argv);
  }
  std::cerr << "vcomms: unknown command " << name << " (see vcomms --help)\n";
  return vcomms::kExitUsage;
}
