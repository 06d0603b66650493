#include "queue/rx_notifier.h"

#include <atomic>
#include <new>

#include "platform/caller_code.h"
#include "platform/doorbell.h"

namespace corvane {

// What one started thread uses, shared by the notifier (until Stop) and the
// thread (until it ends).
struct RxNotifier::Run {
  // Rung for data while the queue holds new records; for a wake-up to
  // re-read the period, the deadline and the stop flag.
  std::unique_ptr<platform::Doorbell> bell;
  std::atomic<bool> stopRequested{false};
  RxCallback callback = nullptr;  // fixed for the run
  VCommsContext callbackContext = 0;

  platform::CriticalSection lock;  // guards the periodic fields and the deadline
  uint32_t periodMs = platform::kInfinite;
  RxCallback periodicCallback = nullptr;
  VCommsContext periodicContext = 0;
  bool deadlineSet = false;
  uint32_t deadline = 0;  // tick count by which the periodic callback is due
};

namespace {

// Whether tick count `a` comes before `b` (wrap-around safe).
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// A callback is caller code; whatever it throws ends here, not the process.
void Call(RxCallback function, VCommsContext context) {
  platform::RunCallerCode([&] { function(context); });
}

uint32_t NotifierThread(void* argument) {
  std::shared_ptr<RxNotifier::Run> run;
  {
    auto* holder = static_cast<std::shared_ptr<RxNotifier::Run>*>(argument);
    run = std::move(*holder);
    delete holder;
  }
  while (!run->stopRequested.load()) {
    // The wait ends after the period, or at the deadline if one comes
    // sooner; with neither it has no time-out at all.
    uint32_t waitMs;
    bool forDeadline = false;  // the wait ends at the deadline, not after the period
    {
      std::lock_guard<platform::CriticalSection> hold(run->lock);
      waitMs = run->periodMs;
      if (run->deadlineSet) {
        const int32_t left = static_cast<int32_t>(run->deadline - platform::TickCount());
        const uint32_t untilDeadline = left > 0 ? static_cast<uint32_t>(left) : 0;
        if (untilDeadline < waitMs) {
          waitMs = untilDeadline;
          forDeadline = true;
        }
      }
    }
    const platform::Doorbell::Rung woke = run->bell->Wait(waitMs);
    if (woke == platform::Doorbell::Rung::kFailed) break;
    if (run->stopRequested.load()) break;
    if (woke == platform::Doorbell::Rung::kData) {
      if (run->callback) Call(run->callback, run->callbackContext);
    } else if (woke == platform::Doorbell::Rung::kTimeout) {
      RxCallback periodic;
      VCommsContext context;
      {
        std::lock_guard<platform::CriticalSection> hold(run->lock);
        periodic = run->periodicCallback;
        context = run->periodicContext;
        // A deadline is met once: the callback sets the next one if it
        // wants one. A wait that ended a tick early waits on.
        const bool reached = run->deadlineSet && !Before(platform::TickCount(), run->deadline);
        if (reached) run->deadlineSet = false;
        if (forDeadline && !reached) periodic = nullptr;
      }
      if (periodic) Call(periodic, context);
    }
    // kWake: the wait took the wake-up; loop round.
  }
  return 0;
}

}  // namespace

ResultCode RxNotifier::Start() noexcept {
  std::lock_guard<std::mutex> control(control_);
  return StartLocked();
}

void RxNotifier::Stop() noexcept {
  std::lock_guard<std::mutex> control(control_);
  StopLocked();
}

void RxNotifier::Register(RxCallback newCallback, VCommsContext context) noexcept {
  std::lock_guard<std::mutex> control(control_);
  StopLocked();
  callback = newCallback;
  callbackContext = context;
  if (newCallback) (void)StartLocked();
}

bool RxNotifier::IsRunning() const noexcept {
  std::lock_guard<std::mutex> control(control_);
  return thread_ != nullptr;
}

ResultCode RxNotifier::StartLocked() noexcept {
  if (thread_) return RC_OK;

  std::shared_ptr<Run> run;
  try {
    run = std::make_shared<Run>();
  } catch (...) {
    return RC_THREAD_START_FAILED;
  }
  run->bell = platform::Doorbell::Create();
  if (!run->bell) return RC_THREAD_START_FAILED;
  run->callback = callback;
  run->callbackContext = callbackContext;

  auto* holder = new (std::nothrow) std::shared_ptr<Run>(run);
  if (!holder) return RC_THREAD_START_FAILED;
  {
    // The periodic fields are copied and the run published under one hold
    // of the lock, so that a concurrent SetPeriodicCallback reaches either
    // the notifier's fields before the copy or the run after it.
    std::lock_guard<platform::CriticalSection> hold(lock_);
    {
      std::lock_guard<platform::CriticalSection> holdRun(run->lock);
      run->periodMs = periodMs_;
      run->periodicCallback = periodicCallback_;
      run->periodicContext = periodicContext_;
      run->deadlineSet = deadlineSet_;
      run->deadline = deadline_;
    }
    deadlineSet_ = false;  // the run has it now
    run_ = run;
    armed_ = true;
    dataSet_ = false;
  }
  thread_ = platform::Thread::Start(NotifierThread, holder);
  if (thread_) return RC_OK;

  delete holder;  // the thread never ran
  std::lock_guard<platform::CriticalSection> hold(lock_);
  run_.reset();
  armed_ = false;
  return RC_THREAD_START_FAILED;
}

void RxNotifier::StopLocked() noexcept {
  if (!thread_) return;
  std::shared_ptr<Run> run;
  {
    std::lock_guard<platform::CriticalSection> hold(lock_);
    run = run_;
    armed_ = false;
    if (run && dataSet_) run->bell->ClearData();
    dataSet_ = false;
  }
  if (run) {
    run->stopRequested.store(true);
    run->bell->RingWake();
  }
  // Waiting for ourselves would only stall the callback that asked.
  if (!thread_->IsCurrent()) (void)thread_->Join(kStopWaitMs);
  {
    // From here on Signal and Clear find no doorbell; a thread that runs on
    // keeps its own reference to the run.
    std::lock_guard<platform::CriticalSection> hold(lock_);
    run_.reset();
  }
  thread_.reset();  // a thread still running is detached and ends on its own
}

void RxNotifier::SetPeriodicCallback(RxCallback periodic, VCommsContext context,
                                     uint32_t periodMs) noexcept {
  std::lock_guard<platform::CriticalSection> hold(lock_);
  periodicCallback_ = periodic;
  periodicContext_ = context;
  periodMs_ = periodMs;
  if (run_) {
    {
      std::lock_guard<platform::CriticalSection> holdRun(run_->lock);
      run_->periodicCallback = periodic;
      run_->periodicContext = context;
      run_->periodMs = periodMs;
    }
    run_->bell->RingWake();
  }
}

void RxNotifier::CallPeriodicIn(uint32_t delayMs) noexcept {
  std::lock_guard<platform::CriticalSection> hold(lock_);
  const uint32_t deadline = platform::TickCount() + delayMs;
  if (!run_) {
    // Kept for the next start.
    if (!deadlineSet_ || Before(deadline, deadline_)) {
      deadlineSet_ = true;
      deadline_ = deadline;
    }
    return;
  }
  {
    // The earlier deadline stands: the callback, once called, sets the next.
    std::lock_guard<platform::CriticalSection> holdRun(run_->lock);
    if (run_->deadlineSet && !Before(deadline, run_->deadline)) return;
    run_->deadlineSet = true;
    run_->deadline = deadline;
  }
  run_->bell->RingWake();
}

void RxNotifier::Signal() noexcept {
  std::lock_guard<platform::CriticalSection> hold(lock_);
  // Data only needs ringing on its way from clear to rung; later
  // signals would be redundant system calls on the receive path.
  if (run_ && armed_ && !dataSet_) {
    run_->bell->RingData();
    dataSet_ = true;
  }
}

void RxNotifier::Clear() noexcept {
  std::lock_guard<platform::CriticalSection> hold(lock_);
  if (!run_) return;
  armed_ = true;
  if (dataSet_) {
    run_->bell->ClearData();
    dataSet_ = false;
  }
}

}  // namespace corvane
