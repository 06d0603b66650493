/*
 * Turns a table of Subcommand descriptions into a CLI11 parser, runs the command named in argv and
 * gives back an exit status. The constructor makes a CLI11 subcommand and an Entry per
 * description; Run parses, copies the options given into the Entry's ParsedArgs and passes that to
 * the command's run function. The CLI11 pointers in an Entry are owned by app_, but its command
 * pointer leads into the caller's vector, which must outlive the CommandLine.
 */
#include "commands/cli.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "commands/commands.h"

namespace vcomms {

std::string ParsedArgs::Get(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() || it->second.empty() ? fallback : it->second.back();
}

// kNone is static so that the reference returned for a name not given stays valid after the call.
const std::vector<std::string>& ParsedArgs::GetAll(const std::string& name) const {
  static const std::vector<std::string> kNone;
  auto it = values_.find(name);
  return it == values_.end() ? kNone : it->second;
}

CommandLine::CommandLine(const std::vector<Subcommand>& subcommands, const std::string& version)
    : app_(std::make_unique<CLI::App>(
          "Talks to a marine network gateway on a serial port through the CorvaneComms "
          "library.\nDEVICE is a device path (/dev/ttyUSB0, a pty, a link to one) or a port "
          "number COMn.",
          "vcomms")) {
  app_->set_version_flag("--version", "vcomms " + version, "print the version and exit");
  app_->set_help_flag("-h,--help", "print this help and exit");
  app_->footer("vcomms COMMAND --help describes a command.");
  app_->get_formatter()->column_width(34);
  // CLI11 keeps a reference to e.positional from add_option below, so an Entry must not move once
  // made. Without the reserve a growing vector would relocate the entries and parsing would write
  // to dead strings.
  entries_.reserve(subcommands.size());
  for (const Subcommand& c : subcommands) {
    const CommandSpec& spec = c.spec;
    Entry& e = entries_.emplace_back();
    e.command = &c;
    e.app = app_->add_subcommand(spec.name, spec.summary);
    e.app->set_help_flag("-h,--help", "print this help and exit");
    if (!spec.details.empty()) e.app->footer(spec.details);
    for (const OptionSpec& o : spec.options) {
      CLI::Option* option = nullptr;
      if (o.valueName.empty()) {
        option = e.app->add_flag("--" + o.name, o.help);
      } else {
        option = e.app->add_option("--" + o.name, o.help)->type_name(o.valueName)->expected(1);
        // With TakeAll, "--pgn 127250 --pgn 129025" keeps both values; with Throw, a second --baud
        // becomes a ParseError and so exit status 2.
        option->multi_option_policy(o.repeatable ? CLI::MultiOptionPolicy::TakeAll
                                                 : CLI::MultiOptionPolicy::Throw);
        if (o.repeatable) option->description(o.help + " (may be repeated)");
      }
      e.options.emplace_back(o.name, option);
    }
    if (!spec.positional.empty()) {
      CLI::Option* positional =
          e.app->add_option(spec.positional, e.positional, spec.positionalHelp);
      positional->type_name("")->expected(1);
      if (!spec.positionalOptional) positional->required();
    }
  }
}

// Defined here because the header only declares CLI::App, and unique_ptr needs the complete type
// to delete it.
CommandLine::~CommandLine() = default;

int CommandLine::Run(int argc, const char* const* argv) {
  try {
    app_->parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The help of the subcommand it was asked of, else the overview.
    for (const Entry& e : entries_) {
      if (e.app->parsed()) {
        std::cout << e.app->help("vcomms");
        return kExitOk;
      }
    }
    std::cout << app_->help();
    return kExitOk;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    std::string command;
    for (const Entry& entry : entries_) {
      if (entry.app->parsed()) command = entry.command->spec.name;
    }
    return UsageError(command, e.what());
  }
  for (Entry& e : entries_) {
    if (!e.app->parsed()) continue;
    if (!e.positional.empty()) e.args.positional.push_back(e.positional);
    for (const auto& [name, option] : e.options) {
      // Options left out get no key in values_, which is what makes Has false and Get return its
      // fallback.
      if (option->count() == 0) continue;
      e.args.values_[name] = option->results();
    }
    return e.command->run(e.args);
  }
  // No subcommand is marked as required, so a bare "vcomms" parses without an error and ends up
  // here.
  return UsageError("", "no command given");
}

std::string CommandLine::Help() const { return app_->help(); }

// CLI11 throws OptionNotFound when no subcommand has this name.
std::string CommandLine::Help(const std::string& subcommand) const {
  return app_->get_subcommand(subcommand)->help("vcomms");
}

}  // namespace vcomms
