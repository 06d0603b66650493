// Opening and closing the serial port of an instance, and its two workers.

#include "transport/serial_port.h"

#include <cstring>
#include <mutex>
#include <string>

#include "interface/comms_instance.h"
#include "platform/serial.h"
#include "transport/workers.h"

namespace corvane {

namespace {

void SetDeviceName(CommsInstance& instance, const std::string& path) {
  const size_t length = std::min(path.size(), sizeof instance.deviceName - 1);
  std::memcpy(instance.deviceName, path.data(), length);
  instance.deviceName[length] = '\0';
}

// Runs one worker loop on its own thread between its running flag's set and
// clear. Nothing that goes wrong inside the loop may leave the thread.
uint32_t RunWorkerThread(CommsInstance& instance, std::atomic<bool>& keepRunning,
                         std::atomic<bool>& running,
                         void (*loop)(CommsInstance&, std::atomic<bool>&)) {
  running = true;
  try {
    loop(instance, keepRunning);
  } catch (...) {
    keepRunning = false;
  }
  running = false;
  return 0;
}

}  // namespace

uint32_t ReceiveWorkerEntry(void* argument) {
  auto& instance = *static_cast<CommsInstance*>(argument);
  // Received bytes are time-critical: the driver's buffer is small.
  platform::RaiseCurrentThreadPriority();
  return RunWorkerThread(instance, instance.workers.rxKeepRunning, instance.workers.rxRunning,
                         RunReceiveWorker);
}

uint32_t TransmitWorkerEntry(void* argument) {
  auto& instance = *static_cast<CommsInstance*>(argument);
  return RunWorkerThread(instance, instance.workers.txKeepRunning, instance.workers.txRunning,
                         RunTransmitWorker);
}

ResultCode StartWorkers(CommsInstance& instance) {
  WorkerThreads& workers = instance.workers;
  if (!workers.stopEvent) workers.stopEvent = platform::Event::Create(true, false);
  // Without a stop event a worker could not be woken to end: start none.
  if (!workers.stopEvent) return RC_THREAD_START_FAILED;

  struct Worker {
    std::unique_ptr<platform::Thread>& thread;
    uint32_t& threadId;
    std::atomic<bool>& keepRunning;
    std::atomic<bool>& running;
    platform::ThreadEntry entry;
  };
  const Worker order[] = {{workers.rxThread, workers.rxThreadId, workers.rxKeepRunning,
                           workers.rxRunning, ReceiveWorkerEntry},
                          {workers.txThread, workers.txThreadId, workers.txKeepRunning,
                           workers.txRunning, TransmitWorkerEntry}};

  ResultCode result = RC_OK;
  for (const Worker& worker : order) {
    // The transmit worker is not started when the receive worker failed.
    if (result != RC_OK) break;
    if (worker.thread) continue;
    worker.running = false;
    worker.keepRunning = true;
    worker.thread = platform::Thread::Start(worker.entry, &instance);
    if (!worker.thread) {
      worker.keepRunning = false;
      result = RC_THREAD_START_FAILED;
      continue;
    }
    worker.threadId = worker.thread->Id();
    // A thread that is merely slow keeps running; only the result records it.
    const uint32_t start = platform::TickCount();
    while (!worker.running) {
      platform::SleepMs(1);
      if (platform::TickCount() - start > kWorkerStartWaitMs) {
        result = RC_THREAD_START_FAILED;
        break;
      }
    }
  }
  return result;
}

void StopWorkers(CommsInstance& instance) {
  WorkerThreads& workers = instance.workers;
  if (workers.stopEvent) workers.stopEvent->Set();
  workers.rxKeepRunning = false;
  workers.txKeepRunning = false;
  for (std::unique_ptr<platform::Thread>* thread : {&workers.rxThread, &workers.txThread}) {
    if (!*thread) continue;
    // A worker notices the stop within one pass of its loop. One that is
    // held up beyond kWorkerStopWaitMs (outside its own waits) still uses
    // the device, the stop event and the instance, which are released once
    // this returns: it is waited for until it has ended.
    if (!(*thread)->Join(kWorkerStopWaitMs)) (*thread)->Join(platform::kInfinite);
    thread->reset();
  }
  workers.stopEvent.reset();
}

ResultCode ClosePort(CommsInstance& instance) {
  std::lock_guard<platform::CriticalSection> lock(instance.portLock);
  if (!instance.portHandle) return RC_OK;

  // The six queues are flushed here, in member order: n2kRxQueue, n2kTxQueue,
  // bstRxQueue, bstTxQueue, n183RxQueue, n183TxQueue.
  // @@close-flush-queues@@
  instance.n2kRxQueue.Flush();
  instance.n2kTxQueue.Flush();
  instance.bstRxQueue.Flush();
  instance.bstTxQueue.Flush();
  instance.n183RxQueue.Flush();
  instance.n183TxQueue.Flush();

  StopWorkers(instance);
  // The device counts as closed whether or not the system agrees.
  const bool closed = instance.portHandle->Close();
  instance.portHandle.reset();
  return closed ? RC_OK : RC_CLOSE_FAILED;
}

ResultCode OpenPort(CommsInstance& instance, int32_t portNumber, uint32_t baudRate) {
  std::lock_guard<platform::CriticalSection> lock(instance.portLock);
  // Every failure leaves the port closed: no device held, no settings.
  auto fail = [&instance](ResultCode code) {
    if (instance.portHandle) ClosePort(instance);
    instance.portNumber = 0;
    instance.baudRate = 0;
    instance.deviceName[0] = '\0';
    return code;
  };

  if (!platform::IsValidPortNumber(portNumber)) return fail(RC_BAD_PORT_NUMBER);
  if (instance.portHandle) {
    if (portNumber == instance.portNumber && baudRate == instance.baudRate) return RC_OK;
    const ResultCode closed = ClosePort(instance);
    if (closed != RC_OK) return fail(closed);
  }

  instance.portNumber = portNumber;
  const std::string path = platform::PortDevicePath(portNumber);
  SetDeviceName(instance, path);

  // On the failure paths below the device is closed again as it goes out of
  // scope.
  std::unique_ptr<platform::SerialDevice> device = platform::SerialDevice::Open(path, nullptr);
  if (!device) return fail(RC_PORT_OPEN_FAILED);
  switch (device->Configure(baudRate)) {
    case platform::SerialConfigResult::kGetFailed:
      return fail(RC_GET_COMM_STATE_FAILED);
    case platform::SerialConfigResult::kSetFailed:
      return fail(RC_SET_COMM_STATE_FAILED);
    case platform::SerialConfigResult::kTimeoutsFailed:
      return fail(RC_SET_TIMEOUTS_FAILED);
    case platform::SerialConfigResult::kOk:
      break;
  }
  instance.baudRate = baudRate;
  instance.portHandle = std::move(device);

  // The port is open even if a worker did not start: the failure shows as a
  // missing worker, not in the result.
  (void)StartWorkers(instance);
  return RC_OK;
}

}  // namespace corvane
