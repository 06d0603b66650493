// The NMEA 2000 decoder on any data: the first two bytes pick a PGN of the
// table, the rest is its data, of any length. Beside the sanitizers it
// checks that every field's bytes lie within the data, that the iterator and
// cvn2k_decode agree, that the written forms keep the buffer rules at any
// buffer size, and it feeds the same bytes to the fast-packet reassembler and
// the candump reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "corvane/n2k.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckForm(int whole, const char* buffer, std::size_t size) {
  Require(whole >= 0);
  if (size == 0) return;
  const std::size_t kept = static_cast<std::size_t>(whole) < size - 1 ? whole : size - 1;
  Require(std::strlen(buffer) == kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = cvn2k_pgn_count();
  const cvn2k_pgn_info* info = cvn2k_pgn_at((input[0] | input[1] << 8) % count);
  const std::size_t length = size - 2;
  // The data in a block of exactly its size, so that a read past it is seen.
  auto data = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  std::memcpy(data.get(), input + 2, length);

  std::vector<cvn2k_field> fields(2048);
  const int n = cvn2k_decode(info->pgn, data.get(), length, fields.data(), fields.size());
  Require(n >= 0 && static_cast<std::size_t>(n) <= fields.size());
  cvn2k_iter it;
  Require(cvn2k_iter_init(&it, info->pgn, data.get(), length) == CVN2K_OK);
  cvn2k_field f;
  int walked = 0;
  while (cvn2k_iter_next(&it, &f) == 1) {
    Require(walked < n && f.info == fields[walked].info && f.raw == fields[walked].raw);
    ++walked;
  }
  Require(walked == n);
  for (int i = 0; i < n; ++i) {
    const cvn2k_field& field = fields[i];
    if (field.bytes != nullptr) {
      Require(field.bytes >= data.get() && field.bytes + field.size <= data.get() + length);
    }
    char text[64];
    CheckForm(cvn2k_field_text(&field, text, sizeof text), text, sizeof text);
  }

  static char buffer[65536];
  const int whole = cvn2k_json(info->pgn, data.get(), length, buffer, sizeof buffer, 0);
  CheckForm(whole, buffer, sizeof buffer);
  const std::size_t small = input[0] % 97;
  CheckForm(cvn2k_json(info->pgn, data.get(), length, buffer, small, 0), buffer, small);
  Require(cvn2k_json(info->pgn, data.get(), length, nullptr, 0, 0) == whole);
  CheckForm(cvn2k_text(info->pgn, data.get(), length, buffer, sizeof buffer), buffer,
            sizeof buffer);
  CheckForm(cvn2k_text(info->pgn, data.get(), length, buffer, small), buffer, small);

  // The same bytes as a run of CAN frames of this PGN from one of two
  // senders, and as a candump line.
  cvn2k_reassembler r;
  cvn2k_reassembler_init(&r);
  for (std::size_t pos = 0; pos < length; pos += 8) {
    const std::size_t frame = length - pos < 8 ? length - pos : 8;
    const uint8_t* out = nullptr;
    std::size_t out_length = 0;
    const int result =
        cvn2k_reassemble(&r, info->pgn, data[pos] & 1, data.get() + pos, frame, &out, &out_length);
    Require(result == 0 || result == 1 || result == CVN2K_ERR_SEQUENCE);
    if (result == 1) Require(out != nullptr && out_length <= CVN2K_FAST_PACKET_MAX);
  }
  cvn2k_can_frame can;
  const int parsed = cvn2k_candump_parse(reinterpret_cast<const char*>(data.get()), length, &can);
  Require(parsed == CVN2K_OK || parsed == CVN2K_ERR_SYNTAX);
  if (parsed == CVN2K_OK) Require(can.length <= 8 && can.can_id <= 0x1FFFFFFF);
  return 0;
}
