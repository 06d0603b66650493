/*
 * Turns result codes into sentences for the user. ResultText only looks a code up, while
 * OpenFailureCause goes further: when the code says no more than that the port did not open, it
 * inspects the device itself and words the answer from the state it finds.
 */
#include "errors.h"

#include <filesystem>

#include "devtools/device_info.h"

namespace vcomms {

std::string ResultText(ResultCode result) {
  const char* meaning = nullptr;
  switch (result) {
    case RC_NO_RESPONSE:
      meaning = "no reply stored";
      break;
    case RC_RESPONSE_LENGTH_MISMATCH:
      meaning = "reply shorter or longer than its fields";
      break;
    case RC_FIELD_LENGTH_INVALID:
      meaning = "a length inside the reply is out of range";
      break;
    case RC_DATA_TYPE_NOT_FOUND:
      meaning = "unknown data type";
      break;
    case RC_BAD_HANDLE:
      meaning = "no such instance";
      break;
    case RC_COMMAND_NOT_STARTED:
      meaning = "command not built";
      break;
    case RC_COMMAND_TOO_LONG:
      meaning = "command too long";
      break;
    // Unlisted codes keep a null meaning, so the text is the bare number without brackets.
    default:
      break;
  }
  std::string text = "result code " + std::to_string(result);
  if (meaning) text += std::string(" (") + meaning + ")";
  return text;
}

std::string HeldWithoutLockCause(const std::string& holder) {
  return "held by another program (" + holder +
         ") that has it open without taking its lock: it would take part of the traffic; "
         "close it first";
}

std::string OpenFailureCause(const DeviceTarget& target, int32_t result, uint32_t baud) {
  switch (result) {
    case RC_SET_COMM_STATE_FAILED:
      return "baud rate " + std::to_string(baud) + " refused";
    case RC_GET_COMM_STATE_FAILED:
      return "not a serial device (its line settings cannot be read)";
    case RC_SET_TIMEOUTS_FAILED:
      return "the device refused the read time-outs";
    case RC_BAD_PORT_NUMBER:
      return "port numbers run from COM1 to COM250";
    // The only code that goes on to the inspection below; the other cases have their full answer
    // already.
    case RC_PORT_OPEN_FAILED:
      break;
    default:
      return "cannot be opened (result code " + std::to_string(result) + ")";
  }
  // Checked before the inspection, which needs a path to look at.
  if (target.path.empty()) {
    return "no device: COM numbers above 96 name a device only when mapped; give the device path";
  }
  // A fresh look taken after the failed open, so the state may have changed in between. That is
  // how kUsable can come up here, and it gets the advice to try again.
  const corvane::devtools::DeviceInfo info = corvane::devtools::InspectDevice(target.path);
  using corvane::devtools::DeviceState;
  switch (info.state) {
    case DeviceState::kNotFound:
      return "not found";
    case DeviceState::kPermissionDenied: {
      // Two different remedies: joining the owning group when that group may open the device,
      // otherwise a udev rule that gives the device another group.
      if (info.groupMayOpen) {
        const std::string& g = info.ownerGroup;
        return "permission denied; join the group '" + g +
               "' that owns the device (sudo usermod -aG " + g + " $USER, then log in again)";
      }
      // Joining the group would not help (it is root's, or it may not read
      // and write the device): the device needs a group of its own.
      const std::string name = std::filesystem::path(info.resolvedPath.empty() ? target.path
                                                                               : info.resolvedPath)
                                   .filename()
                                   .string();
      // KERNEL matches the kernel's own device name, so the name is taken from the resolved path
      // when there is one: a link /dev/gateway that leads to /dev/ttyUSB0 must give ttyUSB0 in the
      // rule.
      return "permission denied; no group a user could join may open it (owned by group '" +
             info.ownerGroup + "'): give it one with a udev rule, for example KERNEL==\"" + name +
             "\", GROUP=\"dialout\", MODE=\"0660\" in /etc/udev/rules.d/60-gateway.rules, then "
             "join that group";
    }
    case DeviceState::kHeld:
      return "held by another program" + (info.holder.empty() ? "" : " (" + info.holder + ")");
    case DeviceState::kOtherError:
      return "cannot be opened: " + info.error;
    case DeviceState::kUsable:
      break;
  }
  return "cannot be opened (it was free when looked at again; try once more)";
}

}  // namespace vcomms
