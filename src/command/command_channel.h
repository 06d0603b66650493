// The command channel of one instance: the command buffer in which a
// VCommsCommand_ export builds a device command, the lock that serialises
// them, the two sending settings (route and NMEA 2000 address), and the three
// routes by which a built command is sent: the BST transmit queue, an
// armoured NMEA 0183 sentence, or the maker's NMEA 2000 message.
#pragma once

#include <cstdint>
#include <mutex>

#include "codec/counter.h"
#include "command/response_tracker.h"
#include "corvane/vcomms.h"
#include "platform/platform.h"
#include "queue/link_queues.h"

namespace corvane {

// Only this many payload bytes of a command are used.
constexpr uint32_t MAX_COMMAND_LENGTH = 135;

// The device command being built.
struct CommandBuffer {
  // Set by Start; cleared when the command is sent or abandoned.
  uint8_t started = 0;
  // timestamp 0, id the BST id to send, length and data the payload.
  BstMessage message{};
};

// Appends to a started command. RC_COMMAND_NOT_STARTED when it was not
// started; RC_COMMAND_TOO_LONG, abandoning the command, when its payload
// already holds MAX_COMMAND_LENGTH bytes.
ResultCode AppendByte(CommandBuffer& buffer, uint8_t b);
// The four bytes of `v`, least significant first.
ResultCode AppendU32(CommandBuffer& buffer, uint32_t v);
// `count` bytes from `bytes`; nothing (RC_OK) when `bytes` is null or `count`
// is not positive. At the first failure the command is abandoned.
ResultCode AppendBytes(CommandBuffer& buffer, int32_t count, const uint8_t* bytes);

class CommandChannel {
 public:
  // Commands go onto `queues`; each started command marks its data type
  // pending in `tracker`.
  CommandChannel(TransmitQueues queues, ResponseTracker& tracker)
      : queues_(queues), tracker_(tracker) {}
  CommandChannel(const CommandChannel&) = delete;
  CommandChannel& operator=(const CommandChannel&) = delete;

  // Builds and sends the command of `dataTypeId` under the channel's lock:
  // starts it, lets `append(CommandBuffer&)` add the parameters and sends it
  // by the current route. A failure of `append` (a ResultCode) is returned
  // at once and nothing is sent; an `append` that ignores its appends'
  // results returns RC_OK, and an abandoned command then fails in Send.
  template <class Append>
  ResultCode Issue(uint32_t dataTypeId, Append&& append) {
    std::lock_guard<platform::CriticalSection> hold(lock_);
    ResultCode result = Start(dataTypeId);
    if (result == RC_OK) result = append(buffer_);
    if (result == RC_OK) result = Send();
    return result;
  }

  // Sends the reboot command (BST id 0x11: the address, then the two guard
  // bytes) by the current route. No tracker entry is marked pending.
  ResultCode IssueReboot();

  // The settings. SetStream: RC_BAD_STREAM for a route other than
  // STREAM_BST, STREAM_ARMOURED_N183 and STREAM_N2K. SetN2kAddress:
  // RC_BAD_N2K_ADDRESS unless the low byte of `address` is 0..251 or 254.
  int32_t Stream();
  ResultCode SetStream(int32_t stream);
  uint8_t N2kAddress();
  ResultCode SetN2kAddress(uint32_t address);

  // The building blocks of Issue; the caller holds Lock().
  //
  // Starts the command of `dataTypeId`: puts the row's command BST id and
  // code byte into the buffer. Whatever the buffer held before is
  // discarded. Its tracker entry is marked pending only when a route takes
  // the command, so that a command abandoned or refused is never timed.
  // RC_DATA_TYPE_NOT_FOUND changes nothing.
  ResultCode Start(uint32_t dataTypeId);
  // Hands the started command on by the current route and ends it.
  // RC_COMMAND_NOT_STARTED when there is no started command.
  ResultCode Send();
  // The three routes. Each ends the command; RC_COMMAND_NOT_STARTED when
  // none was started. The armoured route refuses (RC_COMMAND_TOO_LONG) a
  // payload over MAX_COMMAND_LENGTH; the others send at most that much.
  ResultCode SendAsBst();
  ResultCode SendArmoured();
  ResultCode SendAsN2k();

  CommandBuffer& Buffer() { return buffer_; }
  // Commands handed to a transmit queue since the channel was built. Any
  // thread.
  uint64_t CommandsSent() const { return sent_.Get(); }
  platform::CriticalSection& Lock() { return lock_; }

 private:
  // Ends the started command; false when none was started.
  bool Take();
  // Queues the command's record, marked as a command, after marking the
  // command's reply awaited.
  template <class Record>
  void Hand(MessageQueue<Record>& queue, Record record);

  TransmitQueues queues_;
  ResponseTracker& tracker_;
  // Serialises the command exports of one instance (the buffer and the two
  // settings), so that commands may come from several threads, a decode
  // callback's included.
  platform::CriticalSection lock_;
  CommandBuffer buffer_;
  int32_t stream_ = STREAM_BST;  // route of commands
  uint8_t n2kAddress_ = 254;     // NMEA 2000 address commands are sent to
  Counter sent_;                 // written under lock_
  // The data type of the started command, whose reply its route awaits
  // (none for the reboot command).
  uint32_t awaited_ = 0;
  bool awaitsReply_ = false;
};

}  // namespace corvane
