// What `vcomms serve` serves to: each output (NMEA 0183 over TCP, as
// datagrams, JSON lines over TCP, ...) implements this interface, and the hub
// hands every output the same three things: the records of each batch the
// library hands over, the changes of the link, and a place in the server's
// statistics for its own counters. An output knows nothing of the others.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "output/value.h"
#include "record.h"

namespace vcomms::serve {

// A change of the link, as every output is told of it.
struct LinkEvent {
  int64_t unixMicros = 0;
  std::string event;   // "open", "vanished", "waiting", "reconnected"
  std::string device;  // the link's label
  bool up = false;     // whether the device is open after it
};

class Output {
 public:
  virtual ~Output() = default;

  // The kinds of record it takes now (an output without clients may take
  // none); it calls TakesChanged() whenever that changes.
  virtual Kinds Takes() const = 0;
  // The records of one batch, in the order they were read; records of the
  // kinds it does not take are among them.
  virtual void Deliver(std::span<const Record> batch) = 0;
  virtual void LinkChanged(const LinkEvent& event) = 0;
  // Adds its own counters, if it has any, to the server's statistics.
  virtual void AddStatistics(Value& /*server*/) const {}

  // The hub's: called when Takes() changes.
  void OnTakesChanged(std::function<void()> changed) { takesChanged_ = std::move(changed); }

 protected:
  void TakesChanged() {
    if (takesChanged_) takesChanged_();
  }

 private:
  std::function<void()> takesChanged_;
};

}  // namespace vcomms::serve
