// Watches the link of `vcomms serve`: when the device fails or vanishes (a
// USB adapter pulled) the port is closed and, on every later look, opened
// again until the device is back, as `monitor --reconnect` does. Each change
// goes to standard error and to every output; the clients stay connected
// all the while.
#pragma once

#include <functional>
#include <string>

#include "output.h"
#include "output/value.h"
#include "status.h"

namespace vcomms {
class Link;
}

namespace vcomms::serve {

class LinkSupervisor {
 public:
  // `tell` hands each change to the outputs.
  LinkSupervisor(Link& link, const Status& status, std::function<void(const LinkEvent&)> tell)
      : link_(link), status_(status), tell_(std::move(tell)) {}

  // Serving begins: the first change told. `open`: the device is open;
  // else it was not there, and is waited for as one that vanished.
  void Start(bool open);
  // Looks at the link once: closes a failed one, or tries to reopen it.
  void Check();

  bool Up() const { return up_; }
  // "reconnects".
  void AddStatistics(Value& server) const { server["reconnects"] = reconnects_; }

 private:
  void Changed(const std::string& event, const std::string& text);

  Link& link_;
  const Status& status_;
  std::function<void(const LinkEvent&)> tell_;
  bool up_ = true;
  bool everOpen_ = true;  // false until a device that was not there first opens
  std::string lastReopenFailure_;
  unsigned reconnects_ = 0;
};

}  // namespace vcomms::serve
