/*
 * Keeps the up or down state of the link and reports its changes. Start sets the first state; each
 * later Check either notices a failure and closes the port, or tries once to reopen it.
 */
#include "link_supervisor.h"

#include "link/link.h"
#include "output/format.h"

namespace vcomms::serve {

void LinkSupervisor::Changed(const std::string& event, const std::string& text) {
  // The event carries up_, so callers set it before they call this.
  tell_(LinkEvent{NowUnixMicros(), event, link_.target().label, up_});
  status_.LinkChanged(link_.target().label, event, text);
}

void LinkSupervisor::Start(bool open) {
  up_ = everOpen_ = open;
  if (open) {
    Changed("open", "open, serving");
  } else {
    Changed("waiting", "not there yet: waiting for the device to appear");
  }
}

void LinkSupervisor::Check() {
  if (up_) {
    if (!link_.Failed()) return;
    up_ = false;
    Changed("vanished", "device vanished");
    link_.ClosePort();
    Changed("waiting", "waiting for the device to come back");
    return;
  }
  std::string why;
  if (link_.Reopen(why) && !link_.Failed()) {
    up_ = true;
    // Forgotten on success, so that the same reason is reported again after the next loss.
    lastReopenFailure_.clear();
    if (everOpen_) {
      ++reconnects_;
      Changed("reconnected", "reconnected");
    } else {
      everOpen_ = true;
      Changed("open", "open, serving");
    }
  } else if (why != lastReopenFailure_) {
    // Said once for each new reason (gone, then back but held, ...).
    lastReopenFailure_ = why;
    status_.NotReopened(why);
  }
}

}  // namespace vcomms::serve
