/*
 * Builds a JSON value from each kind of message, writes such a value as one readable line, and
 * decides which messages to show. TrafficLine picks its layout by the "kind" member that the three
 * builders set, so they must change together. AddPgns splits a list of PGNs and has ParsePgn check
 * each item before it enters the set.
 */
#include "output/traffic.h"

#include <algorithm>

#include "codec/protocol.h"
#include "output/candump.h"
#include "output/format.h"

namespace vcomms {

Value N2kValue(const N2kMessage& message, const std::string& time) {
  // Only the copy is limited to the array; "length" keeps the message's own figure, which may
  // exceed the bytes shown in "data".
  const uint32_t length = std::min<uint32_t>(message.length, sizeof message.data);
  return Value{{"time", time},
               {"kind", "n2k"},
               {"pgn", message.pgn},
               {"priority", static_cast<unsigned>(message.priority)},
               {"source", static_cast<unsigned>(message.source)},
               {"destination", static_cast<unsigned>(message.destination)},
               {"length", message.length},
               {"data", HexBytes(message.data, length, "")},
               {"gatewayTime", message.timestamp}};
}

Value N183Value(const N183Sentence& sentence, const std::string& time) {
  const uint32_t length = std::min<uint32_t>(sentence.length, sizeof sentence.text);
  return Value{{"time", time}, {"kind", "n183"}, {"sentence", std::string(sentence.text, length)}};
}

Value BstValue(const BstMessage& message, const std::string& time) {
  const uint32_t length = std::min<uint32_t>(message.length, sizeof message.data);
  return Value{{"time", time},
               {"kind", "bst"},
               {"id", message.id & 0xFF},
               {"length", message.length},
               {"data", HexBytes(message.data, length, "")}};
}

namespace {

// A missing member reads as "", while a null one reads as "-".
std::string Field(const Value& v, const char* key) {
  const Value* f = Find(v, key);
  return f ? ToText(*f) : std::string();
}

}  // namespace

std::string TrafficLine(const Value& message) {
  const std::string kind = Field(message, "kind");
  const std::string time = Field(message, "time");
  if (kind == "n2k") {
    return time + "  N2K   pgn " + Field(message, "pgn") + " prio " + Field(message, "priority") +
           " src " + Field(message, "source") + " dst " + Field(message, "destination") + " len " +
           Field(message, "length") + ": " + SpacedHex(Field(message, "data"));
  }
  if (kind == "n183") return time + "  N183  " + Field(message, "sentence");
  if (kind == "bst") {
    const Value* id = Find(message, "id");
    return time + "  BST   id " + Hex(id ? id->get<uint64_t>() : 0, 2) + " len " +
           Field(message, "length") + ": " + SpacedHex(Field(message, "data"));
  }
  return time + "  " + ToText(message);
}

bool IsN2kCarrier(uint32_t bstId) {
  const uint32_t id = bstId & 0xFF;
  return id == corvane::BST_N2K_ADDRESSED || id == corvane::BST_N2K_RECEIVED ||
         id == corvane::BST_N2K_SEND;
}

bool TrafficFilter::ShowsN2k(uint32_t pgn) const {
  // A PGN list turns NMEA 2000 on by itself: with n183 set and 127250 listed, PGN 127250 and the
  // sentences are shown, other PGNs are not.
  const bool kindShown = n2k || (!n183 && !bst) || !pgns.empty();
  return kindShown && (pgns.empty() || pgns.count(pgn) != 0);
}

// A PGN list without a chosen kind counts as choosing NMEA 2000, so it hides the sentences;
// ShowsBst follows the same rule.
bool TrafficFilter::ShowsN183() const { return n183 || (!n2k && !bst && pgns.empty()); }

bool TrafficFilter::ShowsBst() const { return bst || (!n2k && !n183 && pgns.empty()); }

bool ParsePgn(const std::string& text, uint32_t& pgn, std::string& error) {
  long long value = 0;
  // The limit is 32 bits, not the PGN range: a number too large for a PGN still reaches
  // PgnProblem, and the casts below lose nothing.
  if (!ParseNumber(text, 0, 0xFFFFFFFFLL, value)) {
    error = "PGN '" + text + "' is not a number (0 to 262143, or 0x0 to 0x3FFFF)";
    return false;
  }
  error = PgnProblem(static_cast<uint32_t>(value));
  if (!error.empty()) return false;
  pgn = static_cast<uint32_t>(value);
  return true;
}

bool AddPgns(const std::string& text, std::set<uint32_t>& pgns, std::string& error) {
  size_t start = 0;
  // `<=` lets the empty item after a last comma be read: "127250," leaves start at 7, the text's
  // size, and ParsePgn refuses "". PGNs added before a bad item stay in the set.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    uint32_t pgn = 0;
    if (!ParsePgn(item, pgn, error)) return false;
    pgns.insert(pgn);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace vcomms
