/*
 * Owns one library instance and its port. Open wraps the new handle in a Link before it tries the
 * port, so a failed Reopen still closes and destroys the instance through the destructor.
 */
#include "link.h"

#include "corvane/vcomms.h"

namespace vcomms {

std::unique_ptr<Link> Link::Open(const DeviceTarget& target, uint32_t baud, std::string& error) {
  int32_t handle = 0;
  const ResultCode created = VCommsCreate(&handle);
  if (created != RC_OK) {
    error = target.label + ": no library instance can be created (result code " +
            std::to_string(created) + ")";
    return nullptr;
  }
  std::unique_ptr<Link> link(new Link(handle, target, baud));
  if (!link->Reopen(error)) return nullptr;
  return link;
}

Link::~Link() {
  VCommsClose(handle_);
  VCommsDestroy(handle_);
}

bool Link::Reopen(std::string& error) {
  // Closing first lets the same method serve the first open and a later one.
  VCommsClose(handle_);
  const ResultCode rc = VCommsOpen(handle_, target_.port, baud_);
  if (rc == RC_OK) return true;
  error = target_.label + ": " + OpenFailureCause(target_, rc, baud_);
  return false;
}

void Link::ClosePort() { VCommsClose(handle_); }

}  // namespace vcomms
