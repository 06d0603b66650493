// What the clients of `vcomms serve` send towards the gateway, whatever
// output they came through: records written to the link (only what the
// write policy lets through, and only while the device is open), writes
// refused, and
// lines or requests rejected as malformed, each counted for the client and
// for the server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/value.h"
#include "requests.h"

namespace vcomms {
class Link;
}

namespace vcomms::serve {

// One client's share of what the Writer counts.
struct InputCounts {
  uint64_t refusedWrites = 0;  // writes refused by the write policy
  uint64_t rejected = 0;       // lines or requests refused as malformed
  uint64_t written = 0;        // records sent to the gateway for it
};

// What clients may send to the gateway: which kinds of record
// (--allow-write: all of them; --write-kinds: some), and of NMEA 0183
// sentences which ones (--write-sentences, by type or address: "RMB" takes
// $GPRMB and $IIRMB, "PCVTS" only $PCVTS), so that a chart plotter's
// autopilot sentences pass while a client's receiver probes ($PGRMCE,
// $PSRF100...) do not.
struct WritePolicy {
  bool n2k = false, n183 = false, bst = false;
  std::vector<std::string> sentences;  // empty: every sentence

  bool Any() const { return n2k || n183 || bst; }
  // Why `send` is refused, or empty when it may go.
  std::string Refusal(const SendRequest& send) const;
  // "n183,n2k,bst" for a set of kinds; false with `error` for a wrong one.
  static bool ParseKinds(const std::string& text, WritePolicy& policy, std::string& error);
  // "RMB,APB,PCVTS": two to five letters or digits each.
  static bool ParseSentences(const std::string& text, WritePolicy& policy, std::string& error);
  // For the first line of a JSON connection: false, or the kinds taken.
  Value Describe() const;
};

class Writer {
 public:
  // `linkUp` says whether the device is open now.
  Writer(Link& link, WritePolicy policy, std::function<bool()> linkUp)
      : link_(link), policy_(std::move(policy)), linkUp_(std::move(linkUp)) {}

  const WritePolicy& Policy() const { return policy_; }
  // Counts a refused write of `client` and returns why when the policy
  // refuses `send`; else returns empty.
  std::string Refuses(const SendRequest& send, InputCounts& client) {
    std::string why = policy_.Refusal(send);
    if (why.empty()) return why;
    ++client.refusedWrites;
    ++refusedWrites_;
    return why;
  }
  // Writes `send` to the gateway for `client` (once Refuses said no); false
  // with `error` saying why when the device is not open or the library does
  // not take it.
  bool Write(const SendRequest& send, InputCounts& client, std::string& error);
  // A line or request of `client` was refused as malformed.
  void Reject(InputCounts& client) {
    ++client.rejected;
    ++rejected_;
  }

  // "refusedWrites", "rejected", "written".
  Value Statistics() const {
    return Value{{"refusedWrites", refusedWrites_}, {"rejected", rejected_}, {"written", written_}};
  }

 private:
  Link& link_;
  WritePolicy policy_;
  std::function<bool()> linkUp_;
  uint64_t refusedWrites_ = 0, rejected_ = 0, written_ = 0;
};

}  // namespace vcomms::serve
