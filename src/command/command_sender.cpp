/*
 * Builds one device command at a time in the instance's CommandBuffer and passes the finished
 * message to a transmit route. StartCommand has to come first: it resets the message and sets
 * `started`, the flag AppendByte tests before it writes. The other appends go through AppendByte,
 * so the length limit is kept in one place. SendCommandAsN2k and the default route clear `started`
 * before they queue, so sending again needs a new StartCommand.
 */
#include "command/command_sender.h"

#include <cstring>

#include "codec/armour.h"
#include "codec/dispatcher.h"
#include "command/data_type_table.h"
#include "interface/comms_instance.h"

namespace corvane {

namespace {
constexpr uint32_t kProprietaryAddressedPgn = 126720;
constexpr uint8_t kCommandPriority = 7;
}  // namespace

ResultCode StartCommand(CommsInstance& instance, uint32_t dataTypeId) {
  DataTypeDescriptor row;
  if (FindDataType(dataTypeId, row) != RC_OK) return RC_DATA_TYPE_NOT_FOUND;
  // The entry is pending from here on, before anything is sent; abandoning the command later does
  // not undo this here.
  instance.responseTracker.MarkPending(dataTypeId);
  CommandBuffer& buffer = instance.commandBuffer;
  buffer.message = BstMessage{};
  buffer.message.id = row.command.bstId;
  // A row without a code, such as ddReBoot, leaves the payload empty; ddHardwareInfo starts it
  // with 0x10 and length 1.
  if (row.commandCode != NO_CODE) {
    buffer.message.data[0] = static_cast<uint8_t>(row.commandCode);
    buffer.message.length = 1;
  }
  buffer.started = 1;
  return RC_OK;
}

ResultCode AppendByte(CommandBuffer& buffer, uint8_t b) {
  if (!buffer.started) return RC_COMMAND_NOT_STARTED;
  if (buffer.message.length >= MAX_COMMAND_LENGTH) {
    buffer.started = 0;
    return RC_COMMAND_TOO_LONG;
  }
  buffer.message.data[buffer.message.length++] = b;
  return RC_OK;
}

ResultCode AppendU32(CommandBuffer& buffer, uint32_t v) {
  ResultCode result = RC_OK;
  // 0x0001F801 is appended as 01 F8 01 00. The loop stops at the first byte refused.
  for (int shift = 0; shift < 32 && result == RC_OK; shift += 8) {
    result = AppendByte(buffer, static_cast<uint8_t>(v >> shift));
  }
  return result;
}

ResultCode AppendBytes(CommandBuffer& buffer, int32_t count, const uint8_t* bytes) {
  if (!bytes || count <= 0) return RC_OK;
  for (int32_t i = 0; i < count; ++i) {
    const ResultCode result = AppendByte(buffer, bytes[i]);
    if (result != RC_OK) {
      buffer.started = 0;
      return result;
    }
  }
  return RC_OK;
}

ResultCode SendCommandAsN2k(CommsInstance& instance) {
  CommandBuffer& buffer = instance.commandBuffer;
  if (!buffer.started) return RC_COMMAND_NOT_STARTED;
  buffer.started = 0;
  const BstMessage& command = buffer.message;
  const uint32_t length = command.length < MAX_COMMAND_LENGTH ? command.length : MAX_COMMAND_LENGTH;

  N2kMessage out{};
  out.pgn = kProprietaryAddressedPgn;
  out.priority = kCommandPriority;
  out.source = 0;
  out.destination = instance.n2kAddress;
  // Four bytes precede the payload: two maker bytes, the BST id and the payload length. A one-byte
  // command therefore gives length 5.
  out.length = length + 4;
  out.data[0] = MAKER_N2K_HEADER[0];
  out.data[1] = MAKER_N2K_HEADER[1];
  out.data[2] = static_cast<uint8_t>(command.id);
  out.data[3] = static_cast<uint8_t>(length);
  std::memcpy(out.data + 4, command.data, length);
  instance.n2kTxQueue.Push(out);  // a full queue drops its oldest; not reported
  return RC_OK;
}

ResultCode SendCommand(CommsInstance& instance) {
  switch (instance.stream) {
    case STREAM_ARMOURED_N183:
      return SendArmouredCommand(instance);
    case STREAM_N2K:
      return SendCommandAsN2k(instance);
    default: {
      CommandBuffer& buffer = instance.commandBuffer;
      if (!buffer.started) return RC_COMMAND_NOT_STARTED;
      buffer.started = 0;
      instance.bstTxQueue.Push(buffer.message);  // a full queue drops its oldest
      return RC_OK;
    }
  }
}

}  // namespace corvane
