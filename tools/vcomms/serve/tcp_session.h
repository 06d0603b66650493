// One TCP client of `vcomms serve`, whatever it speaks: its socket, its
// bounded outbox (lines shared with the other clients, the oldest dropped
// when it is full), and its input split into lines of bounded length. What
// the lines mean is up to the client's protocol, the output that accepted
// it (TcpProtocol); the session only reads, writes and closes.
#pragma once

#include <array>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client_input.h"
#include "line.h"
#include "outbox.h"
#include "status.h"
#include "writer.h"

namespace vcomms::serve {

class TcpClients;
class TcpSession;
using SessionPtr = std::shared_ptr<TcpSession>;
// A protocol's clients, in the order they came.
using Sessions = std::map<uint64_t, SessionPtr>;

// What an output that serves TCP clients does with them.
class TcpProtocol {
 public:
  virtual ~TcpProtocol() = default;
  virtual const char* Name() const = 0;  // for the status lines: "nmea-tcp"
  virtual const char* Text() const = 0;  // "NMEA 0183"
  virtual size_t MaxLine() const = 0;    // the longest line a client may send
  // What a client refused for `why` is sent before it is closed (nothing
  // when empty).
  virtual std::string RefusalLine(const std::string& /*why*/) const { return {}; }
  // A client was accepted (its reading starts after this), and left.
  virtual void Opened(const SessionPtr& s) = 0;
  virtual void Closed(const SessionPtr& s) = 0;
  // A line the client sent (without its LF), and one longer than MaxLine,
  // skipped, with `why` saying so.
  virtual void OnLine(const SessionPtr& s, std::string_view line) = 0;
  virtual void OnOverlong(const SessionPtr& s, const std::string& why) = 0;
};

class TcpSession : public std::enable_shared_from_this<TcpSession> {
 public:
  using Clock = std::chrono::steady_clock;

  TcpSession(TcpClients& clients, TcpProtocol& protocol, uint64_t id, asio::ip::tcp::socket socket,
             std::string peer, size_t bound);

  uint64_t Id() const { return who_.id; }
  const ClientStatus& Who() const { return who_; }
  bool Closed() const { return closed_; }
  const Outbox& outbox() const { return outbox_; }
  // What the client sent towards the gateway.
  InputCounts input;

  // Into the outbox; Flush writes it. Queuing never closes the client.
  void Queue(Line line);
  // Queued and released (written now, or with the next flush).
  void Send(Line line);
  // Writes what waits, as much as the socket takes now, and the rest when
  // it takes more.
  void Flush();
  void Close(const std::string& reason);

  // Whether its outbox has been full (dropping lines) for `timeout` by `now`.
  bool FullFor(Clock::time_point now, Clock::duration timeout) const {
    return fullSince_ && now - *fullSince_ >= timeout;
  }

 private:
  friend class TcpClients;
  void Read();

  TcpClients& clients_;
  TcpProtocol& protocol_;
  ClientStatus who_;
  asio::ip::tcp::socket socket_;
  Outbox outbox_;
  LineSplitter splitter_;
  std::array<char, 4096> input_{};
  bool waitingWritable_ = false;
  bool closed_ = false;
  std::optional<Clock::time_point> fullSince_;  // the outbox has been dropping lines since
};

}  // namespace vcomms::serve
