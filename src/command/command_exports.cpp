// The VCommsCommand_ exports: each builds one device command and hands it to
// the instance's route, or reads or sets one of the two sending settings.
#include <cstring>
#include <mutex>

#include "command/command_sender.h"
#include "interface/comms_instance.h"
#include "interface/entry.h"

namespace corvane {
namespace {

// The two fixed bytes the gateway expects after the address in a reboot
// command before it reboots. Their true value belongs to the gateway's
// firmware and is not known to us; these are placeholders, to be replaced by
// the firmware's value when it is supplied.
constexpr uint8_t REBOOT_GUARD[2] = {0x5A, 0xA5};

// Needed because the reboot export fills the buffer itself instead of going through StartCommand
// with a data type.
constexpr uint32_t kRebootBstId = 0x11;
// Inclusive bounds of the range check in VCommsCommand_SetStream; a further route is accepted only
// if its value lies between them.
constexpr int32_t kStreamFirst = STREAM_BST;
constexpr int32_t kStreamLast = STREAM_N2K;
// Highest selector the PGN list commands accept; the lowest is 0.
constexpr int32_t kSelectorLast = 2;
constexpr uint8_t kCanTextControl = 0x01;  // 8-bit characters

// Starts the command of `dataTypeId`, lets `append` add the parameters and
// sends it. `append` returns a ResultCode: a failure is returned at once and
// nothing is sent. Exports whose append results do not count return RC_OK
// from `append`; an abandoned command then fails in SendCommand.
template <class Append>
ResultCode Command(int32_t handle, uint32_t dataTypeId, Append&& append) {
  // The lock is held from the start to the send because an instance has a single command buffer:
  // without it, the parameters of two threads could mix in one message. For the same reason
  // `append` must not issue another command on this instance, which would restart the buffer it is
  // filling.
  return WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    std::lock_guard<platform::CriticalSection> hold(instance.commandLock);
    ResultCode result = StartCommand(instance, dataTypeId);
    if (result != RC_OK) return result;
    result = append(instance.commandBuffer);
    if (result != RC_OK) return result;
    return SendCommand(instance);
  });
}

// With nothing appended, the message carries only what StartCommand put into the buffer.
ResultCode Command(int32_t handle, uint32_t dataTypeId) {
  return Command(handle, dataTypeId, [](CommandBuffer&) { return RC_OK; });
}

// The code-list setters: the count as one byte, then the codes.
ResultCode CodeList(int32_t handle, uint32_t dataTypeId, int32_t count, const uint8_t* codes) {
  // Three codes 4, 5, 6 are appended as 03 04 05 06. The append results are ignored: a list that
  // outgrows MAX_COMMAND_LENGTH clears `started` on the way, so the send fails and no shortened
  // list goes out.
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
  // The text "ABC" with a limit of 70 gives n = 3 and is appended as 05 01 41 42 43.
  return Command(handle, dataTypeId, [&](CommandBuffer& b) -> ResultCode {
    // A null text counts as empty and yields the header alone, 02 01. The limit is tested before
    // the character is read, so a text of `limit` characters needs no terminator.
    uint32_t n = 0;
    while (text && n < limit && text[n] != '\0') ++n;
    // The callers' limits are 70 and 38, so the length is at most 72 and fits its byte.
    ResultCode result = AppendByte(b, static_cast<uint8_t>(n + 2));
    if (result == RC_OK) result = AppendByte(b, kCanTextControl);
    if (result == RC_OK) {
      result = AppendBytes(b, static_cast<int32_t>(n), reinterpret_cast<const uint8_t*>(text));
    }
    // Here the append results do count, so the caller gets the code of the append that failed
    // rather than that of the send.
    return result;
  });
}

// The query form: the PGN alone, least significant byte first. PGN 129025 (0x1F801) is appended as
// 01 F8 01 00. The setters use the same data type ids, and their payload differs by the enable
// byte that follows.
ResultCode PgnCommand(int32_t handle, uint32_t dataTypeId, uint32_t pgn) {
  return Command(handle, dataTypeId, [&](CommandBuffer& b) {
    AppendU32(b, pgn);
    return RC_OK;
  });
}

// Five parameter bytes: the PGN, then the low byte of `enable`. Higher bits of `enable` are
// dropped, so 256 is sent as 0.
ResultCode PgnEnable(int32_t handle, uint32_t dataTypeId, uint32_t pgn, uint32_t enable) {
  return Command(handle, dataTypeId, [&](CommandBuffer& b) {
    AppendU32(b, pgn);
    AppendByte(b, static_cast<uint8_t>(enable));
    return RC_OK;
  });
}

