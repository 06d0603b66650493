// The VCommsCommand_ exports: each builds one device command and hands it to
// the instance's route, or reads or sets one of the two sending settings.
#include "codec/data_type_ids.h"
#include "command/command_channel.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

namespace corvane {
namespace {

// Turns flat C calls into operations on the instance behind a handle. The command exports funnel
// through Command, which finds the instance with WithInstance and passes its command channel a
// data type id and an append callback that writes the parameter bytes; Reboot and the settings go
// to the channel through WithInstance without such a callback. Small helpers build the payload
// shapes that several exports share. A command export returns only a result code, and reply data
// travels separately, through the response tracker and the decode callback registered for the data
// type. No state is kept here between calls.
constexpr int32_t kSelectorLast = 2;
constexpr uint8_t kCanTextControl = 0x01;  // 8-bit characters

// Builds the command of `dataTypeId` on the instance's command channel:
// `append(CommandBuffer&)` adds the parameters (see CommandChannel::Issue).
template <class Append>
ResultCode Command(int32_t handle, uint32_t dataTypeId, Append&& append) {
  // The callers' append lambdas capture their arguments by reference, so append must have run
  // before this call returns. Keeping it for later would leave it reading dead stack variables.
  return WithInstance(
      handle, [&](CommsInstance& instance) { return instance.commands.Issue(dataTypeId, append); });
}

// The parameterless form still supplies an append callback, one that adds nothing and reports
// success, so both forms take the same path through Issue.
ResultCode Command(int32_t handle, uint32_t dataTypeId) {
  return Command(handle, dataTypeId, [](CommandBuffer&) { return RC_OK; });
}

// The code-list setters: the count as one byte, then the codes.
ResultCode CodeList(int32_t handle, uint32_t dataTypeId, int32_t count, const uint8_t* codes) {
  // Three codes 5, 6, 7 give the parameter bytes 3, 5, 6, 7.
  return Command(handle, dataTypeId, [&](CommandBuffer& b) {
    AppendByte(b, static_cast<uint8_t>(count));
    AppendBytes(b, count, codes);
    return RC_OK;
  });
}

// The CAN information fields: the NMEA 2000 variable-length text header (a
// length counting itself and the control byte, then the control byte) and
// at most `limit` characters, without terminator.
ResultCode CanInfoText(int32_t handle, uint32_t dataTypeId, const char* text, uint32_t limit) {
  // With a sufficient limit, "ABC" gives n = 3 and the bytes 5, 1, 'A', 'B', 'C'. A null or empty
  // text gives just 2, 1, which is a header with no characters. Longer text is cut at the limit
  // without an error.
  return Command(handle, dataTypeId, [&](CommandBuffer& b) -> ResultCode {
    // The test order matters: null is ruled out first, and the limit is checked before text[n] is
    // read, so a text that fills the limit needs no terminator.
    uint32_t n = 0;
    while (text && n < limit && text[n] != '\0') ++n;
    // The length must fit one byte together with the 2 header bytes, so a limit passed to this
    // helper may not exceed 253.
    ResultCode result = AppendByte(b, static_cast<uint8_t>(n + 2));
    if (result == RC_OK) result = AppendByte(b, kCanTextControl);
    // Appending stops at the first failure, and that code is what the lambda returns to Issue, so
    // a partly built field is reported as an error and not as RC_OK.
    if (result == RC_OK) {
      result = AppendBytes(b, static_cast<int32_t>(n), reinterpret_cast<const uint8_t*>(text));
    }
    return result;
  });
}

// The query form: a PGN without an enable byte. PgnEnable uses the same data type ids with that
// byte added, so the payload is what tells a query from a change.
ResultCode PgnCommand(int32_t handle, uint32_t dataTypeId, uint32_t pgn) {
  return Command(handle, dataTypeId, [&](CommandBuffer& b) {
    AppendU32(b, pgn);
    return RC_OK;
  });
}

// Only the low 8 bits of enable are sent, so 0x100 goes out as 0. The PGN must come first, as in
// the query form.
ResultCode PgnEnable(int32_t handle, uint32_t dataTypeId, uint32_t pgn, uint32_t enable) {
  return Command(handle, dataTypeId, [&](CommandBuffer& b) {
    AppendU32(b, pgn);
    AppendByte(b, static_cast<uint8_t>(enable));
    return RC_OK;
  });
}

// The range check comes before the handle lookup, so a selector outside 0 to 2 gives
// RC_BAD_PARAMETER even when the handle is bad too. Past the check the narrowing to a byte loses
// nothing.
ResultCode Selector(int32_t handle, uint32_t dataTypeId, int32_t selector) {
  if (selector < 0 || selector > kSelectorLast) return RC_BAD_PARAMETER;
  return Command(handle, dataTypeId, [&](CommandBuffer& b) {
    AppendByte(b, static_cast<uint8_t>(selector));
    return RC_OK;
  });
}

// A settings getter: RC_NULL_ARGUMENT for a null output after the handle
// check; for a bad handle RC_BAD_HANDLE, with `badHandleValue` written
// through a non-null output.
template <class T, class Read>
ResultCode GetSetting(int32_t handle, T* out, T badHandleValue, Read read) {
  // The null check sits inside the lambda so that a bad handle is reported ahead of a null output.
  // The value is read while WithInstance is running the lambda.
  const ResultCode result = WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!out) return RC_NULL_ARGUMENT;
    *out = read(instance.commands);
    return RC_OK;
  });
  // The lambda itself returns only RC_NULL_ARGUMENT or RC_OK, so RC_BAD_HANDLE here comes from the
  // handle lookup. Other failures leave the output as it was.
  if (result == RC_BAD_HANDLE && out) *out = badHandleValue;
  return result;
}

}  // namespace
}  // namespace corvane

