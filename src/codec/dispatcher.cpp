#include "codec/dispatcher.h"

namespace corvane {

Dispatched DispatchBstMessage(const ByteBuffer& content, MessageOrigin origin, uint32_t receivedAt,
                              ReceiveSink& sink) {
  const uint32_t count = content.length();
  if (count < 3) return Dispatched::kTooShort;
  if (!BstChecksumHolds(content.data(), count)) return Dispatched::kBadChecksum;

  ParsedBstMessage message;
  ParseBstMessage(content.data(), count, origin, receivedAt, message);
  // A message that could not be interpreted reaches neither the tracker nor
  // a queue.
  if (!message.parsed) return Dispatched::kMalformed;

  if (sink.Offer(message)) return Dispatched::kDelivered;

  if (message.hasN2k) sink.FileN2k(ToN2kMessage(message));
  // A wrapped device message goes on only as the NMEA 2000 message it came in.
  if (message.origin != ORIGIN_N2K_PROPRIETARY) sink.FileBst(ToBstMessage(message));
  return Dispatched::kDelivered;
}

}  // namespace corvane
