// Armoured sentences: device-protocol BST messages carried as text inside the
// proprietary NMEA 0183 sentence "!PQVZB,1,1,<payload>". The payload is the
// BST message and its checksum byte, six bits per character.
#pragma once

#include <cstdint>

#include "codec/byte_buffer.h"
#include "corvane/vcomms.h"

namespace corvane {

constexpr char ARMOURED_TAG[] = "!PQVZB,1,1,";
constexpr uint32_t ARMOURED_TAG_LENGTH = sizeof(ARMOURED_TAG) - 1;  // 11
// A received sentence is armoured when it begins with these characters of
// the tag; the two fields after the address are not examined.
constexpr uint32_t ARMOURED_ADDRESS_LENGTH = 6;  // "!PQVZB"
// Most armoured characters in a sentence to send.
constexpr uint32_t ARMOURED_MAX_CHARACTERS = 289;

// The character for a six-bit value, and the value of a character.
constexpr char ArmourCharacter(uint8_t v) { return static_cast<char>(v < 40 ? v + 48 : v + 56); }
constexpr uint8_t ArmourValue(uint8_t c) {
  return static_cast<uint8_t>((c < 0x60 ? c - 48 : c - 56) & 0x3F);
}

// Armours bytes[0..count) into out[0..capacity), most significant bit first,
// a last incomplete group padded with zero bits; `written` receives the
// number of characters. RC_BUFFER_TOO_SMALL when `out` fills up first.
ResultCode ArmourSixBit(const uint8_t* bytes, uint32_t count, char* out, uint32_t capacity,
                        uint32_t& written);

// De-armours characters into `buffer` (reset first), up to the end of the
// payload field (',' or '*') or `maxCharacters`. Leftover bits are ignored.
// RC_OK at the end of the field; RC_BUFFER_TOO_SMALL when it stopped because
// `maxCharacters` were read or the buffer was full.
ResultCode DearmourSixBit(const char* characters, uint32_t maxCharacters, ByteBuffer& buffer);

// Lays out the device command `command` (BST id, length n, n payload bytes)
// as the armoured sentence to send: the tag, then id, n, the payload and the
// checksum, six bits per character, without checksum field or line end.
// RC_COMMAND_TOO_LONG, leaving `out` untouched, when n exceeds `maxPayload`.
ResultCode ArmourCommand(const BstMessage& command, uint32_t maxPayload, N183Sentence& out);

// Where the payload field of a received armoured sentence starts: after the
// third comma, the fields having ended neither at a '*' nor at the end. -1
// when the sentence has no payload field.
int32_t FindArmouredPayload(const char* text, uint32_t length);

}  // namespace corvane