using corvane::Command;
using corvane::CommandBuffer;
using corvane::CommandChannel;
using corvane::CommsInstance;

extern "C" {

// --- commands without parameters ---

#define VCOMMS_PLAIN_COMMAND(name, dataTypeId) \
  VCOMMS_API ResultCode VCOMMS_CALL name(int32_t handle) { return Command(handle, dataTypeId); }

// The Get commands in this list have no output parameter: their result code tells how issuing
// went, not what the device answered. Several share their data type id with a Set export below,
// and so also share one entry in the response tracker.
VCOMMS_PLAIN_COMMAND(VCommsCommand_ReInitMainApp, corvane::DT_REINIT_MAIN_APP)
VCOMMS_PLAIN_COMMAND(VCommsCommand_CommitToEEPROM, corvane::DT_COMMIT_TO_EEPROM)
VCOMMS_PLAIN_COMMAND(VCommsCommand_CommitToFlash, corvane::DT_COMMIT_TO_FLASH)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetHardwareInfo, corvane::DT_HARDWARE_INFO)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetOperatingMode, corvane::DT_OPERATING_MODE)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetPortBaudCodes, corvane::DT_PORT_BAUD_CODES)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetPortPCodes, corvane::DT_PORT_P_CODES)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetPortDupDelete, corvane::DT_PORT_DUP_DELETE)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetTotalTime, corvane::DT_TOTAL_TIME)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetHardwareBaudCodes, corvane::DT_HARDWARE_BAUD_CODES)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetProductInfoN2K, corvane::DT_PRODUCT_INFO_N2K)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanConfig, corvane::DT_CAN_CONFIG)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanInfoField1, corvane::DT_CAN_INFO_FIELD1)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanInfoField2, corvane::DT_CAN_INFO_FIELD2)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanInfoField3, corvane::DT_CAN_INFO_FIELD3)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetRxPGNList, corvane::DT_RX_PGN_ENABLE_LIST)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetTxPGNList, corvane::DT_TX_PGN_ENABLE_LIST)
VCOMMS_PLAIN_COMMAND(VCommsCommand_ActivatePGNEnableLists, corvane::DT_ACTIVATE_PGN_ENABLE_LISTS)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetParamsPGNEnableLists, corvane::DT_PARAMS_PGN_ENABLE_LISTS)

