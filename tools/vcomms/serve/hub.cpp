#include "hub.h"

#include <span>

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
    const Record& record = records_.emplace_back(r);
    ++(record.Kind() == kSentences ? n183_ : record.Kind() == kN2k ? n2k_ : bst_);
  }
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

Value Hub::HandOffStatistics() const {
  return Value{{"handOffDropped", feed_.Dropped()},
               {"handOffDroppedN2k", feed_.Dropped(kN2k)},
               {"handOffDroppedN183", feed_.Dropped(kSentences)},
               {"handOffDroppedBst", feed_.Dropped(kBst)}};
}

void Hub::AddOutputStatistics(Value& server) const {
  for (const Output* o : outputs_) o->AddStatistics(server);
}

}  // namespace vcomms::serve
