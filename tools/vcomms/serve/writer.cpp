#include "writer.h"

#include "link/link.h"

namespace vcomms::serve {
namespace {

ResultCode WriteRecord(int32_t h, const N2kMessage& m) { return VCommsN2K_Write(h, &m); }
ResultCode WriteRecord(int32_t h, const N183Sentence& s) { return VCommsN183_Write(h, &s); }
ResultCode WriteRecord(int32_t h, const BstMessage& b) { return VCommsBST_Write(h, &b); }

}  // namespace

bool Writer::Write(const SendRequest& send, InputCounts& client, std::string& error) {
  if (!linkUp_()) {
    error = "the device is not open (waiting for it to come back)";
    return false;
  }
  const int32_t h = link_.handle();
  const ResultCode rc = std::visit([&](const auto& r) { return WriteRecord(h, r); }, send.record);
  // A full transmit queue drops its oldest record and takes this one.
  if (rc != RC_OK && rc != RC_QUEUE_OVERFLOW) {
    error = std::string("the library did not take it: ") + VCommsResultText(rc);
    return false;
  }
  ++client.written;
  ++written_;
  return true;
}

}  // namespace vcomms::serve
