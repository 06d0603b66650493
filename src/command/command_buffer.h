// The device command being built by a VCommsCommand_ export.
#pragma once

#include <cstdint>

#include "corvane/vcomms.h"

namespace corvane {

// Only this many payload bytes of a command are used.
constexpr uint32_t MAX_COMMAND_LENGTH = 135;

struct CommandBuffer {
  // Set by StartCommand; cleared when the command is sent or abandoned.
  uint8_t started = 0;
  // timestamp 0, id the BST id to send, length and data the payload.
  BstMessage message{};
};

}  // namespace corvane
