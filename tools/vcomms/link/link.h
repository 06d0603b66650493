// One open link: an instance of the library with its port open on a device.
// Closing and destroying happen in the destructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/device.h"

namespace vcomms {

class Link {
 public:
  // Creates an instance and opens `target` at `baud`. On failure returns null
  // and sets `error` to "LABEL: cause".
  static std::unique_ptr<Link> Open(const DeviceTarget& target, uint32_t baud, std::string& error);
  // Creates the instance with its port closed, for a device that is not
  // there yet; Reopen opens it. Null with `error` when no instance can be
  // created.
  static std::unique_ptr<Link> Create(const DeviceTarget& target, uint32_t baud,
                                      std::string& error);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  int32_t handle() const { return handle_; }
  const DeviceTarget& target() const { return target_; }
  uint32_t baud() const { return baud_; }

  // Closes the port and opens it again (after the device came back). On
  // failure the port stays closed and `error` says why.
  bool Reopen(std::string& error);
  void ClosePort();
  // Whether the port is open but the device failed or went away.
  bool Failed() const;
  // Waits until everything queued has been written to the device, at most
  // `timeoutMs`; returns whether it was.
  bool WaitUntilSent(uint32_t timeoutMs) const;

 private:
  Link(int32_t handle, DeviceTarget target, uint32_t baud)
      : handle_(handle), target_(std::move(target)), baud_(baud) {}
  int32_t handle_;
  DeviceTarget target_;
  uint32_t baud_;
};

// Writes the link's traffic to BASE.rx.ebl and BASE.tx.ebl (says so on
// standard error); false with `error` when the files cannot be made.
bool EnableTrafficLog(Link& link, const std::string& base, std::string& error);

// The receive and transmit loading of a link, in thousandths of a percent
// of the line's capacity (0 when it cannot be read).
uint32_t RxLoading(const Link& link);
uint32_t TxLoading(const Link& link);

}  // namespace vcomms
