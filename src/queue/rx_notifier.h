// RxNotifier: turns the arrival of records in a queue into calls of a
// callback on a thread of the notifier's own.
//
// The owning queue calls Signal after it adds a record and Clear when it
// becomes empty or is flushed, both while it holds its own lock. While the
// notifier runs, its thread waits on one doorbell (platform/doorbell.h),
// rung for a wake-up (a stop, new periodic settings) or for data, the
// wake-up taken first when both are rung, and calls `callback` whenever it
// finds data rung: data stays rung until Clear, so a callback that reads one
// record per call is called once per record. When a wait times out, after
// `periodMs` or at the deadline of CallPeriodicIn, the periodic callback is
// called instead.
//
// Each start creates a fresh run: a thread together with its own doorbell, its
// own stop flag and its own copy of the callbacks, all shared between the
// notifier and that thread only. A thread that is still inside a slow
// callback when Stop gives up waiting therefore keeps what it uses alive,
// never serves a later registration and never touches the notifier again;
// once its call returns it sees its own stop flag and ends.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "corvane/vcomms.h"
#include "platform/platform.h"

namespace corvane {

class RxNotifier {
 public:
  // How long Stop waits for a running callback before it lets the thread
  // finish on its own.
  static constexpr uint32_t kStopWaitMs = 250;

  RxNotifier() = default;
  ~RxNotifier() { Stop(); }
  RxNotifier(const RxNotifier&) = delete;
  RxNotifier& operator=(const RxNotifier&) = delete;

  // The event callback and its context. The owner writes them only while the
  // notifier is stopped (between Stop and Start); a running thread keeps the
  // values it was started with.
  RxCallback callback = nullptr;
  VCommsContext callbackContext = 0;

  // Starts the thread if none runs: RC_OK, also when one already runs;
  // RC_THREAD_START_FAILED when the doorbell or the thread cannot be made, the
  // notifier then staying stopped.
  ResultCode Start() noexcept;

  // Stops the thread if one runs, waiting at most kStopWaitMs for it to end.
  // Called on the notifier's own thread (from inside its callback) it does
  // not wait for itself: the thread ends once the callback returns.
  void Stop() noexcept;

  // Stop, store the callback and its context, and Start if the callback is
  // not null: the registration of a receive callback. Safe to call from
  // several threads and from inside the callback itself.
  void Register(RxCallback newCallback, VCommsContext context) noexcept;

  // Stores the periodic callback, its context and the period (kInfinite for
  // none); a running thread uses the new values from its next wait on.
  void SetPeriodicCallback(RxCallback periodic, VCommsContext context, uint32_t periodMs) noexcept;

  // Calls the periodic callback once `delayMs` from now (by the system's
  // tick count), unless an earlier deadline is already set; the thread then
  // waits for nothing but its doorbell until the next deadline is set. So a
  // callback that is due only now and then costs no wake-ups in between.
  // The delay is relative, so that its owner may measure time by a clock of
  // its own.
  void CallPeriodicIn(uint32_t delayMs) noexcept;

  // Called by the owning queue, under its lock, after it added a record.
  void Signal() noexcept;
  // Called by the owning queue, under its lock, when it became empty.
  void Clear() noexcept;

  // Whether a thread was started and not yet stopped. A thread whose wait
  // failed has ended but still counts as running until Stop.
  bool IsRunning() const noexcept;

  struct Run;

 private:
  void StopLocked() noexcept;
  ResultCode StartLocked() noexcept;

  // Serialises Start, Stop and registration. Never taken by the thread.
  mutable std::mutex control_;
  std::unique_ptr<platform::Thread> thread_;

  // Guards `armed_`, `dataSet_`, `run_` (its doorbell) and the periodic fields
  // against the queue's Signal and Clear. Taken after the queue's lock.
  platform::CriticalSection lock_;
  bool armed_ = false;
  bool dataSet_ = false;  // whether the run's doorbell is rung for data
  std::shared_ptr<Run> run_;
  uint32_t periodMs_ = platform::kInfinite;
  bool deadlineSet_ = false;
  uint32_t deadline_ = 0;
  RxCallback periodicCallback_ = nullptr;
  VCommsContext periodicContext_ = 0;
};

}  // namespace corvane
