#include <cstring>

#include "codec/n2k_codec.h"

namespace corvane {

namespace {

// Where the fields of an NMEA 2000 carrier lie, counted from its id byte.
struct CarrierLayout {
  uint32_t lengthOverhead;  // L - n
  bool hasSource;
  bool hasTimestamp;
};

bool CarrierLayoutOf(uint32_t id, CarrierLayout& layout) {
  switch (id) {
    case BST_N2K_ADDRESSED:
      layout = {7, true, false};
      return true;
    case BST_N2K_RECEIVED:
      layout = {11, true, true};
      return true;
    case BST_N2K_SEND:
      layout = {6, false, false};
      return true;
    default:
      return false;
  }
}

// Interprets the message at `at`, which must lie within the `available`
// bytes of m.bytes from there on.
bool Interpret(ParsedBstMessage& m, uint32_t at, uint32_t available) {
  if (available < 2) return false;
  const uint8_t* p = m.bytes + at;
  m.message = at;
  m.id = p[0];
  m.length = p[1];
  m.messageLength = m.length + 2;
  if (m.messageLength > available) return false;

  CarrierLayout layout;
  if (CarrierLayoutOf(m.id, layout)) {
    // n follows priority (1), PGN (3), destination (1), source and
    // timestamp where the kind carries them; the data follow n.
    if (m.length < layout.lengthOverhead) return false;
    const uint32_t nAt = 7 + (layout.hasSource ? 1 : 0) + (layout.hasTimestamp ? 4 : 0);
    const uint32_t n = p[nAt];
    if (n != m.length - layout.lengthOverhead || n > N2K_MAX_DATA) return false;
    const uint32_t pgn = p[3] | (p[4] << 8) | ((p[5] & 0x03u) << 16);
    const uint32_t dataAt = at + nAt + 1;
    // The NMEA 2000 fields are those of the outermost carrier: a carrier
    // unwrapped from the maker's wrapper is checked but leaves them alone.
    if (!m.hasN2k) {
      m.priority = p[2] & 0x07;
      m.pgn = pgn;
      m.destination = p[6];
      if (layout.hasSource) m.source = p[7];
      if (layout.hasTimestamp) {
        m.n2kTimestamp = p[8] | (p[9] << 8) | (p[10] << 16) | (static_cast<uint32_t>(p[11]) << 24);
      }
      m.n2kLength = n;
      m.n2kData = dataAt;
      m.hasN2k = true;
    }

    const uint8_t* data = m.bytes + dataAt;
    if (pgn == PGN_PROPRIETARY_ADDRESSED && n >= 2 && data[0] == MAKER_N2K_HEADER[0] &&
        data[1] == MAKER_N2K_HEADER[1]) {
      if (n <= 4) return false;
      m.origin = ORIGIN_N2K_PROPRIETARY;
      // The inner message must lie within the wrapper's data after the header.
      return Interpret(m, dataAt + 2, n - 2);
    }
    return true;
  }
  if (m.id >= BST_DEVICE_FIRST && m.id <= BST_DEVICE_LAST) return m.messageLength >= 12;
  return true;
}

}  // namespace

void ParseBstMessage(const uint8_t* content, uint32_t count, MessageOrigin origin,
                     uint32_t receivedAt, ParsedBstMessage& out) {
  std::memset(&out, 0, sizeof out);
  out.receivedAt = receivedAt;
  out.source = 255;
  out.origin = origin;
  // Only the first L + 2 bytes are the message; what follows them (normally
  // the checksum) is ignored.
  if (count < 2 || count > BST_MAX_FRAME_CONTENT) return;
  const uint32_t messageLength = content[1] + 2u;
  if (messageLength > count) return;
  std::memcpy(out.bytes, content, messageLength);
  if (Interpret(out, 0, messageLength)) {
    out.parsed = true;
  } else {
    std::memset(&out, 0, sizeof out);
  }
}

BstMessage ToBstMessage(const ParsedBstMessage& message) {
  BstMessage out{};
  out.timestamp = message.receivedAt;
  out.id = message.id;
  out.length = message.length;
  std::memcpy(out.data, message.MessageBytes() + 2, message.length);
  return out;
}

N2kMessage ToN2kMessage(const ParsedBstMessage& message) {
  N2kMessage out{};
  out.timestamp = message.n2kTimestamp;
  out.pgn = message.pgn;
  out.priority = message.priority;
  out.source = message.source;
  out.destination = message.destination;
  out.length = message.n2kLength;
  std::memcpy(out.data, message.N2kBytes(), message.n2kLength);
  return out;
}

ResultCode ConvertN2kToBst(const N2kMessage& message, uint8_t* output, uint32_t& outputLength) {
  if (message.length > N2K_MAX_DATA) return RC_N2K_CONVERSION_FAILED;
  output[0] = BST_N2K_SEND;
  output[1] = static_cast<uint8_t>(message.length + 6);
  output[2] = message.priority & 0x07;
  output[3] = static_cast<uint8_t>(message.pgn);
  output[4] = static_cast<uint8_t>(message.pgn >> 8);
  output[5] = static_cast<uint8_t>((message.pgn >> 16) & 0x03);
  output[6] = message.destination;
  output[7] = static_cast<uint8_t>(message.length);
  std::memcpy(output + 8, message.data, message.length);
  outputLength = message.length + 8;
  return RC_OK;
}

N2kMessage WrapCommandInN2k(const BstMessage& command, uint32_t maxPayload, uint8_t destination) {
  uint32_t length = command.length < maxPayload ? command.length : maxPayload;
  if (length > N2K_MAX_DATA - 4) length = N2K_MAX_DATA - 4;
  N2kMessage out{};
  out.pgn = PGN_PROPRIETARY_ADDRESSED;
  out.priority = COMMAND_N2K_PRIORITY;
  out.source = 0;
  out.destination = destination;
  out.length = length + 4;
  out.data[0] = MAKER_N2K_HEADER[0];
  out.data[1] = MAKER_N2K_HEADER[1];
  out.data[2] = static_cast<uint8_t>(command.id);
  out.data[3] = static_cast<uint8_t>(length);
  std::memcpy(out.data + 4, command.data, length);
  return out;
}

}  // namespace corvane
