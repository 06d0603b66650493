// Construction and destruction of an instance.
//
// Members are built in declaration order, each by its own constructor; the
// four port members are given their values last, once everything else
// exists. Teardown closes the port first, so that both workers have ended
// before anything they use goes; the members then go in reverse declaration
// order: response tracker, traffic logs (tx, rx), the six queues from
// n183TxQueue back to n2kRxQueue, the deserialisers (NMEA 0183, BST).

#include "interface/comms_instance.h"

#include "transport/serial_port.h"

namespace corvane {

CommsInstance::CommsInstance() {
  portHandle = nullptr;
  deviceName[0] = '\0';
  portNumber = 0;
  baudRate = 0;
}

CommsInstance::~CommsInstance() {
  // A failure to close is of no interest here.
  (void)ClosePort(*this);
}

}  // namespace corvane
