/*
 * Sends each sentence as one datagram to each target, from a socket opened per target by Open.
 * Nothing is queued or retried here.
 */
#include "nmea_udp.h"

#include <iostream>

namespace vcomms::serve {

using asio::ip::udp;

bool NmeaUdpOutput::Open(const Endpoint& where, const Status& status) {
  asio::error_code ec;
  const udp::endpoint to(asio::ip::make_address(where.host), where.port);
  Target t{udp::socket(loop_), to};
  t.socket.open(to.protocol(), ec);
  // With a full send buffer a non-blocking send fails at once instead of stalling the loop.
  if (!ec) t.socket.non_blocking(true, ec);
  if (ec) {
    std::cerr << "vcomms: " << where.Text() << ": cannot send UDP (" << ec.message() << ")"
              << std::endl;
    return false;
  }
  // A broadcast address needs the option; a unicast one does not mind it.
  if (to.address().is_v4()) t.socket.set_option(asio::socket_base::broadcast(true), ec);
  status.Sending("nmea-udp", "NMEA 0183 sentences", where);
  const bool first = targets_.empty();
  targets_.push_back(std::move(t));
  if (first) TakesChanged();
  return true;
}

void NmeaUdpOutput::Deliver(std::span<const Record> batch) {
  for (const Record& r : batch) {
    if (r.Kind() != kSentences) continue;
    const Line& line = r.SentenceLine();
    for (Target& t : targets_) {
      asio::error_code ec;
      t.socket.send_to(asio::buffer(*line), t.to, 0, ec);
      // Counted per target: one sentence to three targets adds three in all.
      ++(ec ? dropped_ : sent_);
    }
  }
}

void NmeaUdpOutput::AddStatistics(Value& server) const {
  server["udpSent"] = sent_;
  server["udpDropped"] = dropped_;
}

}  // namespace vcomms::serve
