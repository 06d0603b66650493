// The message dispatcher: every complete BST message received (from a serial
// frame, an armoured sentence, or unwrapped from the maker's proprietary NMEA
// 2000 message) is checked, interpreted into a ParsedBstMessage, offered to
// whoever takes replies and filed as records. Where those go is the sink's
// business: the library's sink files them into an instance's receive queues,
// the log reader of the command-line tool prints them.
#pragma once

#include <cstdint>

#include "codec/byte_buffer.h"
#include "codec/n2k_codec.h"
#include "corvane/vcomms.h"

namespace corvane {

// Where the dispatcher and the stream decoder deliver what they received.
class ReceiveSink {
 public:
  virtual ~ReceiveSink() = default;
  // Offered every parsed message first; true when it consumed it (a reply
  // the response tracker took), and it is then filed nowhere.
  virtual bool Offer(const ParsedBstMessage& message) = 0;
  // The NMEA 2000 message a parsed message is or wraps.
  virtual void FileN2k(const N2kMessage& message) = 0;
  // A parsed message as a BST record (not for a wrapped device message,
  // which goes on only as the NMEA 2000 message it came in).
  virtual void FileBst(const BstMessage& message) = 0;
  // A sentence that passed its checks and is not armoured.
  virtual void FileSentence(const N183Sentence& sentence) = 0;

  // Brackets what one read of the link files: a sink may hold back its
  // announcements between the two and make them once at the end.
  virtual void BeginBatch() {}
  virtual void EndOfBatch() {}
};

// What became of one dispatched message.
enum class Dispatched {
  kDelivered,    // offered, and consumed or filed
  kTooShort,     // fewer than 3 bytes: ignored
  kBadChecksum,  // its byte sum is not 0: dropped
  kMalformed,    // its checksum holds but it could not be interpreted: dropped
};

// Checks, interprets, offers and files one received frame content (id, L,
// data, checksum) that arrived at tick count `receivedAt` (the time stamp of
// its records).
Dispatched DispatchBstMessage(const ByteBuffer& content, MessageOrigin origin, uint32_t receivedAt,
                              ReceiveSink& sink);

}  // namespace corvane