// The selector is checked before the handle is looked up, so a bad selector gives RC_BAD_PARAMETER
// even when the handle is bad too.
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
template <class T, class Member>
ResultCode GetSetting(int32_t handle, T* out, T badHandleValue, Member member) {
  const ResultCode result = WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    if (!out) return RC_NULL_ARGUMENT;
    // The setters write under the same lock, so a setting is never read while it is being changed.
    std::lock_guard<platform::CriticalSection> hold(instance.commandLock);
    *out = instance.*member;
    return RC_OK;
  });
  // The lambda itself never returns RC_BAD_HANDLE, so this result means that it did not run and
  // `*out` is still unwritten.
  if (result == RC_BAD_HANDLE && out) *out = badHandleValue;
  return result;
}

}  // namespace
}  // namespace corvane

using corvane::Command;
using corvane::CommandBuffer;
using corvane::CommsInstance;

extern "C" {

// --- commands without parameters ---

#define VCOMMS_PLAIN_COMMAND(name, dataTypeId) \
  VCOMMS_API ResultCode VCOMMS_CALL name(int32_t handle) { return Command(handle, dataTypeId); }

// Where a getter here has a setter below, both use the same data type id, and the getter is the
// one without parameters: 0xA011 alone asks for the operating mode, 0xA011 with two bytes sets it.
VCOMMS_PLAIN_COMMAND(VCommsCommand_ReInitMainApp, 0xA000)
VCOMMS_PLAIN_COMMAND(VCommsCommand_CommitToEEPROM, 0xA001)
VCOMMS_PLAIN_COMMAND(VCommsCommand_CommitToFlash, 0xA002)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetHardwareInfo, 0xA010)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetOperatingMode, 0xA011)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetPortBaudCodes, 0xA012)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetPortPCodes, 0xA013)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetPortDupDelete, 0xA014)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetTotalTime, 0xA015)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetHardwareBaudCodes, 0xA016)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetProductInfoN2K, 0xA041)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanConfig, 0xA042)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanInfoField1, 0xA043)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanInfoField2, 0xA044)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetCanInfoField3, 0xA045)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetRxPGNList, 0xA048)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetTxPGNList, 0xA049)
VCOMMS_PLAIN_COMMAND(VCommsCommand_ActivatePGNEnableLists, 0xA04B)
VCOMMS_PLAIN_COMMAND(VCommsCommand_GetParamsPGNEnableLists, 0xA04D)

#undef VCOMMS_PLAIN_COMMAND

