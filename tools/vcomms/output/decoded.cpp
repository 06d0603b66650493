#include "output/decoded.h"

#include <algorithm>
#include <cstring>

#include "corvane/n2k.h"
#include "output/traffic.h"

namespace vcomms {
namespace {

// Runs one of the library's writers (snprintf rules) into a string: a
// buffer on the stack first, the exact size when that was short.
template <class Write>
std::string Written(Write write) {
  char buffer[2048];
  const int n = write(buffer, sizeof buffer);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  write(out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  return out;
}

size_t Bounded(const N2kMessage& message) {
  return std::min<size_t>(message.length, sizeof message.data);
}

}  // namespace

void AppendFields(std::string& jsonLine, uint32_t pgn, const uint8_t* data, size_t length) {
  std::string form = Written(
      [&](char* buffer, size_t size) { return cvn2k_json(pgn, data, length, buffer, size, 0); });
  // The tool's JSON lines are ASCII: a form with a string beyond it (a name
  // sent in UTF-16) is written again with those characters escaped.
  if (std::any_of(form.begin(), form.end(), [](char c) { return (c & 0x80) != 0; })) {
    form = ToJson(Value::parse(form, nullptr, false));
  }
  // The library's form is {"pgn":N,"name":...,"fields":...}: everything after
  // the PGN goes into the record, which has its own.
  static constexpr char kHead[] = "{\"pgn\":";
  if (form.compare(0, sizeof kHead - 1, kHead) != 0 || jsonLine.empty() || jsonLine.back() != '}') {
    return;
  }
  const size_t comma = form.find(',');
  if (comma == std::string::npos) return;
  jsonLine.pop_back();
  jsonLine.append(form, comma, std::string::npos);
}

std::string DecodedText(uint32_t pgn, const uint8_t* data, size_t length) {
  if (cvn2k_pgn_info_get(pgn) == nullptr) return {};
  return Written(
      [&](char* buffer, size_t size) { return cvn2k_text(pgn, data, length, buffer, size); });
}

std::string DecodedN2kLine(const Value& value, const N2kMessage& message, bool json) {
  if (json) {
    std::string line = ToJson(value);
    AppendFields(line, message.pgn, message.data, Bounded(message));
    return line;
  }
  const std::string text = DecodedText(message.pgn, message.data, Bounded(message));
  if (text.empty()) return TrafficLine(value);
  auto field = [&](const char* key) {
    const Value* f = Find(value, key);
    return f ? ToText(*f) : std::string();
  };
  return field("time") + "  N2K   pgn " + field("pgn") + " prio " + field("priority") + " src " +
         field("source") + " dst " + field("destination") + ": " + text;
}

}  // namespace vcomms
