// The values every subcommand builds its output from: JSON values
// (nlohmann::ordered_json, whose objects keep their members in the order
// they were set), printed either as one JSON line or in a readable form, so
// that both forms always show the same fields.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vcomms {

using Value = nlohmann::ordered_json;

// Compact JSON on one line, in ASCII: characters beyond it are escaped, and
// bytes that are not UTF-8 (a text field of a reply, a damaged sentence) are
// shown as U+FFFD, so that every line is valid JSON whatever the wire held.
std::string ToJson(const Value& value);

// The value as one line of text for people: numbers in decimal, text as it
// is, null as "-", booleans as yes/no, lists joined with ", " ("(none)" when
// empty), objects as "key=value" pairs.
std::string ToText(const Value& value);

// The member `key` of an object, or null when there is none (or `object` is
// no object).
const Value* Find(const Value& object, std::string_view key);

// Readable multi-line form of an object: one "key: value" line per scalar
// member, nested objects and lists of objects indented below their key.
std::string ToReadable(const Value& object, int indent = 0);

}  // namespace vcomms
