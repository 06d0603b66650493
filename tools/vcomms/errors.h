// Every text the tool gives for a failure that the library reports as a
// result code: what a result code means, and why a device could not be
// opened. Kept in one place, so that the texts can come from the library
// once it offers them.
#pragma once

#include <cstdint>
#include <string>

#include "corvane/vcomms.h"
#include "device.h"

namespace vcomms {

// "result code -1157 (no reply stored)" and the like.
std::string ResultText(ResultCode result);

// Why opening `target` at `baud` failed with `result`, as the text after
// "DEVICE: ": not found, held by another program (and which), permission
// denied (with the group to join or the udev rule to write), baud rate
// refused, and so on.
std::string OpenFailureCause(const DeviceTarget& target, int32_t result, uint32_t baud);

// The device could be opened, but another program has it open without
// taking the lock (a terminal program, cat): `holder` is "name, pid N".
std::string HeldWithoutLockCause(const std::string& holder);

}  // namespace vcomms
