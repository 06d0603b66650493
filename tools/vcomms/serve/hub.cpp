#include "hub.h"

#include <span>

#include "output/traffic.h"

namespace vcomms::serve {

Hub::Hub(asio::io_context& loop) : feed_(loop, [this](Batch& batch) { Deliver(batch); }) {}

void Hub::Add(Output& output) {
  outputs_.push_back(&output);
  output.OnTakesChanged([this] { TakesChanged(); });
  TakesChanged();
}

void Hub::TakesChanged() {
  unsigned takes = kNoKind;
  for (const Output* o : outputs_) takes |= o->Takes();
  feed_.ForwardAll((takes & (kN2k | kBst)) != 0);
}

void Hub::Deliver(Batch& batch) {
  records_.clear();
  records_.reserve(batch.size());
  for (const Received& r : batch) {
    if (std::holds_alternative<N183Sentence>(r.record)) {
      ++n183_;
    } else if (std::holds_alternative<N2kMessage>(r.record)) {
      ++n2k_;
    } else {
      // NMEA 2000 carriers arrive decoded in the NMEA 2000 queue too.
      if (IsN2kCarrier(std::get<BstMessage>(r.record).id)) continue;
      ++bst_;
    }
    records_.emplace_back(r);
  }
  if (records_.empty()) return;
  const std::span<const Record> records(records_);
  for (Output* o : outputs_) {
    if (o->Takes() != kNoKind) o->Deliver(records);
  }
  records_.clear();  // the lines go once the outboxes are done with them
}

void Hub::LinkChanged(const LinkEvent& event) {
  for (Output* o : outputs_) o->LinkChanged(event);
}

Value Hub::ReceivedStatistics() const {
  return Value{{"n2k", N2k()}, {"n183", n183_}, {"bst", Bst()}};
}

Value Hub::HandOffStatistics() const { return Value{{"handOffDropped", feed_.Dropped()}}; }

void Hub::AddOutputStatistics(Value& server) const {
  for (const Output* o : outputs_) o->AddStatistics(server);
}

}  // namespace vcomms::serve
