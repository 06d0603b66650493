/*
 * Turns the system's device list into a numbered port list and answers description lookups from
 * it. Each enumeration asks the source afresh, keeps the devices whose names parse, and probes
 * ports through an index sorted by number. The two member vectors run in parallel, stay in source
 * order and are guarded by one lock, so a lookup reads what the last rebuild left.
 */
#include "ports/port_enumerator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>

namespace corvane {

bool ParseComPortName(std::string_view name, int32_t* number) {
  if (name.size() < 4) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return false;
  int64_t value = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return false;
    // Clamping at every digit keeps the product within int64 however long the name is:
    // COM99999999999 ends at 2147483647, which Enumerate then leaves out.
    value = std::min<int64_t>(value * 10 + (c - '0'), std::numeric_limits<int32_t>::max());
  }
  *number = static_cast<int32_t>(value);
  return true;
}

PortEnumerator::PortEnumerator(DeviceSource source, Probe probe) : source_(source), probe_(probe) {}

// The caller must hold lock_, since both vectors are replaced here.
void PortEnumerator::Rebuild() {
  std::vector<int32_t>().swap(portNumbers_);
  std::vector<std::string>().swap(portNames_);
  for (PortDevice& device : source_()) {
    int32_t number = 0;
    if (!ParseComPortName(device.portName, &number)) continue;
    portNumbers_.push_back(number);
    portNames_.push_back(std::move(device.description));
  }
}

ResultCode PortEnumerator::Enumerate(SerialPortList* out) {
  if (out == nullptr) return RC_NULL_ARGUMENT;
  std::memset(out, 0, sizeof *out);
  std::lock_guard guard(lock_);
  Rebuild();
  // Ascending by number; a stable sort keeps the system's order among
  // devices that report the same number.
  std::vector<size_t> order(portNumbers_.size());
  // Only indices are sorted: numbers {7, 3, 7} give the order {1, 0, 2}, and GetName(7) still
  // finds the device listed first.
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return portNumbers_[a] < portNumbers_[b]; });
  constexpr size_t kCapacity = sizeof(SerialPortList::port) / sizeof(SerialPortList::port[0]);
  size_t count = 0;
  for (size_t index : order) {
    const int32_t number = portNumbers_[index];
    if (number > kHighestListedPort || count == kCapacity) break;
    out->port[count] = number;
    // The probe runs under lock_, so GetName and Release on other threads wait until the last port
    // is probed.
    out->status[count] = probe_(number);
    ++count;
  }
  out->count = static_cast<int32_t>(count);
  return RC_OK;
}

const char* PortEnumerator::GetName(int32_t portNumber) {
  thread_local char nameBuffer[kNameBufferSize];
  std::lock_guard guard(lock_);
  nameBuffer[0] = '\0';
  const auto it = std::find(portNumbers_.begin(), portNumbers_.end(), portNumber);
  if (it != portNumbers_.end()) {
    const std::string& name = portNames_[static_cast<size_t>(it - portNumbers_.begin())];
    const size_t n = std::min(name.size(), kNameBufferSize - 1);
    std::memcpy(nameBuffer, name.data(), n);
    nameBuffer[n] = '\0';
  }
  return nameBuffer;
}

void PortEnumerator::Release() {
  // Declared before the guard, so the old contents are freed after the lock is released.
  std::vector<int32_t> numbers;
  std::vector<std::string> names;
  std::lock_guard<platform::CriticalSection> hold(lock_);
  numbers.swap(portNumbers_);
  names.swap(portNames_);
}

}  // namespace corvane
