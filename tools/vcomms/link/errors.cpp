/*
 * Builds the text that explains a failed open, without the device label, which the caller puts in
 * front. OpenFailureCause first settles what the result code and the target already tell, then
 * asks the library instance for its reason. For permission, in-use and unclassified failures it
 * also inspects the device, to name a group, a holder or a system error.
 */
#include "link/errors.h"

#include <filesystem>

#include "toolsupport/device_info.h"

namespace vcomms {

std::string ResultText(ResultCode result) {
  return "result code " + std::to_string(result) + " (" + VCommsResultText(result) + ")";
}

std::string HeldWithoutLockCause(const std::string& holder) {
  return "held by another program (" + holder +
         ") that has it open without taking its lock: it would take part of the traffic; "
         "close it first";
}

namespace {

// What the tool adds to a permission refusal: the group to join, or the
// udev rule to write when no group a user could join may open the device.
std::string PermissionAdvice(const DeviceTarget& target,
                             const corvane::toolsupport::DeviceInfo& info) {
  if (info.groupMayOpen) {
    const std::string& g = info.ownerGroup;
    return "permission denied; join the group '" + g + "' that owns the device (sudo usermod -aG " +
           g + " $USER, then log in again)";
  }
  // A udev KERNEL key matches the kernel's device name, so the resolved path is preferred: a by-id
  // link that resolves to /dev/ttyUSB0 must give ttyUSB0 in the rule.
  const std::string name =
      std::filesystem::path(info.resolvedPath.empty() ? target.path : info.resolvedPath)
          .filename()
          .string();
  return "permission denied; no group a user could join may open it (owned by group '" +
         info.ownerGroup + "'): give it one with a udev rule, for example KERNEL==\"" + name +
         "\", GROUP=\"dialout\", MODE=\"0660\" in /etc/udev/rules.d/60-gateway.rules, then "
         "join that group";
}

}  // namespace

std::string OpenFailureCause(int32_t handle, const DeviceTarget& target, int32_t result,
                             uint32_t baud) {
  if (result == RC_BAD_PORT_NUMBER) return "port numbers run from COM1 to COM250";
  // Has to come before the switch, because the inspections below need a path to look at.
  if (target.path.empty()) {
    return "no device: COM numbers above 96 name a device only when mapped; give the device path";
  }
  int32_t reason = OPEN_FAILURE_OTHER;
  // A failed query counts as "other", which leads to the general inspection at the end instead of
  // a wrong specific cause.
  if (VCommsGetOpenFailure(handle, &reason) != RC_OK) reason = OPEN_FAILURE_OTHER;
  switch (reason) {
    case OPEN_FAILURE_NOT_FOUND:
      return "not found; vcomms ports lists the serial devices of this machine";
    case OPEN_FAILURE_NOT_SERIAL:
      return "not a serial device: its line settings cannot be read; vcomms ports lists the "
             "serial devices of this machine";
    case OPEN_FAILURE_BAUD_RATE:
      return "baud rate " + std::to_string(baud) + " refused";
    case OPEN_FAILURE_PERMISSION_DENIED:
      return PermissionAdvice(target, corvane::toolsupport::InspectDevice(target.path));
    case OPEN_FAILURE_IN_USE: {
      // The holder is looked up after the open has failed, so it may be unknown by now; the text
      // then leaves out the name.
      const std::string holder = corvane::toolsupport::InspectDevice(target.path).holder;
      return "held by another program" + (holder.empty() ? "" : " (" + holder + ")");
    }
    default:
      break;
  }
  // Anything else: what the system says, as far as the tool can find out.
  const corvane::toolsupport::DeviceInfo info = corvane::toolsupport::InspectDevice(target.path);
  // A system error says more than the library's code, so the result code is only the fallback.
  if (!info.error.empty()) return "cannot be opened: " + info.error;
  return "cannot be opened (" + ResultText(result) + ")";
}

}  // namespace vcomms
