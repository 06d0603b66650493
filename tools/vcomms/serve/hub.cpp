#include "hub.h"

#include <span>

#include "requests.h"

namespace vcomms::serve {

Hub::Hub(asio::io_context& loop, const ConvertOptions& convert, bool fields)
    : feed_(loop, [this](Batch& batch) { Deliver(batch); }),
      conversion_(convert),
      fields_(fields) {}

void Hub::Add(Output& output) {
  outputs_.push_back(&output);
  output.OnTakesChanged([this] { TakesChanged(); });
  TakesChanged();
}

void Hub::TakesChanged() {
  unsigned takes = kNoKind;
  for (const Output* o : outputs_) takes |= o->Takes();
  // The conversion needs the NMEA 2000 messages while an output takes sentences.
  feed_.ForwardAll((takes & (kN2k | kBst)) != 0 || (conversion_.On() && (takes & kSentences) != 0));
}

void Hub::Deliver(Batch& batch) {
  records_.clear();
  converted_.clear();
  // The sentences made from each message follow it; they are made first,
  // so that the records can point into a vector that no longer grows.
  std::vector<size_t>& madeAfter = madeAfter_;
  madeAfter.assign(batch.size(), 0);
  if (conversion_.On()) {
    for (size_t i = 0; i < batch.size(); ++i) {
      conversion_.Convert(batch[i], converted_);
      madeAfter[i] = converted_.size();
    }
  }
  records_.reserve(batch.size() + converted_.size());
  size_t next = 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    const Record& record = records_.emplace_back(batch[i], fields_);
    ++(record.Kind() == kSentences ? n183_ : record.Kind() == kN2k ? n2k_ : bst_);
    for (; next < madeAfter[i]; ++next) records_.emplace_back(converted_[next]);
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
  Value received{{"n2k", N2k()}, {"n183", n183_}, {"bst", Bst()}};
  return Joined(received, conversion_.Statistics());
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
