// vcomms pgns: the PGNs the decoder knows, and one PGN's fields.
#include <cstdio>

#include "commands/commands.h"
#include "corvane/n2k.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

const char* TransportName(uint8_t transport) {
  // Any value other than CVN2K_FAST_PACKET is described as a single frame.
  return transport == CVN2K_FAST_PACKET ? "fast packet" : "single frame";
}

const char* KindName(uint8_t kind) {
  // These words appear both in the text table and as the JSON "kind", so changing one changes the
  // output that programs read. A kind not listed falls out of the switch to "unknown".
  switch (kind) {
    case CVN2K_KIND_NUMBER:
      return "number";
    case CVN2K_KIND_LOOKUP:
      return "lookup";
    case CVN2K_KIND_FLAGS:
      return "flags";
    case CVN2K_KIND_DATE:
      return "date";
    case CVN2K_KIND_TIME:
      return "time";
    case CVN2K_KIND_STRING:
      return "string";
    case CVN2K_KIND_STRING_LAU:
      return "string with length and encoding";
    case CVN2K_KIND_BINARY:
      return "binary";
    case CVN2K_KIND_RESERVED:
      return "reserved";
    case CVN2K_KIND_PGN:
      return "pgn";
  }
  return "unknown";
}

// "0.0001" rather than "1.0000000000000000e-04".
std::string Number(double value) {
  char buffer[32];
  // %g drops trailing zeros, and ten digits hide the binary rounding of a value such as 0.1. Very
  // small values still take an exponent: 0.0001 stays as it is, 0.00001 becomes 1e-05. The longest
  // result is well below 32 characters.
  std::snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

Value LookupValue(const cvn2k_field_info& f) {
  Value values = Value::object();
  // The table has no length; an entry without a name ends it. A field with no table gives an empty
  // object. JSON keys must be strings, hence the conversion of the value.
  for (const cvn2k_lookup* l = f.lookup; l && l->name; ++l) {
    values[std::to_string(l->value)] = l->name;
  }
  return values;
}

Value FieldValue(const cvn2k_field_info& f) {
  Value v = {{"id", f.id}, {"name", f.name}};
  // A field whose position depends on the data before it has null here, which cannot be mistaken
  // for offset 0.
  v["bitOffset"] = f.bit_offset == CVN2K_OFFSET_VARIABLE ? Value() : Value(f.bit_offset);
  // Written as stored, so 0 stands here where PgnText prints "var".
  v["bitWidth"] = f.bit_width;
  v["kind"] = KindName(f.kind);
  v["signed"] = (f.flags & CVN2K_FIELD_SIGNED) != 0;
  // Resolution and offset are written only for numbers; for the other kinds the keys are absent.
  if (f.kind == CVN2K_KIND_NUMBER) {
    v["resolution"] = f.resolution;
    v["offset"] = f.offset;
  }
  v["unit"] = f.unit ? f.unit : "";
  if (f.lookup) {
    v["lookup"] = f.lookup_name ? Value(f.lookup_name) : Value();
    // Flags can be set together while other lookups name one value, so the two kinds of table get
    // different keys.
    v[f.kind == CVN2K_KIND_FLAGS ? "bits" : "values"] = LookupValue(f);
  }
  return v;
}

Value PgnValue(const cvn2k_pgn_info& p) {
  Value v = {{"pgn", p.pgn},
             {"name", p.name},
             {"id", p.id},
             {"transport", p.transport == CVN2K_FAST_PACKET ? "fastPacket" : "singleFrame"},
             {"length", p.length}};
  Value fields = Value::array();
  for (uint16_t i = 0; i < p.field_count; ++i) fields.push_back(FieldValue(p.fields[i]));
  v["fields"] = fields;
  if (p.repeat_fields) {
    // The repeating group is the tail of the field list: with 10 fields of which 3 repeat, it
    // starts at index 7.
    const int first = p.field_count - p.repeat_fields;
    // A negative count field index means that no field holds the number of repetitions; it becomes
    // null, and PgnText says that the group lasts as long as the data.
    v["repeat"] = {
        {"id", p.repeat_id ? p.repeat_id : ""},
        {"fields", p.repeat_fields},
        {"first", p.fields[first].id},
        {"countField",
         p.repeat_count_field >= 0 ? Value(p.fields[p.repeat_count_field].id) : Value()}};
  }
  if (p.note) v["note"] = p.note;
  return v;
}

std::string Padded(std::string text, size_t width) {
  // Only pads, never cuts: a text longer than the column keeps its full length and pushes the rest
  // of its line to the right.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The readable description of one PGN: its head, one line per field, the
// names of its lookup values, its repeating group and what it leaves out.
std::string PgnText(const cvn2k_pgn_info& p) {
  std::string out = std::to_string(p.pgn) + "  " + p.name + " (" + p.id + "), " +
                    TransportName(p.transport) + ", " + std::to_string(p.length) + " bytes\n";
  out += "  bit   width  field                          unit    resolution  kind\n";
  std::string lookups;
  // Without a repeating group this equals field_count, so no field lies behind it.
  const int firstRepeated = p.field_count - p.repeat_fields;
  for (int i = 0; i < p.field_count; ++i) {
    const cvn2k_field_info& f = p.fields[i];
    // The plus sign marks an offset that counts from the start of each repetition; the closing
    // line about the group explains it. A variable offset shows as "var" inside the group too.
    const std::string offset =
        f.bit_offset == CVN2K_OFFSET_VARIABLE
            ? "var"
            : std::to_string(f.bit_offset) + (p.repeat_fields && i >= firstRepeated ? "+" : "");
    std::string kind = KindName(f.kind);
    if (f.flags & CVN2K_FIELD_SIGNED) kind.insert(0, "signed ");
    // The widths 6, 7, 31, 8 and 12 match the spacing of the heading line above the loop; change
    // them together.
    out += "  " + Padded(offset, 6) + Padded(f.bit_width ? std::to_string(f.bit_width) : "var", 7) +
           Padded(f.id, 31) + Padded(f.unit && *f.unit ? f.unit : "-", 8) +
           Padded(f.kind == CVN2K_KIND_NUMBER ? Number(f.resolution) : "-", 12) + kind + "\n";
    // The lookup names are gathered apart and added after the loop, so that long lists do not
    // break up the table of fields.
    if (f.lookup) {
      std::string names;
      for (const cvn2k_lookup* l = f.lookup; l->name; ++l) {
        names += (names.empty() ? "" : ", ") + std::to_string(l->value) + " " + l->name;
      }
      lookups +=
          "  " + std::string(f.id) + (f.kind == CVN2K_KIND_FLAGS ? " bits: " : ": ") + names + "\n";
    }
  }
  out += lookups;
  if (p.repeat_fields) {
    out += "  the last " + std::to_string(p.repeat_fields) + " fields repeat (offsets marked + " +
           "count from each repetition), " +
           (p.repeat_count_field >= 0
                ? "as often as " + std::string(p.fields[p.repeat_count_field].id) + " says"
                : std::string("as long as the data lasts")) +
           "\n";
  }
  if (p.note) out += "  not decoded: " + std::string(p.note) + "\n";
  // Each piece added above ends in a line feed. The last one is removed because the text is handed
  // to PrintLine as one line.
  out.pop_back();
  return out;
}

int RunPgns(const ParsedArgs& args) {
  const std::string name = "pgns";
  const bool json = args.Has("json");
  // The argument is optional: with it one PGN is described, without it the whole table is listed.
  if (!args.positional.empty()) {
    uint32_t pgn = 0;
    std::string error;
    if (!ParsePgn(args.positional[0], pgn, error)) return UsageError(name, error);
    // Null means that the number is valid but the decoder has no entry for it, which is a failure
    // and not a usage error.
    const cvn2k_pgn_info* info = cvn2k_pgn_info_get(pgn);
    if (!info) {
      return Fail("PGN " + std::to_string(pgn) + " is not in the table (vcomms pgns lists it)");
    }
    PrintLine(json ? ToJson(PgnValue(*info)) : PgnText(*info));
    return OutputFailed() ? Fail("writing to standard output failed") : kExitOk;
  }
  if (json) {
    Value all = Value::array();
    // There is no count to ask for; the loop runs until cvn2k_pgn_at returns null for the first
    // index past the end.
    for (size_t i = 0; const cvn2k_pgn_info* p = cvn2k_pgn_at(i); ++i) all.push_back(PgnValue(*p));
    PrintLine(ToJson(Value{{"pgns", all}}));
  } else {
    PrintLine("PGN     transport     name");
    for (size_t i = 0; const cvn2k_pgn_info* p = cvn2k_pgn_at(i); ++i) {
      // Stops at the first line that cannot be written, for example when the output is piped to
      // head; the check at the end then reports it. The widths 8 and 14 match the heading.
      if (!PrintLine(Padded(std::to_string(p->pgn), 8) + Padded(TransportName(p->transport), 14) +
                     p->name)) {
        break;
      }
    }
  }
  return OutputFailed() ? Fail("writing to standard output failed") : kExitOk;
}

}  // namespace

const Subcommand kPgnsCommand{
    {"pgns",
     "PGN",
     "a PGN whose fields to show (decimal or 0x hexadecimal)",
     "Lists the NMEA 2000 PGNs the decoder knows, or one PGN's fields.",
     "Without PGN: each PGN of the table with how it travels (a single CAN frame or\n"
     "fast packets) and its name. With PGN: its fields in order with their bit\n"
     "offset and width, id (the key of the JSON fields), unit and resolution as the\n"
     "network stores them (SI: rad, m, m/s, K, Pa, s), the names of lookup values,\n"
     "its repeating group and what is left undecoded. --json writes the same as one\n"
     "JSON object.",
     {{"json", "", "one JSON object", false}},
     true},
    RunPgns};

}  // namespace vcomms
