#include "codec/n183_sentence.h"

#include <cstring>

namespace corvane {

void N183_Deserialise::StartSentence(uint8_t c) {
  inSentence_ = true;
  crSeen_ = false;
  badCharacter_ = false;
  checksumState_ = 0;
  computedChecksum_ = 0;
  // Cleared as well, so that a checksum field cut short after its '*' is
  // compared with 0 and not with digits left over from an earlier sentence.
  receivedChecksum_ = 0;
  buffer_.Reset();
  startTime_ = now_;
  buffer_.Append(c);
}

DeserialiseResult N183_Deserialise::ProcessByte(uint8_t c) {
  if (c == '$' || c == '!') {
    StartSentence(c);  // a partial sentence in progress is discarded
    return DESER_MESSAGE_START;
  }
  if (!inSentence_) return DESER_OUTSIDE_MESSAGE;
  if (c == '\r') {
    crSeen_ = true;
    return DESER_BYTE_STORED;  // the CR is not stored
  }
  if (c == '\n' && crSeen_) {
    inSentence_ = false;
    if (badCharacter_) return DESER_BAD_CHARACTER;
    if (checksumState_ != 0 && computedChecksum_ != receivedChecksum_) return DESER_BAD_CHECKSUM;
    return DESER_MESSAGE_COMPLETE;
  }
  // An LF without a CR before it is an ordinary character, never a bad one.
  if (c != '\n') {
    if (c < 0x20 || c >= 0x7E) badCharacter_ = true;
    if (c == '*') checksumState_ = 1;
  }
  switch (checksumState_) {
    case 0:
      computedChecksum_ ^= c;
      break;
    case 2:
      receivedChecksum_ = static_cast<uint8_t>(N183DigitValue(c) << 4);
      checksumState_ = 3;
      break;
    case 3:
      receivedChecksum_ |= N183DigitValue(c);
      checksumState_ = 4;
      break;
    default:  // 1 ('*' itself), and every character after the two digits
      ++checksumState_;
      break;
  }
  if (buffer_.Append(c) != RC_OK) {
    inSentence_ = false;  // more than N183_MAX_SENTENCE characters
    return DESER_OVERFLOW;
  }
  return DESER_BYTE_STORED;
}

void N183_Deserialise::CopySentence(N183Sentence& out) const {
  out.timestamp = startTime_;
  out.length = buffer_.length();
  std::memcpy(out.text, buffer_.data(), buffer_.length());
}

}  // namespace corvane
