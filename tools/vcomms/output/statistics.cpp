/*
 * Reads a link's counters and turns them into JSON or text. One table, kFields, ties each listed
 * counter's JSON name to its member and, for losses and failures, to a phrase; StatisticsValue and
 * the second line of StatisticsText both walk it, so they share its order. Rates need two readings
 * taken some time apart, which RatesBetween turns into per-second figures for RatesValue and
 * RatesText.
 */
#include "output/statistics.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace vcomms {
namespace {

// `value` points to a member of LinkStatistics, not into one reading, so the same row reads that
// counter from whichever structure it is applied to.
struct Field {
  const char* name;
  uint64_t LinkStatistics::*value;
  const char* text;  // how a drop or failure reads; null for the totals
};

// In the record's order.
const Field kFields[] = {
    {"bytesReceived", &LinkStatistics::bytesReceived, nullptr},
    {"bytesSent", &LinkStatistics::bytesSent, nullptr},
    {"bstFrames", &LinkStatistics::bstFrames, nullptr},
    {"bstBadChecksum", &LinkStatistics::bstBadChecksum, "BST frames with a bad checksum"},
    {"bstTooLong", &LinkStatistics::bstTooLong, "over-long BST frames"},
    {"bstMalformed", &LinkStatistics::bstMalformed, "malformed BST messages"},
    {"n183Sentences", &LinkStatistics::n183Sentences, nullptr},
    {"n183BadChecksum", &LinkStatistics::n183BadChecksum, "sentences with a bad checksum"},
    {"n183BadCharacter", &LinkStatistics::n183BadCharacter, "sentences with a bad character"},
    {"n183TooLong", &LinkStatistics::n183TooLong, "over-long sentences"},
    {"armouredSentences", &LinkStatistics::armouredSentences, nullptr},
    {"n2kRxOverwritten", &LinkStatistics::n2kRxOverwritten,
     "NMEA 2000 messages lost to a full receive queue"},
    {"n2kTxOverwritten", &LinkStatistics::n2kTxOverwritten,
     "NMEA 2000 messages lost to a full transmit queue"},
    {"bstRxOverwritten", &LinkStatistics::bstRxOverwritten,
     "BST messages lost to a full receive queue"},
    {"bstTxOverwritten", &LinkStatistics::bstTxOverwritten,
     "BST messages lost to a full transmit queue"},
    {"n183RxOverwritten", &LinkStatistics::n183RxOverwritten,
     "sentences lost to a full receive queue"},
    {"n183TxOverwritten", &LinkStatistics::n183TxOverwritten,
     "sentences lost to a full transmit queue"},
    {"writes", &LinkStatistics::writes, nullptr},
    {"writesFailed", &LinkStatistics::writesFailed, "failed writes"},
    {"commandsSent", &LinkStatistics::commandsSent, nullptr},
    {"repliesCompleted", &LinkStatistics::repliesCompleted, nullptr},
    {"repliesTimedOut", &LinkStatistics::repliesTimedOut, "replies timed out"},
    {"linkFailures", &LinkStatistics::linkFailures, "link failures"},
    {"bstTooShort", &LinkStatistics::bstTooShort, "BST frames too short to hold a message"},
    {"commandsUnsent", &LinkStatistics::commandsUnsent, "commands that never reached the port"},
    {"logBytesLost", &LinkStatistics::logBytesLost, "traffic-log bytes not written"},
    {"replyPartsSwallowed", &LinkStatistics::replyPartsSwallowed,
     "reply parts from another path or sender"},
};

}  // namespace

// Clears the structure and fills in its size before the call, so `stats` loses its former contents
// even when the result is false.
bool ReadStatistics(int32_t handle, LinkStatistics& stats) {
  std::memset(&stats, 0, sizeof stats);
  stats.size = sizeof stats;
  return VCommsGetStatistics(handle, &stats) == RC_OK;
}

