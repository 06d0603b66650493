// The hub of `vcomms serve`: it takes the batches of records that the
// library's receive callbacks hand to the event loop (Feed), makes each
// record a Record once, and hands each batch to every output that takes
// records now. It tells every output of the link's changes, and counts what
// was received. NMEA 2000 and BST records are handed to the loop only while
// an output takes them; else the callbacks only count them.
#pragma once

#include <asio/io_context.hpp>
#include <cstdint>
#include <vector>

#include "conversion.h"
#include "feed.h"
#include "output.h"
#include "output/value.h"
#include "record.h"

namespace vcomms::serve {

class Hub {
 public:
  // With `fields`, the JSON lines of NMEA 2000 records carry their decoded
  // fields (Record).
  Hub(asio::io_context& loop, const ConvertOptions& convert, bool fields);
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // `output` gets every batch and link event from now on; it must outlive
  // the hub's use of it (until Detach).
  void Add(Output& output);

  // Starts and stops taking the records of the link `handle`.
  void Attach(int32_t handle) { feed_.Attach(handle); }
  void Detach() { feed_.Detach(); }

  void LinkChanged(const LinkEvent& event);

  // The records received, by kind: "n2k", "n183", "bst"; and what the
  // conversion made of them: "converted", "notConverted", "convertSources".
  Value ReceivedStatistics() const;
  // What the hand-off to the loop dropped: "handOffDropped", and of it
  // "handOffDroppedN2k", "handOffDroppedN183", "handOffDroppedBst".
  Value HandOffStatistics() const;
  // Every output's own counters.
  void AddOutputStatistics(Value& server) const;

  uint64_t Sentences() const { return n183_; }
  uint64_t N2k() const { return n2k_ + feed_.N2kNotForwarded(); }
  uint64_t Bst() const { return bst_ + feed_.BstNotForwarded(); }

 private:
  void Deliver(Batch& batch);
  void TakesChanged();

  Feed feed_;
  Conversion conversion_;
  std::vector<Output*> outputs_;
  std::vector<Received> converted_;  // of the batch being delivered
  std::vector<size_t> madeAfter_;    // converted_'s size after each record
  std::vector<Record> records_;      // of the batch being delivered
  bool fields_;
  uint64_t n183_ = 0, n2k_ = 0, bst_ = 0;
};

}  // namespace vcomms::serve
