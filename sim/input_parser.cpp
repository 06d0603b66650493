/*
 * Turns the bytes a peer writes into calls on a handler. The router cuts the stream into frames
 * and sentences, each of which is reported before its contents are judged, so rejected input is
 * seen too. A command may come as a frame, wrapped in an NMEA 2000 message or armoured in a
 * sentence; all three end in OnCommand.
 */
#include "sim/input_parser.h"

#include "codec/armour.h"
#include "codec/bst_frame.h"
#include "codec/byte_buffer.h"
#include "codec/protocol.h"

namespace corvane::sim {

void InputParser::Feed(const uint8_t* bytes, size_t count, uint32_t now, InputHandler& handler) {
  for (size_t i = 0; i < count; ++i) {
    const LinkEvent e = router_->Feed(bytes[i]);
    if (e == LinkEvent::kFrame)
      Frame(now, handler);
    else if (EndsSentence(e))
      Sentence(e, now, handler);
  }
}

void InputParser::Frame(uint32_t now, InputHandler& handler) {
  const ByteBuffer& buffer = router_->Frame();
  const uint8_t* c = buffer.data();
  const uint32_t n = buffer.length();
  ReceivedFrame frame;
  frame.tick = now;
  frame.checksumOk = n >= 3 && BstChecksumHolds(c, n);
  // Drops the checksum byte; the test for zero keeps the unsigned n - 1 from wrapping on an empty
  // frame.
  frame.message.assign(c, c + (n ? n - 1 : 0));
  handler.OnFrame(frame);
  if (!frame.checksumOk) {
    handler.OnNote("frame with a bad checksum: " + Hex(c, n));
    return;
  }
  const uint8_t id = c[0];
  const uint32_t length = c[1];
  // The id, length and checksum bytes add 3: a length of 4 needs a frame of at least 7 bytes.
  if (length + 3 > n) return;  // announces more than it holds
  if (id == BST_COMMAND || id == BST_REBOOT) {
    handler.OnCommand(Command{Route::kBstFrame, id, {c + 2, c + 2 + length}, 255}, now);
  } else if (id == BST_N2K_SEND) {
    N2kToSend(c, length, now, handler);
  } else {
    handler.OnNote("frame " + Hex(c, n - 1));
  }
}

// A BST_N2K_SEND message: id, L, priority, PGN (3), destination, n, data.
void InputParser::N2kToSend(const uint8_t* c, uint32_t length, uint32_t now,
                            InputHandler& handler) {
  // The six bytes from priority to n count towards the length, so 8 data bytes give length 14 and
  // c[7] = 8.
  if (length < 6 || c[7] != length - 6) {
    handler.OnNote("malformed NMEA 2000 message: " + Hex(c, length + 2));
    return;
  }
  ReceivedN2k m;
  m.tick = now;
  m.priority = c[2] & 7;
  // Low byte first, 18 bits kept: 00 EF 01 gives 0x1EF00, PGN 126720.
  m.pgn = c[3] | (c[4] << 8) | ((c[5] & 3) << 16);
  m.destination = c[6];
  m.data.assign(c + 8, c + 8 + c[7]);
  const std::vector<uint8_t>& d = m.data;
  // A wrapped command is two maker bytes, the code, a length and the data; a length of 2 needs at
  // least 6 bytes.
  const bool wrapped = m.pgn == PGN_PROPRIETARY_ADDRESSED && d.size() >= 4 &&
                       d[0] == MAKER_N2K_HEADER[0] && d[1] == MAKER_N2K_HEADER[1] &&
                       d[3] + 4u <= d.size();
  handler.OnN2k(m, wrapped);
  if (wrapped)
    handler.OnCommand(
        Command{Route::kN2kWrapped, d[2], {d.begin() + 4, d.begin() + 4 + d[3]}, m.destination},
        now);
}

void InputParser::Sentence(LinkEvent event, uint32_t now, InputHandler& handler) {
  const SentenceInfo info = router_->Sentences().GetSentenceInfo();
  ReceivedSentence s;
  s.tick = now;
  s.text.assign(info.text, info.length);
  s.result = SentenceVerdict(event);
  handler.OnSentence(s);
  if (event != LinkEvent::kSentence) {
    handler.OnNote("rejected sentence (" + std::to_string(s.result) + "): " + s.text);
    return;
  }
  if (s.text.compare(0, ARMOURED_ADDRESS_LENGTH, ARMOURED_TAG, ARMOURED_ADDRESS_LENGTH) != 0) {
    handler.OnNote("sentence " + s.text);
    return;
  }
  const int32_t at = FindArmouredPayload(info.text, info.length);
  if (at < 0) return;
  ByteBuffer bytes(N183_MAX_SENTENCE);
  DearmourSixBit(info.text + at, info.length - static_cast<uint32_t>(at), bytes);
  const uint8_t* b = bytes.data();
  const uint32_t n = bytes.length();
  // The dearmoured bytes are laid out like a frame, so the same checks apply before b[1] is used
  // as a length.
  if (n < 3 || !BstChecksumHolds(b, n) || b[1] + 3u > n) {
    handler.OnNote("armoured sentence with a bad payload: " + s.text);
    return;
  }
  handler.OnCommand(Command{Route::kArmouredSentence, b[0], {b + 2, b + 2 + b[1]}, 255}, now);
}

}  // namespace corvane::sim
