// Windows events, locks, threads and time.
//
// Every thread of the library holds a reference on the module its code is
// in for as long as it runs, and gives it back as it exits. A process that
// unloads the library while an instance still runs threads therefore only
// drops its own reference: the code stays mapped under the running threads,
// and the module is detached when the last of them has gone. (Waiting for a
// thread to end inside the detach notification itself could never finish:
// a thread exits under the loader lock that the notification holds.)

#include "platform/win32/win32.h"

#include <new>

#include "platform/platform.h"

namespace corvane::platform {

// ---------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------

uint32_t TickCount() { return GetTickCount(); }

uint64_t SystemTimeAsFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

void SleepMs(uint32_t ms) { Sleep(ms); }

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

std::unique_ptr<Event> Event::Create(bool manualReset, bool initiallySet) {
  // Unnamed, default security.
  HANDLE handle =
      CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE, nullptr);
  if (!handle) return nullptr;
  std::unique_ptr<Event> event(new (std::nothrow) Event(win32::FromHandle(handle), manualReset));
  if (!event) CloseHandle(handle);
  return event;
}

Event::~Event() { CloseHandle(win32::ToHandle(handle_)); }

void Event::Set() { SetEvent(win32::ToHandle(handle_)); }

void Event::Reset() { ResetEvent(win32::ToHandle(handle_)); }

bool Event::TryConsume() {
  return WaitForSingleObject(win32::ToHandle(handle_), 0) == WAIT_OBJECT_0;
}

WaitResult WaitAny(Event& first, Event* second, uint32_t timeoutMs) {
  const HANDLE handles[2] = {win32::ToHandle(first.NativeHandle()),
                             second ? win32::ToHandle(second->NativeHandle()) : nullptr};
  // With several objects signalled the wait reports the lowest index, and
  // consumes the signal of that one only when it is an auto-reset event.
  switch (WaitForMultipleObjects(second ? 2 : 1, handles, FALSE, timeoutMs)) {
    case WAIT_OBJECT_0:
      return WaitResult::kObject0;
    case WAIT_OBJECT_0 + 1:
      return WaitResult::kObject1;
    case WAIT_TIMEOUT:
      return WaitResult::kTimeout;
    default:
      return WaitResult::kFailed;
  }
}

WaitResult WaitOne(Event& event, uint32_t timeoutMs) { return WaitAny(event, nullptr, timeoutMs); }

// ---------------------------------------------------------------------------
// Locks
// ---------------------------------------------------------------------------

namespace {

CRITICAL_SECTION* Section(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

}  // namespace

CriticalSection::CriticalSection() {
  static_assert(sizeof section_ == sizeof(CRITICAL_SECTION), "opaque critical section size");
  static_assert(alignof(CriticalSection) >= alignof(CRITICAL_SECTION));
  InitializeCriticalSection(Section(section_));
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(Section(section_)); }

void CriticalSection::Enter() { EnterCriticalSection(Section(section_)); }

void CriticalSection::Leave() { LeaveCriticalSection(Section(section_)); }

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

struct Thread::State {
  HANDLE handle = nullptr;
  DWORD id = 0;
  ~State() {
    if (handle) CloseHandle(handle);
  }
};

namespace {

// What a new thread needs; it takes this over and frees it.
struct StartInfo {
  ThreadEntry entry;
  void* argument;
  HMODULE module;  // the reference the thread gives back as it exits, or null
};

DWORD WINAPI ThreadTrampoline(LPVOID raw) {
  const StartInfo start = *static_cast<StartInfo*>(raw);
  delete static_cast<StartInfo*>(raw);
  DWORD code = 0;
  try {
    code = start.entry(start.argument);
  } catch (...) {
    // Nothing that goes wrong on a library thread may end the process.
  }
  // Releasing the module and ending the thread in one call: no code of the
  // module runs after its reference is gone.
  if (start.module) FreeLibraryAndExitThread(start.module, code);
  return code;
}

// A new reference on the module that holds this code (the library, or the
// program it is linked into), or null when none can be had.
HMODULE ReferenceOwnModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&ThreadTrampoline), &module)) {
    return nullptr;
  }
  return module;
}

}  // namespace

std::unique_ptr<Thread> Thread::Start(ThreadEntry entry, void* argument) {
  std::shared_ptr<State> state;
  try {
    state = std::make_shared<State>();
  } catch (...) {
    return nullptr;
  }
  std::unique_ptr<Thread> thread(new (std::nothrow) Thread(state));
  if (!thread) return nullptr;
  auto* start = new (std::nothrow) StartInfo{entry, argument, nullptr};
  if (!start) return nullptr;
  // Without its reference a thread could outlive the code it runs.
  start->module = ReferenceOwnModule();
  if (!start->module) {
    delete start;
    return nullptr;
  }
  // Default security and stack size, running at once.
  state->handle = CreateThread(nullptr, 0, ThreadTrampoline, start, 0, &state->id);
  if (!state->handle) {
    FreeLibrary(start->module);
    delete start;
    return nullptr;
  }
  return thread;
}

// Closing the handle leaves a running thread to finish on its own.
Thread::~Thread() = default;

bool Thread::Join(uint32_t timeoutMs) {
  return WaitForSingleObject(state_->handle, timeoutMs) == WAIT_OBJECT_0;
}

bool Thread::HasEnded() const { return WaitForSingleObject(state_->handle, 0) == WAIT_OBJECT_0; }

uint32_t Thread::Id() const { return state_->id; }

bool Thread::IsCurrent() const { return state_->id == GetCurrentThreadId(); }

void RaiseCurrentThreadPriority() {
  (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace corvane::platform
