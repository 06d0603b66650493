/*
 * Takes a library instance through its life as a Link: Create makes it with the port closed, Open
 * adds the opening and a check for other holders, and Reopen does the opening for both first and
 * later attempts. The Link owns the handle from the start, so the failure paths in Open release it
 * through the destructor.
 */
#include "link/link.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include "corvane/vcomms.h"
#include "link/errors.h"
#include "toolsupport/device_info.h"

namespace vcomms {

std::unique_ptr<Link> Link::Create(const DeviceTarget& target, uint32_t baud, std::string& error) {
  int32_t handle = 0;
  const ResultCode created = VCommsCreate(&handle);
  if (created != RC_OK) {
    error = target.label + ": no library instance can be created (result code " +
            std::to_string(created) + ")";
    return nullptr;
  }
  return std::unique_ptr<Link>(new Link(handle, target, baud));
}

std::unique_ptr<Link> Link::Open(const DeviceTarget& target, uint32_t baud, std::string& error) {
  std::unique_ptr<Link> link = Create(target, baud, error);
  if (!link || !link->Reopen(error)) return nullptr;
  // This check follows a successful open, since a program that takes no lock does not make the
  // open fail. Returning null destroys the link and so closes the port again.
  if (!target.path.empty()) {
    const std::vector<std::string> holders = corvane::toolsupport::DeviceHolders(target.path);
    if (!holders.empty()) {
      error = target.label + ": " + HeldWithoutLockCause(holders.front());
      return nullptr;
    }
  }
  return link;
}

Link::~Link() {
  VCommsClose(handle_);
  VCommsDestroy(handle_);
}

bool Link::Reopen(std::string& error) {
  VCommsClose(handle_);
  const ResultCode rc = VCommsOpen(handle_, target_.port, baud_);
  if (rc == RC_OK) return true;
  // The reason is asked of the same handle straight after the failed open, before another call is
  // made on it.
  error = target_.label + ": " + OpenFailureCause(handle_, target_, rc, baud_);
  return false;
}

void Link::ClosePort() { VCommsClose(handle_); }

bool Link::Failed() const {
  // A port closed on purpose does not count as failed, nor does a status that cannot be read.
  int32_t status = LINK_CLOSED;
  return VCommsGetLinkStatus(handle_, &status) == RC_OK && status == LINK_FAILED;
}

bool EnableTrafficLog(Link& link, const std::string& base, std::string& error) {
  const ResultCode rc = VCommsLog_Enable(link.handle(), base.c_str(), 3);
  if (rc != RC_OK) {
    error = base + ".rx.ebl: the traffic log cannot be created (" + ResultText(rc) + ")";
    return false;
  }
  std::cerr << "vcomms: logging to " << base << ".rx.ebl and " << base << ".tx.ebl" << std::endl;
  return true;
}

bool Link::WaitUntilSent(uint32_t timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    uint32_t pending = 0;
    // The queue is looked at before the deadline, so a timeout of 0 still gets one real answer.
    // The steady clock keeps changes of the system time from altering the wait.
    if (VCommsGetTxPending(handle_, &pending) != RC_OK) return false;
    if (pending == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

uint32_t RxLoading(const Link& link) {
  uint32_t value = 0;
  return VCommsGetRxLoading(link.handle(), &value) == RC_OK ? value : 0;
}

uint32_t TxLoading(const Link& link) {
  uint32_t value = 0;
  return VCommsGetTxLoading(link.handle(), &value) == RC_OK ? value : 0;
}

}  // namespace vcomms
