// POSIX events, threads and time.
//
// An event is an eventfd (a pipe-like descriptor on systems without eventfd)
// that polls readable while the event is signalled, so that it can be waited
// for together with a serial device in one poll().

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#if defined(__linux__)
#include <sys/eventfd.h>
#endif

#include "platform/platform.h"
#include "platform/posix/posix_wait.h"

namespace corvane::platform {

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

uint64_t SystemTimeAsFileTime() {
  // 1601-01-01 to 1970-01-01 is 11644473600 seconds.
  constexpr uint64_t kEpochDifference = 11644473600ull * 10000000ull;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kEpochDifference + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

void SleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

std::unique_ptr<Event> Event::Create(bool manualReset, bool initiallySet) {
#if defined(__linux__)
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return nullptr;
  std::unique_ptr<Event> event(new (std::nothrow) Event(fd, manualReset));
  if (!event) {
    close(fd);
    return nullptr;
  }
  if (initiallySet) event->Set();
  return event;
#else
#error "events need eventfd on this platform"
#endif
}

Event::~Event() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

void Event::Set() {
  const uint64_t one = 1;
  // The counter only needs to be non-zero; a saturated counter (EAGAIN) is
  // still signalled.
  ssize_t r;
  do {
    r = write(static_cast<int>(handle_), &one, sizeof one);
  } while (r < 0 && errno == EINTR);
}

void Event::Reset() {
  uint64_t value;
  ssize_t r;
  do {
    r = read(static_cast<int>(handle_), &value, sizeof value);
  } while (r < 0 && errno == EINTR);
}

bool Event::TryConsume() {
  uint64_t value;
  ssize_t r;
  do {
    r = read(static_cast<int>(handle_), &value, sizeof value);
  } while (r < 0 && errno == EINTR);
  return r == static_cast<ssize_t>(sizeof value);
}

WaitResult WaitAny(Event& first, Event* second, uint32_t timeoutMs) {
  const uint32_t start = TickCount();
  Event* events[2] = {&first, second};
  const nfds_t count = second ? 2 : 1;
  for (;;) {
    pollfd fds[2] = {{static_cast<int>(first.NativeHandle()), POLLIN, 0},
                     {second ? static_cast<int>(second->NativeHandle()) : -1, POLLIN, 0}};
    const int r = poll(fds, count, posix::RemainingMs(timeoutMs, start));
    if (r < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kFailed;
    }
    if (r == 0) return WaitResult::kTimeout;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents & (POLLERR | POLLNVAL)) return WaitResult::kFailed;
      if (fds[i].revents & POLLIN) {
        // A manual-reset event stays signalled; an auto-reset one is
        // consumed by this wait, unless another waiter got there first.
        if (events[i]->IsManualReset() || events[i]->TryConsume())
          return i == 0 ? WaitResult::kObject0 : WaitResult::kObject1;
      }
    }
  }
}

WaitResult WaitOne(Event& event, uint32_t timeoutMs) { return WaitAny(event, nullptr, timeoutMs); }

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// Shared between the Thread object and the running thread, so that either may
// go first.
struct Thread::State {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  pthread_t handle{};
  std::atomic<uint32_t> id{0};
  std::mutex mutex;
  std::condition_variable ended;
  bool hasEnded = false;
  bool joined = false;
};

namespace {

void* ThreadTrampoline(void* raw) {
  // The thread holds its own reference until it has signalled its end.
  auto* holder = static_cast<std::shared_ptr<Thread::State>*>(raw);
  std::shared_ptr<Thread::State> state = std::move(*holder);
  delete holder;
  state->id.store(CurrentThreadId());
  state->entry(state->argument);
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->hasEnded = true;
  }
  state->ended.notify_all();
  return nullptr;
}

}  // namespace

std::unique_ptr<Thread> Thread::Start(ThreadEntry entry, void* argument) {
  std::shared_ptr<State> state;
  try {
    state = std::make_shared<State>();
  } catch (...) {
    return nullptr;
  }
  state->entry = entry;
  state->argument = argument;
  // Everything is allocated before the thread is created, so that a null
  // result always means that `entry` will never run and the caller still
  // owns `argument`.
  std::unique_ptr<Thread> thread(new (std::nothrow) Thread(state));
  if (!thread) return nullptr;
  auto* holder = new (std::nothrow) std::shared_ptr<State>(state);
  if (!holder) {
    state->joined = true;  // nothing to join or detach
    return nullptr;
  }
  if (pthread_create(&state->handle, nullptr, ThreadTrampoline, holder) != 0) {
    delete holder;
    state->joined = true;
    return nullptr;
  }
  return thread;
}

Thread::~Thread() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->joined) return;
  state_->joined = true;
  if (state_->hasEnded) {
    lock.unlock();
    pthread_join(state_->handle, nullptr);
  } else {
    pthread_detach(state_->handle);
  }
}

bool Thread::Join(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->joined) return true;
  if (timeoutMs == kInfinite) {
    state_->ended.wait(lock, [&] { return state_->hasEnded; });
  } else if (!state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return state_->hasEnded; })) {
    return false;
  }
  state_->joined = true;
  lock.unlock();
  pthread_join(state_->handle, nullptr);
  return true;
}

bool Thread::HasEnded() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->hasEnded;
}

uint32_t Thread::Id() const {
  // The id is published by the thread as its first act; wait for it briefly.
  for (int i = 0; i < 1000 && state_->id.load() == 0; ++i) sched_yield();
  return state_->id.load();
}

bool Thread::IsCurrent() const { return state_->id.load() == CurrentThreadId(); }

void RaiseCurrentThreadPriority() {
#if defined(__linux__)
  // Under the default scheduler the nice value is per thread on Linux;
  // unprivileged processes are refused, which is ignored.
  const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), current - 1);
#endif
}

uint32_t CurrentThreadId() {
#if defined(__linux__)
  return static_cast<uint32_t>(syscall(SYS_gettid));
#else
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pthread_self()));
#endif
}

}  // namespace corvane::platform
