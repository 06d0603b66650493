// NMEA 2000 messages as NMEA 0183 sentences, through libcorvane-n2k's
// converter: what `vcomms serve` sends its NMEA clients and what
// `vcomms monitor --to-0183` prints.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/n2k.h"
#include "corvane/vcomms.h"

namespace vcomms {

// The sentences one message makes at `unixMicros`, each without its CR LF,
// as the link library hands over received sentences.
std::vector<N183Sentence> ConvertedSentences(cvn2k_converter& converter, const N2kMessage& message,
                                             int64_t unixMicros);

}  // namespace vcomms
