// The TCP clients of `vcomms serve`, of every output together: listening
// and accepting for an output's protocol, the limit on clients at once,
// writing what was queued for them (at once, or every --flush-interval),
// disconnecting those whose outbox stays full, and the counters of it all.
#pragma once

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "endpoint.h"
#include "output/value.h"
#include "status.h"
#include "tcp_session.h"

namespace vcomms::serve {

struct TcpClientOptions {
  size_t maxClients = 64;  // at once, of all protocols
  size_t bufferBytes = 256 * 1024;
  double timeoutSeconds = 10;  // a client whose outbox stays full this long goes
  double flushIntervalMs = 0;  // 0: what is released is written at once
  int sendBufferBytes = 0;     // asked of the system for each socket (0: its own)
};

class TcpClients {
 public:
  TcpClients(asio::io_context& loop, const Status& status, const TcpClientOptions& options);
  TcpClients(const TcpClients&) = delete;
  TcpClients& operator=(const TcpClients&) = delete;

  // Listens at `where` for clients of `protocol` (a status line says where);
  // false, with the reason on standard error, when it cannot.
  bool Listen(const Endpoint& where, TcpProtocol& protocol);

  // Lines were queued for `s`, or for each of `sessions`: written now, or
  // with the next flush under --flush-interval.
  void Release(const SessionPtr& s);
  void Release(const Sessions& sessions);

  // Disconnects the clients whose outbox stayed full too long.
  void DropSlow();
  // Closes the listeners and every client.
  void Stop();

  // "clients", "clientsServed", "clientsRefused", "clientsTooSlow",
  // "linesDropped".
  Value Statistics() const;

 private:
  friend class TcpSession;
  struct Listener {
    TcpProtocol& protocol;
    asio::ip::tcp::acceptor acceptor;
  };
  void Accept(Listener& l);
  void Admit(TcpProtocol& protocol, asio::ip::tcp::socket socket);
  void ArmFlush();
  void FlushAll();
  // From the sessions.
  void Dropped(size_t lines) { linesDropped_ += lines; }
  void Closed(TcpSession& s, const std::string& reason);

  asio::io_context& loop_;
  const Status& status_;
  TcpClientOptions options_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  Sessions sessions_;
  uint64_t nextId_ = 1;
  asio::steady_timer flushTimer_;
  bool flushArmed_ = false;
  bool stopping_ = false;
  // Buffers gathered into one write to a client.
  static constexpr size_t kGather = 64;
  std::array<asio::const_buffer, kGather> gather_;
  uint64_t served_ = 0, refused_ = 0, tooSlow_ = 0, linesDropped_ = 0;
};

}  // namespace vcomms::serve
