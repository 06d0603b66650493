// NMEA 0183 over TCP: every sentence received, as it arrived and ending in
// CR LF, to every client; what a client sends is taken as sentences for
// the gateway (with --allow-write), checked before they go.
#pragma once

#include "serve/output.h"
#include "serve/tcp_clients.h"
#include "serve/tcp_session.h"
#include "serve/writer.h"

namespace vcomms::serve {

class NmeaTcpOutput : public Output, public TcpProtocol {
 public:
  NmeaTcpOutput(TcpClients& clients, Writer& writer) : clients_(clients), writer_(writer) {}

  Kinds Takes() const override { return sessions_.empty() ? kNoKind : kSentences; }
  void Deliver(std::span<const Record> batch) override;
  void LinkChanged(const LinkEvent&) override {}  // nothing a sentence reader would take

  const char* Name() const override { return "nmea-tcp"; }
  const char* Text() const override { return "NMEA 0183"; }
  // A sentence is at most 300 characters.
  size_t MaxLine() const override { return 1024; }
  void Opened(const SessionPtr& s) override;
  void Closed(const SessionPtr& s) override;
  void OnLine(const SessionPtr& s, std::string_view line) override;
  void OnOverlong(const SessionPtr& s, const std::string& why) override;

 private:
  // A line no NMEA 0183 reader takes for a sentence.
  static void Tell(const SessionPtr& s, const std::string& text);

  TcpClients& clients_;
  Writer& writer_;
  Sessions sessions_;
};

}  // namespace vcomms::serve
