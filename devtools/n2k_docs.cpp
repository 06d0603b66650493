// Writes the PGN table of docs/n2k.md from the decoder's own table, between
// the lines "<!-- pgn table -->" and "<!-- end of pgn table -->":
//   n2k_docs FILE          rewrites that part of FILE
//   n2k_docs --check FILE  exit 1 when FILE's table is not the table's
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "corvane/n2k.h"

namespace {

const char* const kBegin = "<!-- pgn table -->";
const char* const kEnd = "<!-- end of pgn table -->";

// Ten significant digits in the stream's default format, which drops trailing zeros: 0.01 stays
// "0.01" and 1.0 becomes "1".
std::string Number(double value) {
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}

// Plain numbers have no case of their own; they reach the default, where the flag bit picks signed
// or unsigned.
std::string Kind(const cvn2k_field_info& f) {
  switch (f.kind) {
    case CVN2K_KIND_LOOKUP:
      return std::string("lookup ") + (f.lookup_name ? f.lookup_name : "");
    case CVN2K_KIND_FLAGS:
      return std::string("flags ") + (f.lookup_name ? f.lookup_name : "");
    case CVN2K_KIND_DATE:
      return "date (days since 1970-01-01)";
    case CVN2K_KIND_TIME:
      return "time (s since midnight)";
    case CVN2K_KIND_STRING:
      return "string, fixed";
    case CVN2K_KIND_STRING_LAU:
      return "string, length and encoding";
    case CVN2K_KIND_BINARY:
      return "bytes, not decoded";
    case CVN2K_KIND_RESERVED:
      return "reserved";
    case CVN2K_KIND_PGN:
      return "PGN";
    default:
      return (f.flags & CVN2K_FIELD_SIGNED) != 0 ? "signed" : "unsigned";
  }
}

// Builds the whole block in three passes over the decoder's table: index, one section per PGN,
// lookup tables. Both marker lines are part of the result, so main can put it in place of the old
// block and find the markers again on the next run.
std::string Table() {
  std::ostringstream out;
  out << kBegin << "\n\n";
  out << "| PGN | Name | Id | Transport |\n|---|---|---|---|\n";
  for (std::size_t i = 0; i < cvn2k_pgn_count(); ++i) {
    const cvn2k_pgn_info& p = *cvn2k_pgn_at(i);
    out << "| [" << p.pgn << "](#pgn-" << p.pgn << ") | " << p.name << " | `" << p.id << "` | "
        << (p.transport == CVN2K_FAST_PACKET ? "fast packet" : "single frame") << " |\n";
  }
  for (std::size_t i = 0; i < cvn2k_pgn_count(); ++i) {
    const cvn2k_pgn_info& p = *cvn2k_pgn_at(i);
    out << "\n### PGN " << p.pgn << ": " << p.name << "\n\n";
    out << "`" << p.id << "`, "
        << (p.transport == CVN2K_FAST_PACKET ? "fast packet" : "single frame");
    if (p.repeat_fields != 0) {
      out << "; the last " << p.repeat_fields << " fields repeat as `" << p.repeat_id << "`, ";
      // A negative index means no field holds the count.
      if (p.repeat_count_field >= 0) {
        out << "as often as `" << p.fields[p.repeat_count_field].id << "` says";
      } else {
        out << "to the end of the data";
      }
    }
    out << ".\n\n| Bit | Width | Id | Name | Kind | Resolution | Unit |\n"
           "|---|---|---|---|---|---|---|\n";
    for (int k = 0; k < p.field_count; ++k) {
      const cvn2k_field_info& f = p.fields[k];
      // The repeating fields are the last ones: with field_count 6 and repeat_fields 2, k 4 and 5
      // are marked. With repeat_fields 0 the bound equals field_count, so none are.
      const bool repeated = k >= p.field_count - p.repeat_fields;
      // Written piece by piece: the stream takes each part as it is.
      out << "| ";
      if (f.bit_offset == CVN2K_OFFSET_VARIABLE) {
        out << "—";
      } else {
        out << (repeated ? "+" : "") << f.bit_offset;
      }
      out << " | ";
      if (f.bit_width == 0) {
        out << "variable";
      } else {
        out << f.bit_width;
      }
      out << " | ";
      if (f.kind != CVN2K_KIND_RESERVED) out << '`' << f.id << '`';
      out << " | " << f.name << " | " << Kind(f) << " | ";
      // Other kinds leave the resolution column empty.
      const bool scaled = f.kind == CVN2K_KIND_NUMBER || f.kind == CVN2K_KIND_TIME;
      if (scaled) out << Number(f.resolution);
      if (f.offset != 0) out << " + " << Number(f.offset);
      out << " | " << f.unit << " |\n";
    }
    if (p.note != nullptr) out << "\n" << p.note << "\n";
  }
  // The lookup tables the fields use, each once, by name.
  std::map<std::string, const cvn2k_lookup*> lookups;
  for (std::size_t i = 0; i < cvn2k_pgn_count(); ++i) {
    const cvn2k_pgn_info& p = *cvn2k_pgn_at(i);
    for (int k = 0; k < p.field_count; ++k) {
      const cvn2k_field_info& f = p.fields[k];
      if (f.lookup == nullptr) continue;
      std::string name = f.lookup_name != nullptr ? f.lookup_name : f.id;
      // emplace leaves an existing entry alone and returns it, so comparing pointers tells a table
      // used again from a different one with the same name.
      auto [it, added] = lookups.emplace(name, f.lookup);
      // Two tables of one name: the second under its PGN and field.
      if (!added && it->second != f.lookup) {
        lookups.emplace(name + " (" + std::to_string(p.pgn) + " " + f.id + ")", f.lookup);
      }
    }
  }
  out << "\n### Lookup tables\n\nValues a table leaves out are shown by number. For flags, the "
         "value is the bit number.\n";
  // The map iterates in name order, so the same tables give the same text each run, which the
  // comparison under --check relies on.
  for (const auto& [name, table] : lookups) {
    out << "\n`" << name << "`: ";
    // The array carries no length; an entry with a null name ends it.
    for (const cvn2k_lookup* v = table; v->name != nullptr; ++v) {
      out << (v == table ? "" : ", ") << v->value << " " << v->name;
    }
    out << "\n";
  }
  out << "\n" << kEnd << "\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: n2k_docs [--check] docs/n2k.md\n";
    return 2;
  }
  // The path is the last argument in both forms.
  const std::string path = argv[argc - 1];
  std::ifstream in(path);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  const auto begin = text.find(kBegin);
  const auto end = text.find(kEnd);
  // A file that can't be opened reads as empty text, so it also ends here with 2, before anything
  // is written.
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    std::cerr << path << ": no \"" << kBegin << "\" ... \"" << kEnd << "\" lines\n";
    return 2;
  }
  // Keeps the text before the begin marker and after the end marker's line. That line's newline is
  // skipped because Table() ends with its own.
  const std::string updated =
      text.substr(0, begin) + Table() + text.substr(text.find('\n', end) + 1);
  // Compares the whole text byte for byte and never writes; exit 1 means outdated, while 2 is kept
  // for bad usage or missing markers.
  if (check) {
    if (updated == text) return 0;
    std::cerr << path << " does not show the PGN table as the decoder has it; rebuild it with\n"
              << "  cmake --build --preset default --target n2k_docs && "
                 "build/default/devtools/n2k_docs docs/n2k.md\n";
    return 1;
  }
  // The temporary stream truncates the file, and its destructor flushes and closes it at the end
  // of this statement.
  std::ofstream(path) << updated;
  return 0;
}