#undef VCOMMS_PLAIN_COMMAND

// --- commands with parameters ---

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetOperatingMode(int32_t handle, uint32_t mode) {
  // The mode goes out as 16 bits, low byte first: 0x1234 becomes 0x34, 0x12. Higher bits are
  // dropped.
  return Command(handle, corvane::DT_OPERATING_MODE, [&](CommandBuffer& b) {
    corvane::AppendByte(b, static_cast<uint8_t>(mode));
    corvane::AppendByte(b, static_cast<uint8_t>(mode >> 8));
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortBaudCodes(int32_t handle, int32_t count,
                                                                 const uint8_t* codes) {
  return corvane::CodeList(handle, corvane::DT_PORT_BAUD_CODES, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortPCodes(int32_t handle, int32_t count,
                                                              const uint8_t* codes) {
  return corvane::CodeList(handle, corvane::DT_PORT_P_CODES, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortDupDelete(int32_t handle, int32_t count,
                                                                 const uint8_t* codes) {
  return corvane::CodeList(handle, corvane::DT_PORT_DUP_DELETE, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetHardwareBaudCodes(int32_t handle, int32_t count,
                                                                     const uint8_t* codes) {
  return corvane::CodeList(handle, corvane::DT_HARDWARE_BAUD_CODES, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTotalTime(int32_t handle, uint32_t value1,
                                                             uint32_t value2) {
  // Both values are always sent, value1 first.
  return Command(handle, corvane::DT_TOTAL_TIME, [&](CommandBuffer& b) {
    corvane::AppendU32(b, value1);
    corvane::AppendU32(b, value2);
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanConfig(int32_t handle, uint32_t byte1,
                                                             uint32_t byte2, uint32_t byte3) {
  // Each argument supplies its low 8 bits only, so 0x1FF is sent as 0xFF.
  return Command(handle, corvane::DT_CAN_CONFIG, [&](CommandBuffer& b) {
    corvane::AppendByte(b, static_cast<uint8_t>(byte1));
    corvane::AppendByte(b, static_cast<uint8_t>(byte2));
    corvane::AppendByte(b, static_cast<uint8_t>(byte3));
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField1(int32_t handle, const char* text) {
  return corvane::CanInfoText(handle, corvane::DT_CAN_INFO_FIELD1, text, VCOMMS_CAN_INFO_TEXT_MAX);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField2(int32_t handle, const char* text) {
  return corvane::CanInfoText(handle, corvane::DT_CAN_INFO_FIELD2, text, VCOMMS_CAN_INFO_TEXT_MAX);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField3(int32_t handle, const char* text) {
  // Field 3 has a text limit constant of its own; fields 1 and 2 share one.
  return corvane::CanInfoText(handle, corvane::DT_CAN_INFO_FIELD3, text,
                              VCOMMS_CAN_INFO_FIELD3_TEXT_MAX);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetRxPGN(int32_t handle, uint32_t pgn) {
  return corvane::PgnCommand(handle, corvane::DT_ENABLE_RX_PGN, pgn);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetRxPGN(int32_t handle, uint32_t pgn,
                                                         uint32_t enable) {
  return corvane::PgnEnable(handle, corvane::DT_ENABLE_RX_PGN, pgn, enable);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetRxPGNEx(int32_t handle, uint32_t pgn,
                                                           uint32_t enable, uint32_t value1) {
  return Command(handle, corvane::DT_ENABLE_RX_PGN, [&](CommandBuffer& b) {
    corvane::AppendU32(b, pgn);
    corvane::AppendByte(b, static_cast<uint8_t>(enable));
    // With OMIT_VALUE the payload ends after the enable byte and is the same as the one
    // VCommsCommand_SetRxPGN sends. Any other value1, 0 included, is appended.
    if (value1 != OMIT_VALUE) corvane::AppendU32(b, value1);
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetTxPGN(int32_t handle, uint32_t pgn) {
  return corvane::PgnCommand(handle, corvane::DT_ENABLE_TX_PGN, pgn);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTxPGN(int32_t handle, uint32_t pgn,
                                                         uint32_t enable) {
  return corvane::PgnEnable(handle, corvane::DT_ENABLE_TX_PGN, pgn, enable);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTxPGNEx(int32_t handle, uint32_t pgn,
                                                           uint32_t enable, uint32_t value1,
                                                           uint32_t value2) {
  // Unlike the Rx form, this one has no optional part: value1 and value2 are appended whatever
  // they hold, so OMIT_VALUE has no special effect here.
  return Command(handle, corvane::DT_ENABLE_TX_PGN, [&](CommandBuffer& b) {
    corvane::AppendU32(b, pgn);
    corvane::AppendByte(b, static_cast<uint8_t>(enable));
    corvane::AppendU32(b, value1);
    corvane::AppendU32(b, value2);
    return RC_OK;
  });
}

// Selectors 0 and 1 give the same command as the Rx and Tx exports below; 2 is accepted only
// through this one.
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearPGNList(int32_t handle, int32_t selector) {
  return corvane::Selector(handle, corvane::DT_DELETE_PGN_ENABLE_LIST, selector);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearRxPGNList(int32_t handle) {
  return corvane::Selector(handle, corvane::DT_DELETE_PGN_ENABLE_LIST, 0);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearTxPGNList(int32_t handle) {
  return corvane::Selector(handle, corvane::DT_DELETE_PGN_ENABLE_LIST, 1);
}

// Takes the same selector range as VCommsCommand_ClearPGNList, but under a different data type id.
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetDefaultPGNEnableList(int32_t handle,
                                                                        int32_t selector) {
  return corvane::Selector(handle, corvane::DT_DEFAULT_PGN_ENABLE_LIST, selector);
}

// RC_OK means that the instance was found and the reboot was attempted, not that the command went
// out. Only a failure of the handle lookup reaches the caller.
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_Reboot(int32_t handle) {
  return corvane::WithInstance(handle, [](CommsInstance& instance) {
    instance.commands.IssueReboot();  // its result is not passed on
    return RC_OK;
  });
}

// --- settings ---

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetStream(int32_t handle, int32_t* streamOut) {
  // With a bad handle the caller gets RC_BAD_HANDLE and, if streamOut is not null, the value 255.
  return corvane::GetSetting<int32_t>(handle, streamOut, 255,
                                      [](CommandChannel& c) { return c.Stream(); });
}

// The stream number is not checked here; whatever SetStream returns goes back to the caller.
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetStream(int32_t handle, int32_t stream) {
  return corvane::WithInstance(
      handle, [&](CommsInstance& instance) { return instance.commands.SetStream(stream); });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetN2KAddress(int32_t handle, uint8_t* addressOut) {
  // The template argument has to be spelled out: the literal 254 is an int and would clash with
  // uint8_t when T is deduced. 254 is what a bad handle leaves in a non-null output.
  return corvane::GetSetting<uint8_t>(handle, addressOut, 254,
                                      [](CommandChannel& c) { return c.N2kAddress(); });
}

// The address is passed on at its full 32 bits, without narrowing to the uint8_t that the getter
// returns, so SetN2kAddress sees out-of-range values as given.
VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetN2KAddress(int32_t handle, uint32_t address) {
  return corvane::WithInstance(
      handle, [&](CommsInstance& instance) { return instance.commands.SetN2kAddress(address); });
}

}  // extern "C"
