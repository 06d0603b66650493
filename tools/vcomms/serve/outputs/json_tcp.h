// JSON lines over TCP: every record as one JSON line (as `vcomms monitor
// --json` writes it), the link's changes, the statistics every
// --statistics seconds, and the answers to the requests a client sends, one
// JSON object a line (requests.h).
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "serve/output.h"
#include "serve/requests.h"
#include "serve/tcp_clients.h"
#include "serve/tcp_session.h"
#include "serve/writer.h"

namespace vcomms::serve {

class JsonTcpOutput : public Output, public TcpProtocol {
 public:
  // `statistics` gives the server's statistics now (a "statistics" reply
  // and line); `queries` runs the information requests.
  JsonTcpOutput(asio::io_context& loop, TcpClients& clients, Writer& writer, QueryWorker& queries,
                std::function<Value()> statistics, double statisticsSeconds,
                bool convertedSentences = false);

  Kinds Takes() const override { return sessions_.empty() ? kNoKind : kAllKinds; }
  void Deliver(std::span<const Record> batch) override;
  void LinkChanged(const LinkEvent& event) override;

  const char* Name() const override { return "json-tcp"; }
  const char* Text() const override { return "JSON"; }
  size_t MaxLine() const override { return 64 * 1024; }
  std::string RefusalLine(const std::string& why) const override;
  void Opened(const SessionPtr& s) override;
  void Closed(const SessionPtr& s) override;
  void OnLine(const SessionPtr& s, std::string_view line) override;
  void OnOverlong(const SessionPtr& s, const std::string& why) override;

 private:
  static void Answer(const SessionPtr& s, const Value& v);
  void ToAll(const Value& v);
  void LearnTransmitList(const Value& infoOutcome);
  void Carry(const SessionPtr& s, const Request& request);
  void ScheduleStatistics();

  asio::io_context& loop_;
  TcpClients& clients_;
  Writer& writer_;
  QueryWorker& queries_;
  std::function<Value()> statistics_;
  double statisticsSeconds_;
  asio::steady_timer statisticsTimer_;
  Sessions sessions_;
  LinkEvent link_;  // the latest
  // The gateway's transmit PGN list, once an info request has read it: a
  // send of a PGN that is not in it gets a note that the gateway drops it.
  std::optional<std::vector<uint32_t>> transmitted_;
  bool convertedSentences_;  // whether converted sentences go to the clients too
};

}  // namespace vcomms::serve
