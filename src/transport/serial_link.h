// SerialLink: the serial side of one instance. It opens and closes the port,
// and while the port is open runs the two workers that connect the device to
// the instance's queues: the receive worker reads the device and files what
// it decodes into the receive sink, the transmit worker frames what the
// transmit queues hold and writes it. Both log the bytes they move and feed
// their direction's loading meter.
//
// While the workers run, `portHandle` and `workers.stopEvent` stay valid and
// unchanged: StopWorkers waits until both threads have ended before either is
// released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codec/counter.h"
#include "codec/stream_decoder.h"
#include "corvane/vcomms.h"
#include "log/traffic_log.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/serial.h"
#include "queue/link_queues.h"
#include "transport/loading_meter.h"
#include "transport/transmit_buffer.h"
#include "transport/worker_threads.h"

namespace corvane {

// Milliseconds the transmit worker pauses after it has written `message`,
// so that the gateway can act on a device command before the next message.
using PostSendDelayFn = uint32_t (*)(const BstMessage& message);

// Time StopWorkers gives each worker to end before it reports the worker as
// late (the worker is then still waited for; see StopWorkers).
constexpr uint32_t kWorkerStopWaitMs = 200;
// Time StartWorkers gives each worker to report that it runs.
constexpr uint32_t kWorkerStartWaitMs = 500;

// What the link's workers have done since it was built. Each counter has one
// writer: the receive worker the first and the last, the transmit worker the
// others.
struct LinkCounters {
  Counter bytesReceived;
  Counter bytesSent;
  Counter writes;
  Counter writesFailed;  // failed or cut short
  Counter linkFailures;  // the device failed or vanished under the receive worker
};

struct SerialLink {
  // The workers file into `received`, drain the transmit queues of
  // `queues`, log into `rxLog` and `txLog` and pause after each BST message
  // as `postSendDelay` says. All of them must outlive the link.
  SerialLink(LinkQueues& queues, ReceiveSink& received, TrafficLog& rxLog, TrafficLog& txLog,
             PostSendDelayFn postSendDelay);
  // Closes the port, stopping both workers.
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Opens port `portNumber` at `baudRate` (closing a port on other settings
  // first) and starts the workers. The port counts as open even if a worker
  // did not start; that shows in Status. Behind VCommsOpen.
  ResultCode Open(int32_t portNumber, uint32_t baudRate);

  // Flushes the six queues, stops the workers and closes the device. RC_OK
  // when the port was closed already. Behind VCommsClose.
  ResultCode Close();

  // The port number and baud rate of the open port; false, with both 0,
  // while it is closed.
  bool Settings(int32_t& portNumberOut, uint32_t& baudRateOut);

  // Why the last Open failed, as an OPEN_FAILURE_ value; OPEN_FAILURE_NONE
  // before any failure and after a successful open.
  int32_t OpenFailure();

  // LINK_CLOSED, LINK_OPEN, or LINK_FAILED when the port is open but a
  // worker has ended (the device failed or hung up) or never started.
  int32_t Status();

  // Records in the three transmit queues, plus 1 while the transmit worker
  // is writing one or pausing after it.
  uint32_t TxPending();

  bool PortIsOpen() const { return portHandle != nullptr; }

  // Starts the workers that are not running. RC_THREAD_START_FAILED when the
  // stop event or a thread cannot be created or a thread did not report
  // running in time. Used only by Open.
  ResultCode StartWorkers();
  // Wakes and stops both workers and waits until they have ended. Used only
  // by Close.
  void StopWorkers();

  // --- the port ---
  // The open device; null while the port is closed.
  std::unique_ptr<platform::SerialDevice> portHandle;
  // Device path of the port being opened or open; emptied by a failed open.
  char deviceName[platform::kMaxDevicePathLength + 1];
  // COM port number of the last open (0 after a failed open) and the baud
  // rate applied (0 after a failed open).
  int32_t portNumber = 0;
  uint32_t baudRate = 0;
  // Held by open, close and the port queries, so that a query from another
  // thread never sees a port half opened or closed.
  platform::CriticalSection portLock;
  // The reason of the last failed open (under portLock).
  int32_t openFailure = OPEN_FAILURE_NONE;

  // --- what the workers use ---
  // The tick count by which the workers stamp and measure (see UseClock).
  uint32_t Now() const { return clock_.load(std::memory_order_acquire)->Now(); }
  // Measures by `clock` from now on; set before the port is opened (the
  // workers read it with every read and write). `clock` outlives the link.
  void UseClock(const platform::Clock& clock) { clock_.store(&clock, std::memory_order_release); }

 private:
  std::atomic<const platform::Clock*> clock_{&platform::SystemClock()};

 public:
  LoadingMeter rxLoading{Now()};  // fed by the receive worker
  LoadingMeter txLoading{Now()};  // fed by the transmit worker
  WorkerThreads workers;
  TransmitBuffer transmitBuffer;  // the transmit worker's output area
  StreamDecoder decoder;          // the receive worker's deserialisers
  LinkCounters counters;

  LinkQueues& queues;
  ReceiveSink& received;
  TrafficLog& rxLog;  // bytes read from the port
  TrafficLog& txLog;  // bytes written to the port
  PostSendDelayFn postSendDelay;
};

}  // namespace corvane
