// NMEA 0183 as UDP datagrams: every sentence received, one datagram each,
// to each target (unicast or broadcast); a datagram the system does not
// take at once is dropped and counted.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <cstdint>
#include <vector>

#include "serve/endpoint.h"
#include "serve/output.h"
#include "serve/status.h"

namespace vcomms::serve {

class NmeaUdpOutput : public Output {
 public:
  explicit NmeaUdpOutput(asio::io_context& loop) : loop_(loop) {}

  // Opens a socket for sending to `to` (a status line says so); false, with
  // the reason on standard error, when it cannot.
  bool Open(const Endpoint& to, const Status& status);

  Kinds Takes() const override { return targets_.empty() ? kNoKind : kSentences; }
  void Deliver(std::span<const Record> batch) override;
  void LinkChanged(const LinkEvent&) override {}
  // "udpSent", "udpDropped".
  void AddStatistics(Value& server) const override;

 private:
  struct Target {
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint to;
  };
  asio::io_context& loop_;
  std::vector<Target> targets_;
  uint64_t sent_ = 0, dropped_ = 0;
};

}  // namespace vcomms::serve
