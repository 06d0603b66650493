// What `vcomms serve` converts: its --convert, --convert-rate,
// --convert-max-age and --source options.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "corvane/n2k.h"

namespace vcomms::serve {

struct ConvertOptions {
  bool on = true;
  uint32_t sentences = CVN2K_SENTENCES_ALL;
  double rate = 0;    // at most this many of each sentence per second; 0: one per message
  double maxAge = 3;  // seconds a value stays fresh
  std::vector<std::pair<uint32_t, int>> sources;  // PGN, the address to take it from
  bool json = false;                              // JSON clients get the converted sentences too
};

}  // namespace vcomms::serve
