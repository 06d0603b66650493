// The port exports: the two enumeration exports over the process-wide
// PortEnumerator, and VCommsSetPortDevice, which names the device behind a
// COM port number.
#include "corvane/vcomms.h"
#include "interface/entry.h"
#include "platform/serial.h"
#include "ports/process_ports.h"

extern "C" {

VCOMMS_API ResultCode VCOMMS_CALL VCommsEnumerateSerialPorts(SerialPortList* list) {
  return corvane::Guarded(RC_INTERNAL_ERROR,
                          [&] { return corvane::ProcessPortEnumerator().Enumerate(list); });
}

VCOMMS_API const char* VCOMMS_CALL VCommsEnumerateSerialPortsGetName(int32_t portNumber) {
  return corvane::Guarded<const char*>(
      "", [&] { return corvane::ProcessPortEnumerator().GetName(portNumber); });
}

}  // extern "C"

extern "C" VCOMMS_API ResultCode VCOMMS_CALL VCommsSetPortDevice(int32_t portNumber,
                                                                 const char* devicePath) {
  return corvane::Guarded(RC_INTERNAL_ERROR, [&]() -> ResultCode {
    switch (corvane::platform::SetPortDevice(portNumber, devicePath)) {
      case corvane::platform::MapResult::kOk:
        return RC_OK;
      case corvane::platform::MapResult::kBadPortNumber:
        return RC_BAD_PORT_NUMBER;
      case corvane::platform::MapResult::kPathTooLong:
        return RC_BAD_PARAMETER;
    }
    return RC_BAD_PARAMETER;
  });
}
