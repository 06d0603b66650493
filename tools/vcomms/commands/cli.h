// The command line of vcomms, parsed with CLI11. Each subcommand describes
// its options in a CommandSpec; the CLI11 subcommand made from it parses
// them and writes the help and the error texts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vcomms {

struct OptionSpec {
  std::string name;       // without the leading dashes
  std::string valueName;  // empty for a flag
  std::string help;
  bool repeatable = false;
};

struct CommandSpec {
  std::string name;
  std::string positional;      // "DEVICE", "FILE"; empty when it takes none
  std::string positionalHelp;  // what the positional argument is
  std::string summary;         // one line
  std::string details;         // further paragraphs, may be empty
  std::vector<OptionSpec> options;
  bool positionalOptional = false;  // "pgns [PGN]": it may be left out
};

// What one subcommand was given, once its command line has been parsed.
class ParsedArgs {
 public:
  std::vector<std::string> positional;

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The last value given for `name`, or `fallback`.
  std::string Get(const std::string& name, const std::string& fallback = {}) const;
  const std::vector<std::string>& GetAll(const std::string& name) const;

 private:
  friend class CommandLine;
  std::map<std::string, std::vector<std::string>> values_;
};

struct Subcommand;

// The whole command line: vcomms with its subcommands, --help (-h) on each,
// and --version.
class CommandLine {
 public:
  CommandLine(const std::vector<Subcommand>& subcommands, const std::string& version);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Parses argv and runs the subcommand named, returning the exit status:
  // help and the version go to standard output (status 0), a wrong command
  // line gives CLI11's message on standard error (status 2).
  int Run(int argc, const char* const* argv);

  // The overview (vcomms --help) and a subcommand's --help text.
  std::string Help() const;
  std::string Help(const std::string& subcommand) const;

 private:
  struct Entry {
    const Subcommand* command;
    CLI::App* app;
    std::vector<std::pair<std::string, CLI::Option*>> options;
    std::string positional;
    ParsedArgs args;
  };
  std::unique_ptr<CLI::App> app_;
  std::vector<Entry> entries_;
};

}  // namespace vcomms
