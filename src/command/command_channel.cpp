#include "command/command_channel.h"

#include "codec/armour.h"
#include "codec/n2k_codec.h"
#include "codec/protocol.h"
#include "command/data_type_table.h"

namespace corvane {

namespace {

// The two fixed bytes the gateway expects after the address in a reboot
// command before it reboots. Their true value belongs to the gateway's
// firmware and is not known to us; these are placeholders, to be replaced by
// the firmware's value when it is supplied.
constexpr uint8_t REBOOT_GUARD[2] = {0x5A, 0xA5};

}  // namespace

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

ResultCode CommandChannel::Start(uint32_t dataTypeId) {
  DataTypeDescriptor row;
  if (FindDataType(dataTypeId, row) != RC_OK) return RC_DATA_TYPE_NOT_FOUND;
  // The reply is awaited only once a route has taken the command (Hand):
  // a command abandoned before, or refused by its route, is never timed.
  awaited_ = dataTypeId;
  awaitsReply_ = true;
  buffer_.message = BstMessage{};
  buffer_.message.id = row.command.bstId;
  if (row.commandCode != NO_CODE) {
    buffer_.message.data[0] = static_cast<uint8_t>(row.commandCode);
    buffer_.message.length = 1;
  }
  buffer_.started = 1;
  return RC_OK;
}

ResultCode CommandChannel::IssueReboot() {
  std::lock_guard<platform::CriticalSection> hold(lock_);
  // Built directly: the reboot message has no code byte and no tracker entry
  // is marked pending.
  buffer_.message = BstMessage{};
  buffer_.message.id = BST_REBOOT;
  buffer_.message.data[0] = n2kAddress_;
  buffer_.message.data[1] = REBOOT_GUARD[0];
  buffer_.message.data[2] = REBOOT_GUARD[1];
  buffer_.message.length = 3;
  buffer_.started = 1;
  awaitsReply_ = false;
  return Send();
}

bool CommandChannel::Take() {
  if (!buffer_.started) return false;
  buffer_.started = 0;
  return true;
}

template <class Record>
void CommandChannel::Hand(MessageQueue<Record>& queue, Record record) {
  // Marked pending before it is queued, so that a reply that comes at once
  // finds its wait begun.
  if (awaitsReply_) tracker_.MarkPending(awaited_);
  awaitsReply_ = false;
  record.timestamp = kCommandMark;
  queue.Push(record);  // a full queue drops its oldest; not reported
  sent_.Add();
}

ResultCode CommandChannel::SendAsBst() {
  if (!Take()) return RC_COMMAND_NOT_STARTED;
  Hand(queues_.bst, buffer_.message);
  return RC_OK;
}

ResultCode CommandChannel::SendArmoured() {
  if (!Take()) return RC_COMMAND_NOT_STARTED;
  N183Sentence sentence;
  const ResultCode result = ArmourCommand(buffer_.message, MAX_COMMAND_LENGTH, sentence);
  if (result != RC_OK) return result;
  Hand(queues_.n183, sentence);
  return RC_OK;
}

ResultCode CommandChannel::SendAsN2k() {
  if (!Take()) return RC_COMMAND_NOT_STARTED;
  Hand(queues_.n2k, WrapCommandInN2k(buffer_.message, MAX_COMMAND_LENGTH, n2kAddress_));
  return RC_OK;
}

ResultCode CommandChannel::Send() {
  switch (stream_) {
    case STREAM_ARMOURED_N183:
      return SendArmoured();
    case STREAM_N2K:
      return SendAsN2k();
    default:
      return SendAsBst();
  }
}

int32_t CommandChannel::Stream() {
  std::lock_guard<platform::CriticalSection> hold(lock_);
  return stream_;
}

ResultCode CommandChannel::SetStream(int32_t stream) {
  if (stream < STREAM_BST || stream > STREAM_N2K) return RC_BAD_STREAM;
  std::lock_guard<platform::CriticalSection> hold(lock_);
  stream_ = stream;
  return RC_OK;
}

uint8_t CommandChannel::N2kAddress() {
  std::lock_guard<platform::CriticalSection> hold(lock_);
  return n2kAddress_;
}

ResultCode CommandChannel::SetN2kAddress(uint32_t address) {
  const uint8_t a = static_cast<uint8_t>(address);
  if (a == 252 || a == 253 || a == 255) return RC_BAD_N2K_ADDRESS;
  std::lock_guard<platform::CriticalSection> hold(lock_);
  n2kAddress_ = a;
  return RC_OK;
}

}  // namespace corvane
