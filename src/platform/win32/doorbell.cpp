// The doorbell on Windows: a manual-reset event for data and an auto-reset
// one for wake-ups, waited for together.
#include <new>

#include "platform/doorbell.h"

namespace corvane::platform {

std::unique_ptr<Doorbell> Doorbell::Create() {
  std::unique_ptr<Doorbell> bell(new (std::nothrow) Doorbell);
  if (!bell) return nullptr;
  bell->data_ = Event::Create(/*manualReset=*/true);
  bell->wake_ = Event::Create(/*manualReset=*/false);
  if (!bell->data_ || !bell->wake_) return nullptr;
  return bell;
}

void Doorbell::RingData() { data_->Set(); }
void Doorbell::ClearData() { data_->Reset(); }
void Doorbell::RingWake() { wake_->Set(); }

Doorbell::Rung Doorbell::Wait(uint32_t timeoutMs) {
  switch (WaitAny(*wake_, data_.get(), timeoutMs)) {
    case WaitResult::kObject0:
      return Rung::kWake;
    case WaitResult::kObject1:
      return Rung::kData;
    case WaitResult::kTimeout:
      return Rung::kTimeout;
    case WaitResult::kFailed:
      break;
  }
  return Rung::kFailed;
}

}  // namespace corvane::platform
