/*
 * Turns the words after a subcommand's name into a ParsedArgs, checked against the CommandSpec of
 * that subcommand, and builds the help text from the same spec. ParseArgs walks the arguments
 * once, collects positional arguments and option values, and gives up at the first error. Values
 * stay text here: a command fetches them with Get or GetAll and passes numbers through ParseNumber
 * itself, so a malformed number is reported by the command and not by ParseArgs.
 */
#include "args.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace vcomms {

// A flag is stored with an empty string as its value, so for a flag that was given this returns ""
// and not the fallback; commands test flags with Has.
std::string ParsedArgs::Get(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() || it->second.empty() ? fallback : it->second.back();
}

const std::vector<std::string>& ParsedArgs::GetAll(const std::string& name) const {
  // Static because the function returns a reference, which must stay valid after the call when the
  // name was not given.
  static const std::vector<std::string> kNone;
  auto it = values_.find(name);
  return it == values_.end() ? kNone : it->second;
}

std::optional<ParsedArgs> ParseArgs(const CommandSpec& spec, int argc, const char* const* argv,
                                    int first, std::string& error) {
  ParsedArgs args;
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      // A lone - counts as a positional argument, but -5 or -h before a -- is refused as an
      // unknown option.
      if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg != "-") {
        error = "unknown option " + arg;
        return std::nullopt;
      }
      args.positional.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> inlineValue;
    // Only the first = splits, so --rx-pgn=129025=on gives the name rx-pgn and the value
    // 129025=on.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    if (name == "help") {
      args.help = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    for (const OptionSpec& o : spec.options) {
      if (o.name == name) option = &o;
    }
    if (option == nullptr) {
      error = "unknown option --" + name;
      return std::nullopt;
    }
    if (option->valueName.empty()) {
      // The optional tells "no =" from "= with nothing after it", so --json= is refused as well.
      if (inlineValue) {
        error = "option --" + name + " takes no value";
        return std::nullopt;
      }
      args.Add(name, "");
    } else {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          error = "option --" + name + " needs a value (" + option->valueName + ")";
          return std::nullopt;
        }
        // The next argument is taken whatever it looks like, so a value may begin with a dash.
        inlineValue = argv[++i];
      }
      if (!option->repeatable && args.Has(name)) {
        error = "option --" + name + " given twice";
        return std::nullopt;
      }
      args.Add(name, *inlineValue);
    }
  }
  if (!args.help) {
    if (args.positional.size() < spec.minPositional) {
      error = "missing argument: " + spec.synopsis;
      return std::nullopt;
    }
    if (args.positional.size() > spec.maxPositional) {
      error = "unexpected argument " + args.positional[spec.maxPositional];
      return std::nullopt;
    }
  }
  return args;
}

std::string HelpText(const CommandSpec& spec) {
  std::string out = "usage: vcomms " + spec.name;
  if (!spec.synopsis.empty()) out += ' ' + spec.synopsis;
  out += "\n\n" + spec.summary + "\n";
  if (!spec.details.empty()) out += "\n" + spec.details + "\n";
  std::vector<std::pair<std::string, std::string>> rows;
  size_t width = 0;
  for (const OptionSpec& o : spec.options) {
    std::string left = "--" + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
    width = std::max(width, left.size());
    rows.emplace_back(left, o.help + (o.repeatable ? " (may be repeated)" : ""));
  }
  rows.emplace_back("--help", "show this text");
  // 6 is the length of --help, whose row is added after the loop that measures the others.
  width = std::max<size_t>(width, 6);
  out += "\noptions:\n";
  for (const auto& [left, help] : rows) {
    out += "  " + left + std::string(width - left.size() + 2, ' ') + help + '\n';
  }
  return out;
}

bool ParseNumber(const std::string& text, long long min, long long max, long long& out) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.c_str() + (hex ? 2 : 0);
  // strtoll would accept a sign here, so a plus, and a minus after 0x, are refused first. On every
  // failure out keeps its old value.
  if (*begin == '\0' || *begin == '+' || (*begin == '-' && hex)) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(begin, &end, hex ? 16 : 10);
  // errno catches overflow, and *end catches trailing characters, as in 12a.
  if (errno != 0 || end == begin || *end != '\0' || value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace vcomms
