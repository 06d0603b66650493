#include <cstring>

#include "codec/armour.h"
#include "codec/bst_frame.h"
#include "interface/comms_instance.h"

namespace corvane {

ResultCode SendArmouredCommand(CommsInstance& instance) {
  CommandBuffer& command = instance.commandBuffer;
  if (!command.started) return RC_COMMAND_NOT_STARTED;
  command.started = 0;

  // Payload: id, n, the n data bytes and the checksum. The command builder
  // never lets n exceed MAX_COMMAND_LENGTH; a longer command is not sent.
  const BstMessage& message = command.message;
  if (message.length > MAX_COMMAND_LENGTH) return RC_COMMAND_TOO_LONG;
  const uint32_t n = message.length;
  uint8_t payload[MAX_COMMAND_LENGTH + 3];
  payload[0] = static_cast<uint8_t>(message.id);
  payload[1] = static_cast<uint8_t>(n);
  std::memcpy(payload + 2, message.data, n);
  payload[n + 2] = BstChecksum(payload, n + 2);

  N183Sentence sentence{};
  std::memcpy(sentence.text, ARMOURED_TAG, ARMOURED_TAG_LENGTH);
  uint32_t characters = 0;
  ArmourSixBit(payload, n + 3, sentence.text + ARMOURED_TAG_LENGTH, ARMOURED_MAX_CHARACTERS,
               characters);
  sentence.length = ARMOURED_TAG_LENGTH + characters;
  instance.n183TxQueue.Push(sentence);
  return RC_OK;
}

}  // namespace corvane
