/*
 * Gathers the tool's subcommands into one ordered table, built on the first call and handed out by
 * reference after that.
 */
#include "commands.h"

namespace vcomms {

const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> kAll = {kDemoCommand,  kPortsCommand,   kMonitorCommand,
                                               kStatsCommand, kInfoCommand,    kSendCommand,
                                               kSetCommand,   kLogDumpCommand, kServeCommand};
  return kAll;
}

}  // namespace vcomms
