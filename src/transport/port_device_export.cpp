// VCommsSetPortDevice: naming the device behind a COM port number.

#include "corvane/vcomms.h"
#include "interface/entry.h"
#include "platform/serial.h"

extern "C" VCOMMS_API ResultCode VCOMMS_CALL VCommsSetPortDevice(int32_t portNumber,
                                                                 const char* devicePath) {
  return corvane::Guarded(RC_BAD_PARAMETER, [&]() -> ResultCode {
    switch (corvane::platform::SetPortDevice(portNumber, devicePath)) {
      case corvane::platform::MapResult::kOk:
        return RC_OK;
      case corvane::platform::MapResult::kBadPortNumber:
        return RC_BAD_PORT_NUMBER;
      // Shares its code with the fallback below, so callers cannot tell the two apart.
      case corvane::platform::MapResult::kPathTooLong:
        return RC_BAD_PARAMETER;
    }
    // Reached only for a value outside the three cases; with no default label, compilers can warn
    // about an unhandled enumerator.
    return RC_BAD_PARAMETER;
  });
}
