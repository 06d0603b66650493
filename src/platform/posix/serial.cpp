// POSIX serial devices.
//
// The descriptor is non-blocking; every wait is a poll() on the device
// together with the caller's stop event, so a reader or writer can always be
// woken. The device is opened and held exclusively as
// platform/posix/exclusive_open.h describes.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/posix/exclusive_open.h"
#include "platform/posix/posix_wait.h"
#include "platform/posix/serial_line.h"
#include "platform/serial.h"

namespace corvane::platform {

namespace {

// True when `event` is signalled according to a poll result; consumes the
// signal of an auto-reset event.
bool Signalled(Event* event, const pollfd& entry) {
  if (!event || !(entry.revents & POLLIN)) return false;
  return event->IsManualReset() || event->TryConsume();
}

}  // namespace

// Nothing of the device's I/O needs system state beyond its descriptor here.
struct SerialDevice::Overlapped {};

SerialDevice::SerialDevice(intptr_t handle, std::unique_ptr<Overlapped> overlapped)
    : handle_(handle), overlapped_(std::move(overlapped)) {}

std::unique_ptr<SerialDevice> SerialDevice::Open(const std::string& path, SerialOpenError* error) {
  auto fail = [error](SerialOpenError reason) {
    if (error) *error = reason;
    return std::unique_ptr<SerialDevice>();
  };
  SerialOpenError openError = SerialOpenError::kFailed;
  const int fd = posix::OpenExclusive(path, &openError);
  if (fd < 0) return fail(openError);

  auto failClosing = [&](SerialOpenError reason) {
    posix::CloseExclusive(fd);
    return fail(reason);
  };
  std::unique_ptr<SerialDevice> device(new (std::nothrow) SerialDevice(fd, nullptr));
  if (!device) return failClosing(SerialOpenError::kFailed);
  if (error) *error = SerialOpenError::kNone;
  return device;
}

SerialDevice::~SerialDevice() { Close(); }

SerialConfigResult SerialDevice::Configure(uint32_t baudRate) {
  if (!IsOpen()) return SerialConfigResult::kGetFailed;
  return posix::ConfigureRawLine(static_cast<int>(handle_), baudRate);
}

IoResult SerialDevice::Read(void* buffer, size_t capacity, uint32_t timeoutMs, Event* stop) {
  if (!IsOpen()) return {IoStatus::kFailed, 0};
  const int fd = static_cast<int>(handle_);
  const uint32_t start = timeoutMs == kInfinite ? 0 : TickCount();
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0},
                     {stop ? static_cast<int>(stop->NativeHandle()) : -1, POLLIN, 0}};
    const int ready = poll(fds, 2, posix::RemainingMs(timeoutMs, start));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return {IoStatus::kFailed, 0};
    }
    if (Signalled(stop, fds[1])) return {IoStatus::kStopped, 0};
    if (ready == 0) return {IoStatus::kTimeout, 0};
    // Data that arrived before a hang-up is still delivered; the hang-up is
    // reported by the read after it.
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(fd, buffer, capacity);
      if (n > 0) return {IoStatus::kOk, static_cast<size_t>(n)};
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      // A read of 0 bytes on a terminal is the end of the line (hang-up);
      // an error such as EIO means the device has gone.
      return {IoStatus::kFailed, 0};
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return {IoStatus::kFailed, 0};
    // Only an auto-reset stop event taken by another waiter is left; wait on.
  }
}

IoResult SerialDevice::Write(const void* data, size_t count, Event* stop) {
  if (!IsOpen()) return {IoStatus::kFailed, 0};
  const int fd = static_cast<int>(handle_);
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (!(n < 0 && errno == EAGAIN)) return {IoStatus::kFailed, done};
    // The driver's buffer is full: wait until it takes more.
    pollfd fds[2] = {{fd, POLLOUT, 0},
                     {stop ? static_cast<int>(stop->NativeHandle()) : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return {IoStatus::kFailed, done};
    }
    if (Signalled(stop, fds[1])) return {IoStatus::kStopped, done};
    if (!(fds[0].revents & POLLOUT) && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
      return {IoStatus::kFailed, done};
  }
  return {IoStatus::kOk, done};
}

bool SerialDevice::Close() {
  if (!IsOpen()) return true;
  const int fd = static_cast<int>(handle_);
  handle_ = kClosed;
  return posix::CloseExclusive(fd);
}

}  // namespace corvane::platform
