// Arbitrary armoured sentences: "!PQVZB" followed by the input, given its
// NMEA 0183 checksum field and line end so that it passes the sentence
// checks, received by a fresh link.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/armour.h"
#include "fuzz_checks.h"
#include "transport/transmit_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  char text[N183_MAX_SENTENCE];
  std::memcpy(text, ARMOURED_TAG, ARMOURED_ADDRESS_LENGTH);
  // Room for the checksum field, which the encoder adds.
  const size_t room = N183_MAX_SENTENCE - 3 - ARMOURED_ADDRESS_LENGTH;
  const size_t n = size < room ? size : room;
  std::memcpy(text + ARMOURED_ADDRESS_LENGTH, data, n);

  auto wire = std::make_unique<TransmitBuffer>();
  EncodeN183Sentence(text, *wire, static_cast<uint32_t>(ARMOURED_ADDRESS_LENGTH + n));

  fuzz::FuzzInstance fuzz;
  for (uint32_t i = 0; i < wire->count; ++i) fuzz.Feed(wire->data[i]);
  fuzz.DrainAndCheck();
  return 0;
}
