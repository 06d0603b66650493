// Every text the tool gives for a failure that the library reports: what a
// result code means (the library's own text), and why a device could not be
// opened (the library's reason, with what the tool can add: who holds the
// device, which group to join).
#pragma once

#include <cstdint>
#include <string>

#include "corvane/vcomms.h"
#include "link/device.h"

namespace vcomms {

// "result code -1157 (no reply stored for this data type)" and the like.
std::string ResultText(ResultCode result);

// Why opening `target` at `baud` on the instance `handle` failed with
// `result`, as the text after "DEVICE: ": not found, held by another program
// (and which), permission denied (with the group to join or the udev rule to
// write), baud rate refused, and so on.
std::string OpenFailureCause(int32_t handle, const DeviceTarget& target, int32_t result,
                             uint32_t baud);

// The device could be opened, but another program has it open without
// taking the lock (a terminal program, cat): `holder` is "name, pid N".
std::string HeldWithoutLockCause(const std::string& holder);

}  // namespace vcomms
