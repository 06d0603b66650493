/*
 * Prints JSON values: ToJson for programs, ToText and ToReadable for people. ToReadable lays out
 * an object's members and leaves single values to ToText; both call themselves for nested values.
 */
#include <algorithm>
#include <cstdio>

#include "output/value.h"

namespace vcomms {

std::string ToJson(const Value& value) {
  // -1 keeps it on one line, `true` escapes non-ASCII, and `replace` stops invalid UTF-8 from
  // throwing.
  return value.dump(-1, ' ', true, Value::error_handler_t::replace);
}

namespace {

// Six significant digits: 135.66667 reads 135.667, 1234567.0 reads 1.23457e+06.
std::string RealText(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

bool IsScalar(const Value& v) { return !v.is_array() && !v.is_object(); }

// Looks at the first element only, and a list of lists counts too. An empty list does not, so it
// prints as "(none)" beside its key.
bool IsListOfObjects(const Value& v) { return v.is_array() && !v.empty() && !IsScalar(v.front()); }

}  // namespace

std::string ToText(const Value& value) {
  switch (value.type()) {
    case Value::value_t::boolean:
      return value.get<bool>() ? "yes" : "no";
    case Value::value_t::number_integer:
      return std::to_string(value.get<long long>());
    case Value::value_t::number_unsigned:
      return std::to_string(value.get<unsigned long long>());
    case Value::value_t::number_float:
      return RealText(value.get<double>());
    case Value::value_t::string:
      return value.get_ref<const std::string&>();
    case Value::value_t::array: {
      std::string out;
      for (const Value& e : value) {
        if (!out.empty()) out += ", ";
        out += ToText(e);
      }
      return out.empty() ? "(none)" : out;
    }
    case Value::value_t::object: {
      std::string out;
      for (const auto& [k, v] : value.items()) {
        if (!out.empty()) out += ' ';
        out += k + '=' + ToText(v);
      }
      return out;
    }
    default:  // null, and what JSON output never holds
      return "-";
  }
}

const Value* Find(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  // Points into `object`, so it holds only while that object lives unchanged.
  return it == object.end() ? nullptr : &*it;
}

std::string ToReadable(const Value& object, int indent) {
  std::string out;
  const std::string pad(static_cast<size_t>(indent), ' ');
  size_t width = 0;
  for (const auto& [k, v] : object.items()) {
    // Only keys with their value on the same line set the width: with "pgn" and "source" it is 6,
    // so "pgn:" is followed by 4 spaces.
    if (!v.is_object() && !IsListOfObjects(v)) width = std::max(width, k.size());
  }
  for (const auto& [k, v] : object.items()) {
    if (v.is_object()) {
      out += pad + k + ":\n" + ToReadable(v, indent + 2);
    } else if (IsListOfObjects(v)) {
      out += pad + k + ":\n";
      for (const Value& e : v) out += pad + "  " + ToText(e) + '\n';
    } else {
      out += pad + k + ':' + std::string(width - k.size() + 1, ' ') + ToText(v) + '\n';
    }
  }
  return out;
}

}  // namespace vcomms
