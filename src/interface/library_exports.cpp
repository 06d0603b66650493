// The exports about the library itself: the text of a result code and the
// version.
#include <cstddef>

#include "corvane/vcomms.h"
#include "interface/entry.h"

namespace {

// Answers two questions that need no instance: what a result code means in words, and which
// version the library is. The texts sit in a constant table that VCommsResultText searches; the
// version is packed from the header's three constants.
struct ResultText {
  ResultCode code;
  const char* text;
};

// One row for every result code of the header.
constexpr ResultText kResultTexts[] = {
    {RC_OK, "success"},
    {RC_NULL_ARGUMENT, "a required pointer is null"},
    {RC_INTERNAL_ERROR, "internal error in the library"},
    {RC_BUFFER_TOO_SMALL, "a working buffer is full"},
    {RC_BAD_HANDLE, "no such instance, or its port is not open"},
    {RC_TOO_MANY_INSTANCES, "too many instances"},
    {RC_THREAD_START_FAILED, "a thread or event could not be started"},
    {RC_WRITE_FAILED, "write failed"},
    {RC_CLOSE_FAILED, "closing the port failed"},
    {RC_GET_COMM_STATE_FAILED, "the line settings cannot be read (not a serial device?)"},
    {RC_SET_COMM_STATE_FAILED, "the line settings were refused (baud rate?)"},
    {RC_SET_TIMEOUTS_FAILED, "the port's time-outs were refused"},
    {RC_BAD_PORT_NUMBER, "port number out of range (1 to 250)"},
    {RC_PORT_OPEN_FAILED, "port open failed"},
    {RC_QUEUE_OVERFLOW, "queue full: its oldest record was dropped"},
    {RC_QUEUE_EMPTY, "nothing to read"},
    {RC_BAD_CHECKSUM, "bad checksum"},
    {RC_COMMAND_TOO_LONG, "command too long"},
    {RC_BAD_PARAMETER, "bad parameter"},
    {RC_NO_RESPONSE, "no reply stored for this data type"},
    {RC_COMMAND_NOT_STARTED, "command not started"},
    {RC_BAD_N2K_ADDRESS, "NMEA 2000 address out of range (0 to 251, or 254)"},
    {RC_BAD_STREAM, "no such command route (0 to 2)"},
    {RC_LOG_WRITE_FAILED, "writing the traffic log failed"},
    {RC_LOG_NO_NAME, "the traffic log has no file name"},
    {RC_LOG_NAME_TOO_LONG, "the traffic log's file name is too long"},
    {RC_LOG_OPEN_FAILED, "the traffic log file cannot be created"},
    {RC_RESPONSE_LENGTH_MISMATCH, "the stored reply does not have the expected length"},
    {RC_DATA_TYPE_NOT_FOUND, "unknown data type"},
    {RC_N2K_CONVERSION_FAILED, "NMEA 2000 conversion failed"},
    {RC_FIELD_LENGTH_INVALID, "a length inside the reply is out of range"},
};

}  // namespace

extern "C" {

// Takes a plain int32_t, so a caller may pass any number. The text returned is a string literal:
// it stays valid while the library is loaded and must not be freed or changed.
VCOMMS_API const char* VCOMMS_CALL VCommsResultText(int32_t code) {
  for (const ResultText& row : kResultTexts) {
    // The walk compares codes instead of indexing by them, so rows may stand in any order and
    // codes may have gaps.
    if (row.code == code) return row.text;
  }
  // A code without a row still gets a text, so the result is never null.
  return "unknown result code";
}

// Packs the version as major, minor and patch from bit 16 down, 8 bits apart: 2.3.4 would give
// 0x00020304. Packed versions compare correctly as plain numbers as long as minor and patch stay
// below 256.
VCOMMS_API ResultCode VCOMMS_CALL VCommsGetVersion(uint32_t* version) {
  if (!version) return RC_NULL_ARGUMENT;
  *version = static_cast<uint32_t>(VCOMMS_VERSION_MAJOR) << 16 |
             static_cast<uint32_t>(VCOMMS_VERSION_MINOR) << 8 |
             static_cast<uint32_t>(VCOMMS_VERSION_PATCH);
  return RC_OK;
}

}  // extern "C"
