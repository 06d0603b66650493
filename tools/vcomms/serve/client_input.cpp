#include "client_input.h"

#include <cstdio>

namespace vcomms::serve {

// The library sends at most 300 characters with the "*hh".
constexpr size_t kMaxBody = 297;

ClientJson ParseClientJson(std::string_view text, Value& out) {
  bool tooDeep = false;
  // The parser itself keeps its nesting in a list, not on the stack; the
  // callback keeps it from building anything deeper than the bound, and
  // once it has seen that, from building anything at all.
  const auto bound = [&](int depth, Value::parse_event_t event, Value&) {
    if ((event == Value::parse_event_t::object_start ||
         event == Value::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      tooDeep = true;
    }
    return !tooDeep;
  };
  out = Value::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/false);
  if (tooDeep) {
    out = Value();
    return ClientJson::kTooDeep;
  }
  return out.is_discarded() ? ClientJson::kNotJson : ClientJson::kParsed;
}

std::string CheckSentence(std::string_view line, bool checksumRequired, std::string& body) {
  if (line.empty() || (line[0] != '$' && line[0] != '!')) return "not an NMEA 0183 sentence";
  const size_t star = line.find('*');
  const std::string_view text = line.substr(0, star);
  if (text.size() < 2) return "empty sentence";
  if (text.size() > kMaxBody) return "sentence longer than 300 characters";
  unsigned checksum = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7D || c == '$' || c == '!') {
      char why[64];
      std::snprintf(why, sizeof why, "character 0x%02X at %zu not allowed in a sentence", c, i);
      return why;
    }
    checksum ^= c;
  }
  if (star == std::string_view::npos) {
    if (checksumRequired) return "no checksum (*hh)";
  } else {
    const std::string_view given = line.substr(star + 1);
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", checksum);
    auto upper = [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; };
    if (given.size() != 2 || upper(given[0]) != expected[0] || upper(given[1]) != expected[1]) {
      return std::string("bad checksum (the sentence's is *") + expected + ")";
    }
  }
  body.assign(text);
  return {};
}

}  // namespace vcomms::serve
