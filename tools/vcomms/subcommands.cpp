#include "commands.h"

namespace vcomms {

const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> kAll = {kLogDumpCommand};
  return kAll;
}

}  // namespace vcomms
