// Windows serial devices: a COM device opened for overlapped I/O.
//
// Reads and writes are overlapped, each with a completion event of its own,
// and every wait takes in the caller's stop event as well, so that a worker
// blocked on the line can always be woken. A read that has not completed
// when its wait times out stays issued, and the next Read waits for it
// again: the bytes it delivers are never lost.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/serial.h"
#include "platform/win32/win32.h"

namespace corvane::platform {

namespace {

// Line settings applied by Configure.
constexpr DWORD kInputQueueBytes = 1000;
constexpr DWORD kOutputQueueBytes = 256;
constexpr DWORD kReadIntervalTimeoutMs = 5;

// Bytes one read asks the driver for at most.
constexpr size_t kReadBufferSize = 4096;

SerialOpenError OpenErrorFromLastError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
      return SerialOpenError::kNotFound;
    // A COM port held by another program refuses a second open with either
    // of these.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return SerialOpenError::kInUse;
    default:
      return SerialOpenError::kFailed;
  }
}

}  // namespace

// The overlapped descriptors of the one read and the one write that can be
// under way, with their events and the read's own buffer. Both must stay in
// place until the system has finished with the request.
struct SerialDevice::Overlapped {
  OVERLAPPED read{};
  OVERLAPPED write{};
  bool readPending = false;
  // Bytes of a completed read not yet handed out (a later Read asked for
  // fewer bytes than the read that was issued delivered).
  size_t readStart = 0;
  size_t readEnd = 0;
  unsigned char readBuffer[kReadBufferSize];

  ~Overlapped() {
    if (read.hEvent) CloseHandle(read.hEvent);
    if (write.hEvent) CloseHandle(write.hEvent);
  }
};

SerialDevice::SerialDevice(intptr_t handle, std::unique_ptr<Overlapped> overlapped)
    : handle_(handle), overlapped_(std::move(overlapped)) {}

std::unique_ptr<SerialDevice> SerialDevice::Open(const std::string& path, SerialOpenError* error) {
  auto fail = [error](SerialOpenError reason) {
    if (error) *error = reason;
    return std::unique_ptr<SerialDevice>();
  };
  if (path.empty()) return fail(SerialOpenError::kNotFound);

  // Read and write, not shared, an existing device, overlapped.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(OpenErrorFromLastError(GetLastError()));

  // The completion events are manual-reset, as overlapped I/O requires.
  std::unique_ptr<Overlapped> overlapped(new (std::nothrow) Overlapped);
  if (overlapped) {
    overlapped->read.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    overlapped->write.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  if (!overlapped || !overlapped->read.hEvent || !overlapped->write.hEvent) {
    CloseHandle(handle);
    return fail(SerialOpenError::kFailed);
  }
  std::unique_ptr<SerialDevice> device(
      new (std::nothrow) SerialDevice(win32::FromHandle(handle), std::move(overlapped)));
  if (!device) {
    CloseHandle(handle);
    return fail(SerialOpenError::kFailed);
  }
  if (error) *error = SerialOpenError::kNone;
  return device;
}

SerialDevice::~SerialDevice() { Close(); }

SerialConfigResult SerialDevice::Configure(uint32_t baudRate) {
  if (!IsOpen()) return SerialConfigResult::kGetFailed;
  const HANDLE handle = win32::ToHandle(handle_);
  // A driver that cannot size its queues keeps its own; that is no failure.
  (void)SetupComm(handle, kInputQueueBytes, kOutputQueueBytes);

  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) return SerialConfigResult::kGetFailed;
  // Only these fields change; DTR and RTS control, XON/XOFF, the error and
  // special characters and binary mode stay as the driver reports them.
  dcb.BaudRate = baudRate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  if (!SetCommState(handle, &dcb)) return SerialConfigResult::kSetFailed;

  // A read waits without limit for its first byte and returns when its
  // buffer is full or the line has been quiet for 5 ms; writes have no
  // time-out. The waits on the completion events carry the time-outs.
  COMMTIMEOUTS timeouts;
  std::memset(&timeouts, 0, sizeof timeouts);
  timeouts.ReadIntervalTimeout = kReadIntervalTimeoutMs;
  if (!SetCommTimeouts(handle, &timeouts)) return SerialConfigResult::kTimeoutsFailed;
  return SerialConfigResult::kOk;
}

namespace {

// Waits for an overlapped request together with the stop event, which wins
// over a completion that is signalled at the same time.
enum class IoWait { kCompleted, kStopped, kTimeout, kFailed };

IoWait WaitForIo(HANDLE completion, Event* stop, uint32_t timeoutMs) {
  HANDLE handles[2];
  DWORD count = 0;
  if (stop) handles[count++] = win32::ToHandle(stop->NativeHandle());
  const DWORD completed = count;
  handles[count++] = completion;
  const DWORD r = WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
  if (r == WAIT_TIMEOUT) return IoWait::kTimeout;
  if (r == WAIT_OBJECT_0 + completed) return IoWait::kCompleted;
  if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + completed) return IoWait::kStopped;
  return IoWait::kFailed;
}