// --- commands with parameters ---

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetOperatingMode(int32_t handle, uint32_t mode) {
  // The mode goes out as 16 bits, low byte first: 0x0102 is appended as 02 01. The upper half of
  // `mode` is dropped.
  return Command(handle, 0xA011, [&](CommandBuffer& b) {
    corvane::AppendByte(b, static_cast<uint8_t>(mode));
    corvane::AppendByte(b, static_cast<uint8_t>(mode >> 8));
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortBaudCodes(int32_t handle, int32_t count,
                                                                 const uint8_t* codes) {
  // The four code-list setters differ only in their data type id; CodeList lays out the payload.
  return corvane::CodeList(handle, 0xA012, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortPCodes(int32_t handle, int32_t count,
                                                              const uint8_t* codes) {
  return corvane::CodeList(handle, 0xA013, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetPortDupDelete(int32_t handle, int32_t count,
                                                                 const uint8_t* codes) {
  return corvane::CodeList(handle, 0xA014, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetHardwareBaudCodes(int32_t handle, int32_t count,
                                                                     const uint8_t* codes) {
  return corvane::CodeList(handle, 0xA016, count, codes);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTotalTime(int32_t handle, uint32_t value1,
                                                             uint32_t value2) {
  // Eight parameter bytes, each value least significant byte first; a `value1` of 1 starts them
  // with 01 00 00 00.
  return Command(handle, 0xA015, [&](CommandBuffer& b) {
    corvane::AppendU32(b, value1);
    corvane::AppendU32(b, value2);
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanConfig(int32_t handle, uint32_t byte1,
                                                             uint32_t byte2, uint32_t byte3) {
  // Only the low byte of each argument is sent, so 0x1FF goes out as FF.
  return Command(handle, 0xA042, [&](CommandBuffer& b) {
    corvane::AppendByte(b, static_cast<uint8_t>(byte1));
    corvane::AppendByte(b, static_cast<uint8_t>(byte2));
    corvane::AppendByte(b, static_cast<uint8_t>(byte3));
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField1(int32_t handle, const char* text) {
  // Longer text is cut to 70 characters without an error; with its two header bytes the field then
  // takes 72 bytes.
  return corvane::CanInfoText(handle, 0xA043, text, 70);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField2(int32_t handle, const char* text) {
  return corvane::CanInfoText(handle, 0xA044, text, 70);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetCanInfoField3(int32_t handle, const char* text) {
  // This field is shorter than the other two: at most 38 characters, 40 bytes with the header.
  return corvane::CanInfoText(handle, 0xA045, text, 38);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetRxPGN(int32_t handle, uint32_t pgn) {
  return corvane::PgnCommand(handle, 0xA046, pgn);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetRxPGN(int32_t handle, uint32_t pgn,
                                                         uint32_t enable) {
  return corvane::PgnEnable(handle, 0xA046, pgn, enable);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetRxPGNEx(int32_t handle, uint32_t pgn,
                                                           uint32_t enable, uint32_t value1) {
  return Command(handle, 0xA046, [&](CommandBuffer& b) {
    corvane::AppendU32(b, pgn);
    corvane::AppendByte(b, static_cast<uint8_t>(enable));
    // OMIT_VALUE leaves the last four bytes out, which makes the payload the same five bytes that
    // VCommsCommand_SetRxPGN sends; any other value makes it nine.
    if (value1 != OMIT_VALUE) corvane::AppendU32(b, value1);
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetTxPGN(int32_t handle, uint32_t pgn) {
  return corvane::PgnCommand(handle, 0xA047, pgn);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTxPGN(int32_t handle, uint32_t pgn,
                                                         uint32_t enable) {
  return corvane::PgnEnable(handle, 0xA047, pgn, enable);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetTxPGNEx(int32_t handle, uint32_t pgn,
                                                           uint32_t enable, uint32_t value1,
                                                           uint32_t value2) {
  // Both values are appended whatever they are, with no test for OMIT_VALUE as in
  // VCommsCommand_SetRxPGNEx, so the parameters take 4 + 1 + 4 + 4 = 13 bytes.
  return Command(handle, 0xA047, [&](CommandBuffer& b) {
    corvane::AppendU32(b, pgn);
    corvane::AppendByte(b, static_cast<uint8_t>(enable));
    corvane::AppendU32(b, value1);
    corvane::AppendU32(b, value2);
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearPGNList(int32_t handle, int32_t selector) {
  return corvane::Selector(handle, 0xA04A, selector);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearRxPGNList(int32_t handle) {
  // The same message as VCommsCommand_ClearPGNList with selector 0; the transmit list below uses
  // 1.
  return corvane::Selector(handle, 0xA04A, 0);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_ClearTxPGNList(int32_t handle) {
  return corvane::Selector(handle, 0xA04A, 1);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetDefaultPGNEnableList(int32_t handle,
                                                                        int32_t selector) {
  // Selector limits this argument to 0..2, just as for VCommsCommand_ClearPGNList.
  return corvane::Selector(handle, 0xA04C, selector);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_Reboot(int32_t handle) {
  return corvane::WithInstance(handle, [](CommsInstance& instance) {
    // The shared buffer is reused here, so the lock must cover both filling and sending it, as in
    // Command.
    std::lock_guard<corvane::platform::CriticalSection> hold(instance.commandLock);
    // Built directly: the reboot message has no code byte and no tracker
    // entry is marked pending.
    CommandBuffer& buffer = instance.commandBuffer;
    // Clears what an earlier command left behind, its length and data included.
    buffer.message = BstMessage{};
    buffer.message.id = corvane::kRebootBstId;
    // The address last stored by VCommsCommand_SetN2KAddress, read under the lock that its setter
    // takes.
    buffer.message.data[0] = instance.n2kAddress;
    buffer.message.data[1] = corvane::REBOOT_GUARD[0];
    buffer.message.data[2] = corvane::REBOOT_GUARD[1];
    buffer.message.length = 3;
    // Set by hand because StartCommand is bypassed; a send needs a started command.
    buffer.started = 1;
    corvane::SendCommand(instance);  // its result is not passed on
    return RC_OK;
  });
}

// --- settings ---

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetStream(int32_t handle, int32_t* streamOut) {
  return corvane::GetSetting<int32_t>(handle, streamOut, 255, &CommsInstance::stream);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetStream(int32_t handle, int32_t stream) {
  return corvane::WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    // The handle is looked up before this check, so a bad handle is reported ahead of a bad
    // stream.
    if (stream < corvane::kStreamFirst || stream > corvane::kStreamLast) return RC_BAD_STREAM;
    std::lock_guard<corvane::platform::CriticalSection> hold(instance.commandLock);
    // Command holds this lock until its send returns, so a change of route never falls in the
    // middle of a command; it applies from the next one.
    instance.stream = stream;
    return RC_OK;
  });
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_GetN2KAddress(int32_t handle, uint8_t* addressOut) {
  // The template argument must be spelled out: the literal 254 is an int, which would conflict
  // with the uint8_t deduced from `addressOut`.
  return corvane::GetSetting<uint8_t>(handle, addressOut, 254, &CommsInstance::n2kAddress);
}

VCOMMS_API ResultCode VCOMMS_CALL VCommsCommand_SetN2KAddress(int32_t handle, uint32_t address) {
  return corvane::WithInstance(handle, [&](CommsInstance& instance) -> ResultCode {
    // Narrowed before the check, so only the low byte decides: 508 (0x1FC) becomes 252 and is
    // refused, while 256 becomes 0 and is stored.
    const uint8_t a = static_cast<uint8_t>(address);
    if (a == 252 || a == 253 || a == 255) return RC_BAD_N2K_ADDRESS;
    std::lock_guard<corvane::platform::CriticalSection> hold(instance.commandLock);
    instance.n2kAddress = a;
    return RC_OK;
  });
}

}  // extern "C"
