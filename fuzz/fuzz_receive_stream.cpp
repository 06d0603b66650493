// Arbitrary received bytes through the chained deserialisers, the dispatcher
// and the sentence path of a fresh link.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane::fuzz::FuzzInstance fuzz;
  for (size_t i = 0; i < size; ++i) fuzz.Feed(data[i]);
  fuzz.DrainAndCheck();
  return 0;
}
