/*
 * Decides which records clients may write and passes the allowed ones to the device library.
 * ParseKinds and ParseSentences fill a WritePolicy from option text, Refusal checks a request
 * against it and returns an empty string when it may pass, and Describe gives the policy as a
 * value for clients. Writer::Write does not consult the policy, so Refusal has to be asked first.
 */
#include "writer.h"

#include "link/link.h"

#include <string_view>
#include <utility>

namespace vcomms::serve {
namespace {

// std::visit in Writer::Write picks among these overloads by the type the record holds.
ResultCode WriteRecord(int32_t h, const N2kMessage& m) { return VCommsN2K_Write(h, &m); }
ResultCode WriteRecord(int32_t h, const N183Sentence& s) { return VCommsN183_Write(h, &s); }
ResultCode WriteRecord(int32_t h, const BstMessage& b) { return VCommsBST_Write(h, &b); }

// The cases follow the order of the record's variant, as does `allowed` in Refusal; a change there
// must be made in both.
const char* KindText(const SendRequest& send) {
  switch (send.record.index()) {
    case 0:
      return "NMEA 2000 messages";
    case 1:
      return "NMEA 0183 sentences";
    default:
      return "BST messages";
  }
}

// Empty parts are kept: "n2k,,bst" gives three, and an empty text gives one, which both parsers
// below refuse.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// "$GPRMB,..." -> "GPRMB".
std::string_view Address(const N183Sentence& s) {
  const std::string_view text(s.text, s.length);
  if (text.empty()) return text;
  const size_t end = text.find_first_of(",*");
  // In "$GPRMB,A" the comma is at 6, so 5 characters are taken from position 1.
  return text.substr(1, end == std::string_view::npos ? text.size() - 1 : end - 1);
}

}  // namespace

std::string WritePolicy::Refusal(const SendRequest& send) const {
  if (!Any()) return "this server takes no writes (it runs without --allow-write)";
  const bool allowed[] = {n2k, n183, bst};
  if (!allowed[send.record.index()]) {
    std::string taken;
    for (const auto& [on, name] :
         {std::pair{n183, "NMEA 0183 sentences"}, std::pair{n2k, "NMEA 2000 messages"},
          std::pair{bst, "BST messages"}}) {
      if (on) taken += (taken.empty() ? "" : ", ") + std::string(name);
    }
    return std::string("this server takes no ") + KindText(send) + " from clients, only " + taken;
  }
  const N183Sentence* sentence = std::get_if<N183Sentence>(&send.record);
  // The list limits NMEA 0183 sentences only, and an empty one lets them all through.
  if (sentence == nullptr || sentences.empty()) return {};
  const std::string_view address = Address(*sentence);
  for (const std::string& s : sentences) {
    // A type (three letters) matches after any talker; anything else is a
    // whole address.
    const bool type = s.size() == 3;
    // "RMB" takes GPRMB and IIRMB, while "GPRMB" takes only itself.
    if (type ? address.size() == 5 && address.substr(2) == s : address == s) return {};
  }
  std::string list;
  for (const std::string& s : sentences) list += (list.empty() ? "" : ", ") + s;
  return "this server takes only the sentences " + list + " from clients, not " +
         std::string(address);
}

// Kinds are added to those already set; on false, the ones before the bad word stay set.
bool WritePolicy::ParseKinds(const std::string& text, WritePolicy& policy, std::string& error) {
  for (const std::string& kind : Split(text)) {
    if (kind == "n2k") {
      policy.n2k = true;
    } else if (kind == "n183") {
      policy.n183 = true;
    } else if (kind == "bst") {
      policy.bst = true;
    } else {
      error = "--write-kinds takes n183, n2k and bst, separated by commas, not '" + kind + "'";
      return false;
    }
  }
  return true;
}

bool WritePolicy::ParseSentences(const std::string& text, WritePolicy& policy, std::string& error) {
  for (const std::string& s : Split(text)) {
    const bool ok =
        s.size() >= 2 && s.size() <= 5 &&
        s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos;
    if (!ok) {
      error =
          "--write-sentences takes sentence types (RMB) or addresses (GPRMB, PCVTS) in "
          "capitals, separated by commas, not '" +
          s + "'";
      return false;
    }
    policy.sentences.push_back(s);
  }
  return true;
}

// Gives plain false when nothing may be written, otherwise an object, with "sentences" only when
// the list limits them.
Value WritePolicy::Describe() const {
  if (!Any()) return false;
  Value kinds = Value::array();
  if (n183) kinds.push_back("n183");
  if (n2k) kinds.push_back("n2k");
  if (bst) kinds.push_back("bst");
  Value v{{"kinds", kinds}};
  if (!sentences.empty()) v["sentences"] = sentences;
  return v;
}

bool Writer::Write(const SendRequest& send, InputCounts& client, std::string& error) {
  if (!linkUp_()) {
    error = "the device is not open (waiting for it to come back)";
    return false;
  }
  const int32_t h = link_.handle();
  const ResultCode rc = std::visit([&](const auto& r) { return WriteRecord(h, r); }, send.record);
  // A full transmit queue drops its oldest record and takes this one.
  if (rc != RC_OK && rc != RC_QUEUE_OVERFLOW) {
    error = std::string("the library did not take it: ") + VCommsResultText(rc);
    return false;
  }
  // Counted only once the library has taken the record, for this client and in total.
  ++client.written;
  ++written_;
  return true;
}

}  // namespace vcomms::serve
