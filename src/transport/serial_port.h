// Opening and closing an instance's serial port, and starting and stopping
// its two worker threads.
//
// While the workers run, the instance's `portHandle` and `workers.stopEvent`
// stay valid and unchanged: StopWorkers waits until both threads have ended
// before either is released.
#pragma once

#include <cstdint>

#include "corvane/vcomms.h"

namespace corvane {

struct CommsInstance;

// Time StopWorkers gives each worker to end before it reports the worker as
// late (the worker is then still waited for; see StopWorkers).
constexpr uint32_t kWorkerStopWaitMs = 200;
// Time StartWorkers gives each worker to report that it runs.
constexpr uint32_t kWorkerStartWaitMs = 500;

// Opens port `portNumber` at `baudRate` (closing a port on other settings
// first) and starts the workers. Behind VCommsOpen.
ResultCode OpenPort(CommsInstance& instance, int32_t portNumber, uint32_t baudRate);

// Flushes the queues, stops the workers and closes the device. RC_OK when
// the port was closed already. Behind VCommsClose; also used by OpenPort and
// by instance destruction.
ResultCode ClosePort(CommsInstance& instance);

// Starts the workers that are not running. RC_THREAD_START_FAILED when the
// stop event or a thread cannot be created or a thread did not report
// running in time. Used only by OpenPort.
ResultCode StartWorkers(CommsInstance& instance);

// Wakes and stops both workers and waits until they have ended. Used only by
// ClosePort.
void StopWorkers(CommsInstance& instance);

// The threads' entry routines; the argument is the instance.
uint32_t ReceiveWorkerEntry(void* instance);
uint32_t TransmitWorkerEntry(void* instance);

}  // namespace corvane
