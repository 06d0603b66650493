// Building a device command in the instance's CommandBuffer and handing it to
// the route chosen by the instance's `stream` setting: the BST transmit queue,
// an armoured NMEA 0183 sentence, or an NMEA 2000 proprietary message.
#pragma once

#include <cstdint>

#include "command/command_buffer.h"
#include "corvane/vcomms.h"

namespace corvane {

struct CommsInstance;

// Starts the command of `dataTypeId`: marks its tracker entry pending and
// puts the row's command BST id and code byte into the buffer. Whatever the
// buffer held before is discarded. RC_DATA_TYPE_NOT_FOUND changes nothing.
ResultCode StartCommand(CommsInstance& instance, uint32_t dataTypeId);

// Appends to a started command. RC_COMMAND_NOT_STARTED when it was not
// started; RC_COMMAND_TOO_LONG, abandoning the command, when its payload
// already holds MAX_COMMAND_LENGTH bytes.
ResultCode AppendByte(CommandBuffer& buffer, uint8_t b);
// The four bytes of `v`, least significant first.
ResultCode AppendU32(CommandBuffer& buffer, uint32_t v);
// `count` bytes from `bytes`; nothing (RC_OK) when `bytes` is null or `count`
// is not positive. At the first failure the command is abandoned.
ResultCode AppendBytes(CommandBuffer& buffer, int32_t count, const uint8_t* bytes);

// Hands the started command on by the instance's route and ends it.
// RC_COMMAND_NOT_STARTED when there is no started command.
ResultCode SendCommand(CommsInstance& instance);
// Route 2: the command wrapped in a PGN 126720 message to `n2kAddress`.
ResultCode SendCommandAsN2k(CommsInstance& instance);

}  // namespace corvane