Value StatisticsValue(const LinkStatistics& stats) {
  Value v = Value::object();
  for (const Field& f : kFields) v[f.name] = stats.*f.value;
  return v;
}

std::string StatisticsText(const LinkStatistics& s) {
  std::string text = "link: " + std::to_string(s.bytesReceived) + " bytes received (" +
                     std::to_string(s.bstFrames) + " BST frames, " +
                     std::to_string(s.n183Sentences) + " NMEA 0183 sentences), " +
                     std::to_string(s.bytesSent) + " sent in " + std::to_string(s.writes) +
                     " writes; " + std::to_string(s.commandsSent) + " commands, " +
                     std::to_string(s.repliesCompleted) + " replies";
  std::string dropped;
  for (const Field& f : kFields) {
    // Totals have no phrase and zero counts say nothing, so both are passed over; bstTooLong 2 and
    // writesFailed 1 give "2 over-long BST frames, 1 failed writes".
    if (!f.text || s.*f.value == 0) continue;
    dropped += (dropped.empty() ? "" : ", ") + std::to_string(s.*f.value) + " " + f.text;
  }
  text += "\ndropped or failed: " + (dropped.empty() ? std::string("nothing") : dropped);
  return text;
}

std::string LoadingText(uint32_t thousandths) {
  char buffer[32];
  // The remainder is padded to three digits: 9070 gives 9 and 70, shown as "9.070 %", not "9.70
  // %".
  std::snprintf(buffer, sizeof buffer, "%u.%03u %%", thousandths / 1000, thousandths % 1000);
  return buffer;
}

void AddLoading(Value& object, uint32_t rx, uint32_t tx) {
  object["rxLoading"] = rx;
  object["txLoading"] = tx;
  // Dividing by 1000.0 keeps the fraction: 9070 becomes 9.07, where whole-number division would
  // give 9.
  object["rxLoadingPercent"] = rx / 1000.0;
  object["txLoadingPercent"] = tx / 1000.0;
}

Rates RatesBetween(const LinkStatistics& before, const LinkStatistics& after, double seconds) {
  Rates r;
  // No time between the readings, or a negative one, leaves the rates at zero instead of dividing
  // by it.
  if (seconds <= 0) return r;
  // A counter that went back (the statistics were reset) counts from zero.
  auto rate = [&](uint64_t LinkStatistics::*field) {
    // These are unsigned, so a plain a - b would wrap to a huge number after a reset. Over 2 s,
    // 1000 to 3000 gives 1000 per second, and 1000 to 400 gives 200.
    const uint64_t b = before.*field, a = after.*field;
    return static_cast<double>(a >= b ? a - b : a) / seconds;
  };
  r.bytesReceived = rate(&LinkStatistics::bytesReceived);
  r.bytesSent = rate(&LinkStatistics::bytesSent);
  r.bstFrames = rate(&LinkStatistics::bstFrames);
  r.n183Sentences = rate(&LinkStatistics::n183Sentences);
  return r;
}

Value RatesValue(const Rates& r) {
  return Value{{"bytesReceived", r.bytesReceived},
               {"bytesSent", r.bytesSent},
               {"bstFrames", r.bstFrames},
               {"n183Sentences", r.n183Sentences}};
}

std::string RatesText(const Rates& r, uint32_t rx, uint32_t tx) {
  char text[256];
  // The strings from LoadingText last until the end of this statement, so their c_str() pointers
  // hold for the call. Rates are rounded to whole numbers here, so 0.4 per second reads as 0.
  std::snprintf(text, sizeof text,
                "rates: %.0f bytes/s in (%s of the line), %.0f bytes/s out (%s); %.0f BST "
                "frames/s, %.0f NMEA 0183 sentences/s",
                r.bytesReceived, LoadingText(rx).c_str(), r.bytesSent, LoadingText(tx).c_str(),
                r.bstFrames, r.n183Sentences);
  return text;
}

}  // namespace vcomms