// Cancels an overlapped request and waits until the system has let go of its
// descriptor and buffer. Returns the bytes it transferred before it ended.
DWORD CancelAndFinish(HANDLE handle, OVERLAPPED& overlapped) {
  // The request may have been issued by a thread that has ended since, so
  // it is cancelled by its descriptor rather than by its thread.
  (void)CancelIoEx(handle, &overlapped);
  DWORD transferred = 0;
  (void)GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
  return transferred;
}

}  // namespace

IoResult SerialDevice::Read(void* buffer, size_t capacity, uint32_t timeoutMs, Event* stop) {
  if (!IsOpen()) return {IoStatus::kFailed, 0};
  const HANDLE handle = win32::ToHandle(handle_);
  Overlapped& io = *overlapped_;

  auto handOut = [&]() -> IoResult {
    const size_t n = std::min(capacity, io.readEnd - io.readStart);
    std::memcpy(buffer, io.readBuffer + io.readStart, n);
    io.readStart += n;
    return {IoStatus::kOk, n};
  };
  if (io.readStart < io.readEnd) return handOut();

  if (!io.readPending) {
    io.readStart = io.readEnd = 0;
    // Ask for what the driver holds, which completes at once; with nothing
    // there, for one byte, which completes as soon as the first arrives (the
    // line's quiet-time rule only ends reads that are still short). Either
    // way a read never waits for bytes that are not there yet.
    COMSTAT status;
    std::memset(&status, 0, sizeof status);
    DWORD errors = 0;
    size_t held = 0;
    if (ClearCommError(handle, &errors, &status)) held = status.cbInQue;
    const size_t want = std::max<size_t>(held, 1);
    const DWORD asked = static_cast<DWORD>(std::min({want, capacity, sizeof io.readBuffer}));
    ResetEvent(io.read.hEvent);
    if (::ReadFile(handle, io.readBuffer, asked, nullptr, &io.read)) {
      // Completed at once, possibly with no byte.
      DWORD got = 0;
      if (!GetOverlappedResult(handle, &io.read, &got, FALSE)) return {IoStatus::kFailed, 0};
      io.readEnd = got;
      return handOut();
    }
    if (GetLastError() != ERROR_IO_PENDING) return {IoStatus::kFailed, 0};
    io.readPending = true;
  }

  switch (WaitForIo(io.read.hEvent, stop, timeoutMs)) {
    case IoWait::kTimeout:
      // The read stays issued; the next call waits for it again.
      return {IoStatus::kTimeout, 0};
    case IoWait::kStopped:
      // The read is given up on this thread; bytes it may have taken are of
      // no use to a worker that stops.
      CancelAndFinish(handle, io.read);
      io.readPending = false;
      return {IoStatus::kStopped, 0};
    case IoWait::kFailed:
      CancelAndFinish(handle, io.read);
      io.readPending = false;
      return {IoStatus::kFailed, 0};
    case IoWait::kCompleted:
      break;
  }
  io.readPending = false;
  DWORD got = 0;
  if (!GetOverlappedResult(handle, &io.read, &got, FALSE)) return {IoStatus::kFailed, 0};
  io.readEnd = got;
  return handOut();
}

IoResult SerialDevice::Write(const void* data, size_t count, Event* stop) {
  if (!IsOpen()) return {IoStatus::kFailed, 0};
  if (count == 0) return {IoStatus::kOk, 0};
  const HANDLE handle = win32::ToHandle(handle_);
  OVERLAPPED& write = overlapped_->write;
  const DWORD asked = static_cast<DWORD>(count);

  ResetEvent(write.hEvent);
  if (!::WriteFile(handle, data, asked, nullptr, &write)) {
    // Any failure other than "under way" loses the bytes.
    if (GetLastError() != ERROR_IO_PENDING) return {IoStatus::kFailed, 0};
    switch (WaitForIo(write.hEvent, stop, kInfinite)) {
      case IoWait::kCompleted:
        break;
      case IoWait::kStopped: {
        const DWORD done = CancelAndFinish(handle, write);
        return {IoStatus::kStopped, done};
      }
      case IoWait::kTimeout:
      case IoWait::kFailed:
        return {IoStatus::kFailed, CancelAndFinish(handle, write)};
    }
  }
  DWORD done = 0;
  if (!GetOverlappedResult(handle, &write, &done, FALSE)) return {IoStatus::kFailed, done};
  return {done == asked ? IoStatus::kOk : IoStatus::kFailed, done};
}

bool SerialDevice::Close() {
  if (!IsOpen()) return true;
  const HANDLE handle = win32::ToHandle(handle_);
  handle_ = kClosed;
  // A read left issued by a worker that has ended still owns the buffer.
  if (overlapped_->readPending) {
    CancelAndFinish(handle, overlapped_->read);
    overlapped_->readPending = false;
  }
  overlapped_->readStart = overlapped_->readEnd = 0;
  return CloseHandle(handle) != FALSE;
}

}  // namespace corvane::platform
