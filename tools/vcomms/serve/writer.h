// What the clients of `vcomms serve` send towards the gateway, whatever
// output they came through: records written to the link (only with
// --allow-write, and only while the device is open), writes refused, and
// lines or requests rejected as malformed, each counted for the client and
// for the server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "output/value.h"
#include "requests.h"

namespace vcomms {
class Link;
}

namespace vcomms::serve {

// One client's share of what the Writer counts.
struct InputCounts {
  uint64_t refusedWrites = 0;  // writes refused without --allow-write
  uint64_t rejected = 0;       // lines or requests refused as malformed
  uint64_t written = 0;        // records sent to the gateway for it
};

class Writer {
 public:
  // `linkUp` says whether the device is open now.
  Writer(Link& link, bool allowWrite, std::function<bool()> linkUp)
      : link_(link), allowWrite_(allowWrite), linkUp_(std::move(linkUp)) {}

  bool AllowWrite() const { return allowWrite_; }
  // Without --allow-write: counts a refused write of `client` and returns
  // true.
  bool Refuses(InputCounts& client) {
    if (allowWrite_) return false;
    ++client.refusedWrites;
    ++refusedWrites_;
    return true;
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
  bool allowWrite_;
  std::function<bool()> linkUp_;
  uint64_t refusedWrites_ = 0, rejected_ = 0, written_ = 0;
};

}  // namespace vcomms::serve
