/*
 * Packs bytes into six-bit text characters and back, and lays out a BST command as an armoured
 * sentence. ArmourCommand builds the payload with its checksum and hands it to ArmourSixBit. For
 * received text, FindArmouredPayload gives the offset at which DearmourSixBit can start.
 */
#include "codec/armour.h"

#include <cstring>

#include "codec/bst_frame.h"

namespace corvane {

ResultCode ArmourSixBit(const uint8_t* bytes, uint32_t count, char* out, uint32_t capacity,
                        uint32_t& written) {
  written = 0;
  // A byte just past the end, read by the step that finishes the last
  // group, counts as 0.
  auto at = [&](uint32_t i) -> uint32_t { return i < count ? bytes[i] : 0u; };
  uint32_t i = 0;
  // Which of the four characters made from three bytes comes next. `i` stays on a byte until its
  // last bits are used: one byte 0xFF gives 63, then 48, its last two bits padded with zeros.
  uint32_t state = 0;
  while (i < count) {
    uint32_t v = 0;
    switch (state) {
      case 0:
        v = at(i) >> 2;
        break;
      case 1:
        v = ((at(i) & 0x03) << 4) | (at(i + 1) >> 4);
        ++i;
        break;
      case 2:
        v = ((at(i) & 0x0F) << 2) | (at(i + 1) >> 6);
        ++i;
        break;
      default:
        v = at(i) & 0x3F;
        ++i;
        break;
    }
    state = (state + 1) & 3;
    if (written >= capacity) return RC_BUFFER_TOO_SMALL;
    out[written++] = ArmourCharacter(static_cast<uint8_t>(v));
  }
  return RC_OK;
}

ResultCode DearmourSixBit(const char* characters, uint32_t maxCharacters, ByteBuffer& buffer) {
  buffer.Reset();
  uint32_t bits = 0;  // accumulated bits not yet forming a byte (fewer than 8)
  uint32_t pending = 0;
  for (uint32_t k = 0; k < maxCharacters; ++k) {
    const uint8_t c = static_cast<uint8_t>(characters[k]);
    if (c == ',' || c == '*') return RC_OK;
    // At most 6 bits are left over, so 12 are in use after adding a character; the mask only keeps
    // old bits from piling up.
    pending = ((pending << 6) | ArmourValue(c)) & 0x3FFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      if (buffer.Append(static_cast<uint8_t>(pending >> bits)) != RC_OK) return RC_BUFFER_TOO_SMALL;
    }
  }
  return RC_BUFFER_TOO_SMALL;
}

int32_t FindArmouredPayload(const char* text, uint32_t length) {
  uint32_t commas = 0;
  for (uint32_t k = 0; k < length; ++k) {
    if (text[k] == '*') return -1;
    // For the usual tag the third comma is at index 10, so the result is 11.
    if (text[k] == ',' && ++commas == 3) return static_cast<int32_t>(k + 1);
  }
  return -1;
}

ResultCode ArmourCommand(const BstMessage& command, uint32_t maxPayload, N183Sentence& out) {
  // Payload: id, n, the n data bytes and the checksum.
  if (command.length > maxPayload || command.length > sizeof command.data)
    return RC_COMMAND_TOO_LONG;
  const uint32_t n = command.length;
  uint8_t payload[sizeof command.data + 3];
  payload[0] = static_cast<uint8_t>(command.id);
  payload[1] = static_cast<uint8_t>(n);
  std::memcpy(payload + 2, command.data, n);
  // Covers the id, the length byte and the data, so it must come after they are filled in. With n
  // = 1 the payload is 4 bytes, which make 6 characters and a sentence of 17.
  payload[n + 2] = BstChecksum(payload, n + 2);

  out = N183Sentence{};
  std::memcpy(out.text, ARMOURED_TAG, ARMOURED_TAG_LENGTH);
  uint32_t characters = 0;
  ArmourSixBit(payload, n + 3, out.text + ARMOURED_TAG_LENGTH, ARMOURED_MAX_CHARACTERS, characters);
  out.length = ARMOURED_TAG_LENGTH + characters;
  return RC_OK;
}

}  // namespace corvane
