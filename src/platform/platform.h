// The platform layer: the only place that talks to the operating system for
// threads, events, locks, time, serial devices and files. Each platform has
// its own folder (posix/, win32/) implementing these declarations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace corvane::platform {

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

// A 32-bit millisecond counter that wraps like the Windows tick count. Only
// unsigned differences of two readings are meaningful.
uint32_t TickCount();

// The wall-clock time as a FILETIME: 100 ns units since 1601-01-01 UTC.
uint64_t SystemTimeAsFileTime();

void SleepMs(uint32_t ms);

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

// A manual- or auto-reset event. A manual-reset event stays signalled until
// Reset; a wait on an auto-reset event consumes the signal.
class Event {
 public:
  // Returns null when the event cannot be created.
  static std::unique_ptr<Event> Create(bool manualReset, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsManualReset() const { return manualReset_; }

  // The system object behind the event, for waits together with device I/O
  // inside the platform layer: on POSIX a descriptor that polls readable
  // while the event is signalled, on Windows the event's HANDLE.
  intptr_t NativeHandle() const { return handle_; }

  // Consumes the signal of an auto-reset event after a poll reported it.
  // Returns false when another waiter took it first.
  bool TryConsume();

 private:
  Event(intptr_t handle, bool manualReset) : handle_(handle), manualReset_(manualReset) {}
  intptr_t handle_;
  bool manualReset_;
};

enum class WaitResult { kObject0, kObject1, kTimeout, kFailed };

// Waits until `event` is signalled or the time-out passes.
WaitResult WaitOne(Event& event, uint32_t timeoutMs);

// Waits until either event is signalled or the time-out passes. When both are
// signalled the lower index wins. `second` may be null.
WaitResult WaitAny(Event& first, Event* second, uint32_t timeoutMs);

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

// A recursive lock: a Windows critical section, or a recursive mutex
// elsewhere.
class CriticalSection {
 public:
#if defined(_WIN32)
  CriticalSection();
  ~CriticalSection();
  void Enter();
  void Leave();
#else
  CriticalSection() = default;
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
#endif
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  // Names as BasicLockable, so std::lock_guard and std::scoped_lock work.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
#if defined(_WIN32)
  // The CRITICAL_SECTION itself, kept opaque so that <windows.h> stays out
  // of the library's headers (its size is checked where it is used).
  alignas(void*) unsigned char section_[sizeof(void*) == 4 ? 24 : 40];
#else
  std::recursive_mutex mutex_;
#endif
};

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

using ThreadEntry = uint32_t (*)(void* argument);

// A started thread. Destroying the object does not stop the thread: a thread
// that is still running is detached and finishes on its own.
class Thread {
 public:
  // Starts `entry(argument)` at once. Returns null when it cannot start;
  // `entry` then never runs and `argument` is still the caller's.
  static std::unique_ptr<Thread> Start(ThreadEntry entry, void* argument);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Waits for the thread to end, at most `timeoutMs`. True when it has ended.
  bool Join(uint32_t timeoutMs);
  bool HasEnded() const;
  uint32_t Id() const;
  // True when called on this thread itself.
  bool IsCurrent() const;

  struct State;

 private:
  explicit Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Raises the calling thread's priority one step above normal where the system
// permits it; a refusal is ignored.
void RaiseCurrentThreadPriority();
uint32_t CurrentThreadId();

}  // namespace corvane::platform
