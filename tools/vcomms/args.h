// Command-line parsing for the subcommands: options of the forms --name,
// --name VALUE and --name=VALUE, positional arguments, and --help.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vcomms {

struct OptionSpec {
  std::string name;       // without the leading dashes
  std::string valueName;  // empty for a flag
  std::string help;
  bool repeatable = false;
};

struct CommandSpec {
  std::string name;
  std::string synopsis;  // e.g. "DEVICE|COMn [options]"
  std::string summary;   // one line
  std::string details;   // further paragraphs, may be empty
  std::vector<OptionSpec> options;
  size_t minPositional = 0;
  size_t maxPositional = 0;
};

class ParsedArgs {
 public:
  bool help = false;
  std::vector<std::string> positional;

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  // The last value given for `name`, or `fallback`.
  std::string Get(const std::string& name, const std::string& fallback = {}) const;
  const std::vector<std::string>& GetAll(const std::string& name) const;

  void Add(const std::string& name, std::string value) {
    values_[name].push_back(std::move(value));
  }

 private:
  std::map<std::string, std::vector<std::string>> values_;
};

// Parses argv[first...] for `spec`. On failure returns nothing and sets
// `error` to a one-line message. --help anywhere sets `help` and skips the
// positional count check.
std::optional<ParsedArgs> ParseArgs(const CommandSpec& spec, int argc, const char* const* argv,
                                    int first, std::string& error);

// The --help text of a subcommand.
std::string HelpText(const CommandSpec& spec);

// Whole-number parsing for option values: decimal, or hexadecimal with 0x.
// False on anything else or when out of [min, max].
bool ParseNumber(const std::string& text, long long min, long long max, long long& out);

}  // namespace vcomms
