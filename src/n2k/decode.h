// The walk over a message's fields that the iterator, cvn2k_decode and the
// written forms share.
#ifndef CORVANE_N2K_DECODE_H
#define CORVANE_N2K_DECODE_H

#include <cstddef>
#include <cstdint>

#include "corvane/n2k.h"

namespace corvane::n2k {

struct Walk {
  const cvn2k_pgn_info* pgn = nullptr;
  const uint8_t* data = nullptr;
  std::size_t length = 0;    // bytes of data
  std::size_t bit = 0;       // where the next field starts
  uint16_t index = 0;        // the next field of the layout
  uint16_t repetition = 0;   // the repetition under way, from 1; 0 before the group
  uint32_t repetitions = 0;  // how many the count field announced
  bool truncated = false;    // a field, or an announced repetition, lies past the data
  bool done = false;
};

// Starts a walk; false for a PGN the table does not know.
bool Start(Walk& walk, uint32_t pgn, const uint8_t* data, std::size_t length);
// The next field, or false at the end.
bool Next(Walk& walk, cvn2k_field& field);

}  // namespace corvane::n2k

#endif  // CORVANE_N2K_DECODE_H
