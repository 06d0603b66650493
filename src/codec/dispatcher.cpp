#include "codec/dispatcher.h"

#include "interface/comms_instance.h"
#include "platform/platform.h"

namespace corvane {

ResultCode DispatchBstMessage(CommsInstance& instance, const ByteBuffer& content,
                              MessageOrigin origin) {
  const uint32_t count = content.length();
  if (count < 3) return RC_OK;
  if (!BstChecksumHolds(content.data(), count)) return RC_BAD_CHECKSUM;

  ParsedBstMessage message;
  ParseBstMessage(content.data(), count, origin, platform::TickCount(), message);
  // A message that could not be interpreted reaches neither the tracker nor
  // a queue.
  if (!message.parsed) return RC_OK;

  const ReplyHook& hook = instance.replyHook;
  if (hook.offer != nullptr && hook.offer(hook.context, message)) return RC_OK;

  if (message.hasN2k) instance.n2kRxQueue.Push(ToN2kMessage(message));
  // A wrapped device message goes on only as the NMEA 2000 message it came in.
  if (message.origin != ORIGIN_N2K_PROPRIETARY) instance.bstRxQueue.Push(ToBstMessage(message));
  return RC_OK;
}

}  // namespace corvane
