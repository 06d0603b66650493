#include "output/statistics.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace vcomms {
namespace {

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
};

}  // namespace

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
    if (!f.text || s.*f.value == 0) continue;
    dropped += (dropped.empty() ? "" : ", ") + std::to_string(s.*f.value) + " " + f.text;
  }
  text += "\ndropped or failed: " + (dropped.empty() ? std::string("nothing") : dropped);
  return text;
}

}  // namespace vcomms
