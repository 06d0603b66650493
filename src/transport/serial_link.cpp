// Opening and closing the serial port of an instance, and its two workers.

#include "transport/serial_link.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "transport/receive_worker.h"
#include "transport/transmit_worker.h"

namespace corvane {

namespace {

int32_t OpenFailureOf(platform::SerialOpenError error) {
  switch (error) {
    case platform::SerialOpenError::kNone:
      return OPEN_FAILURE_NONE;
    case platform::SerialOpenError::kNotFound:
      return OPEN_FAILURE_NOT_FOUND;
    case platform::SerialOpenError::kInUse:
      return OPEN_FAILURE_IN_USE;
    case platform::SerialOpenError::kPermissionDenied:
      return OPEN_FAILURE_PERMISSION_DENIED;
    case platform::SerialOpenError::kNotSerial:
      return OPEN_FAILURE_NOT_SERIAL;
    case platform::SerialOpenError::kFailed:
      break;
  }
  return OPEN_FAILURE_OTHER;
}

void SetDeviceName(SerialLink& link, const std::string& path) {
  const size_t length = std::min(path.size(), sizeof link.deviceName - 1);
  std::memcpy(link.deviceName, path.data(), length);
  link.deviceName[length] = '\0';
}

// Runs one worker loop on its own thread between its running flag's set and
// clear. Nothing that goes wrong inside the loop may leave the thread.
uint32_t RunWorkerThread(SerialLink& link, std::atomic<bool>& keepRunning,
                         std::atomic<bool>& running,
                         void (*loop)(SerialLink&, std::atomic<bool>&)) {
  running = true;
  try {
    loop(link, keepRunning);
  } catch (...) {
    keepRunning = false;
  }
  running = false;
  return 0;
}

// The threads' entry routines; the argument is the link.
uint32_t ReceiveWorkerEntry(void* argument) {
  auto& link = *static_cast<SerialLink*>(argument);
  // Received bytes are time-critical: the driver's buffer is small.
  platform::RaiseCurrentThreadPriority();
  return RunWorkerThread(link, link.workers.rxKeepRunning, link.workers.rxRunning,
                         RunReceiveWorker);
}

uint32_t TransmitWorkerEntry(void* argument) {
  auto& link = *static_cast<SerialLink*>(argument);
  return RunWorkerThread(link, link.workers.txKeepRunning, link.workers.txRunning,
                         RunTransmitWorker);
}

}  // namespace

SerialLink::SerialLink(LinkQueues& queues, ReceiveSink& received, TrafficLog& rxLog,
                       TrafficLog& txLog, PostSendDelayFn postSendDelay)
    : queues(queues), received(received), rxLog(rxLog), txLog(txLog), postSendDelay(postSendDelay) {
  deviceName[0] = '\0';
}

SerialLink::~SerialLink() {
  // A failure to close is of no interest here.
  (void)Close();
}

ResultCode SerialLink::StartWorkers() {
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
    worker.thread = platform::Thread::Start(worker.entry, this);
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

void SerialLink::StopWorkers() {
  if (workers.stopEvent) workers.stopEvent->Set();
  workers.rxKeepRunning = false;
  workers.txKeepRunning = false;
  for (std::unique_ptr<platform::Thread>* thread : {&workers.rxThread, &workers.txThread}) {
    if (!*thread) continue;
    // A worker notices the stop within one pass of its loop. One that is
    // held up beyond kWorkerStopWaitMs (outside its own waits) still uses
    // the device, the stop event and the link, which are released once this
    // returns: it is waited for until it has ended.
    if (!(*thread)->Join(kWorkerStopWaitMs)) (*thread)->Join(platform::kInfinite);
    thread->reset();
  }
  workers.stopEvent.reset();
}

ResultCode SerialLink::Close() {
  std::lock_guard<platform::CriticalSection> lock(portLock);
  if (!portHandle) return RC_OK;

  queues.FlushAll();
  StopWorkers();
  // The device counts as closed whether or not the system agrees.
  const bool closed = portHandle->Close();
  portHandle.reset();
  return closed ? RC_OK : RC_CLOSE_FAILED;
}

ResultCode SerialLink::Open(int32_t number, uint32_t baud) {
  std::lock_guard<platform::CriticalSection> lock(portLock);
  // Every failure leaves the port closed: no device held, no settings; and
  // records why.
  auto fail = [this](ResultCode code, int32_t reason) {
    if (portHandle) Close();
    portNumber = 0;
    baudRate = 0;
    deviceName[0] = '\0';
    openFailure = reason;
    return code;
  };

  if (!platform::IsValidPortNumber(number)) return fail(RC_BAD_PORT_NUMBER, OPEN_FAILURE_OTHER);
  if (portHandle) {
    if (number == portNumber && baud == baudRate) return RC_OK;
    const ResultCode closed = Close();
    if (closed != RC_OK) return fail(closed, OPEN_FAILURE_OTHER);
  }

  portNumber = number;
  const std::string path = platform::PortDevicePath(number);
  SetDeviceName(*this, path);

  // On the failure paths below the device is closed again as it goes out of
  // scope.
  platform::SerialOpenError error = platform::SerialOpenError::kFailed;
  std::unique_ptr<platform::SerialDevice> device = platform::SerialDevice::Open(path, &error);
  if (!device) return fail(RC_PORT_OPEN_FAILED, OpenFailureOf(error));
  switch (device->Configure(baud)) {
    case platform::SerialConfigResult::kGetFailed:
      return fail(RC_GET_COMM_STATE_FAILED, OPEN_FAILURE_NOT_SERIAL);
    case platform::SerialConfigResult::kSetFailed:
      return fail(RC_SET_COMM_STATE_FAILED, OPEN_FAILURE_BAUD_RATE);
    case platform::SerialConfigResult::kTimeoutsFailed:
      return fail(RC_SET_TIMEOUTS_FAILED, OPEN_FAILURE_OTHER);
    case platform::SerialConfigResult::kOk:
      break;
  }
  baudRate = baud;
  portHandle = std::move(device);
  openFailure = OPEN_FAILURE_NONE;

  // The port is open even if a worker did not start: the failure shows as a
  // missing worker, not in the result.
  (void)StartWorkers();
  return RC_OK;
}

bool SerialLink::Settings(int32_t& portNumberOut, uint32_t& baudRateOut) {
  std::lock_guard<platform::CriticalSection> lock(portLock);
  if (!PortIsOpen()) {
    portNumberOut = 0;
    baudRateOut = 0;
    return false;
  }
  portNumberOut = portNumber;
  baudRateOut = baudRate;
  return true;
}

int32_t SerialLink::OpenFailure() {
  std::lock_guard<platform::CriticalSection> lock(portLock);
  return openFailure;
}

int32_t SerialLink::Status() {
  // Open and close hold the lock while they start or stop the workers, so a
  // worker found not running here has ended (or never started) on its own:
  // the device failed or hung up.
  std::lock_guard<platform::CriticalSection> lock(portLock);
  if (!PortIsOpen()) return LINK_CLOSED;
  return workers.rxRunning && workers.txRunning ? LINK_OPEN : LINK_FAILED;
}

uint32_t SerialLink::TxPending() {
  // The queues are read before the busy flag: the worker raises the flag
  // before it takes a record, so a record is never missed between the two
  // (at worst it is counted twice for a moment). The flag of a worker that
  // has ended counts for nothing.
  uint32_t count = queues.Transmit().Size();
  if (workers.txBusy && workers.txRunning) ++count;
  return count;
}

}  // namespace corvane
