/*
 * Accepts TCP clients for several protocols, holds them in one map under a common limit, and
 * decides when their buffered lines are written. Listen starts a chain of accepts; Admit turns
 * each socket into a session or refuses it; Closed takes a session out again and reports it.
 * Release writes at once or arms a shared timer, depending on the flush interval. A flush or a
 * close can remove a session from the map, so the loops over it step their iterator before they
 * touch the session.
 */
#include "tcp_clients.h"

#include <chrono>
#include <iostream>

#include "requests.h"

namespace vcomms::serve {

using asio::ip::tcp;
using Clock = TcpSession::Clock;

namespace {

// The peer may have gone already, in which case the socket has no remote endpoint to name.
std::string PeerText(const tcp::socket& socket) {
  asio::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return "unknown";
  return Endpoint{peer.address().to_string(), peer.port()}.Text();
}

}  // namespace

TcpClients::TcpClients(asio::io_context& loop, const Status& status,
                       const TcpClientOptions& options)
    : loop_(loop), status_(status), options_(options), flushTimer_(loop) {}

bool TcpClients::Listen(const Endpoint& where, TcpProtocol& protocol) {
  asio::error_code ec;
  // The host has to be a numeric address: make_address does not look up names.
  const tcp::endpoint at(asio::ip::make_address(where.host), where.port);
  // On the heap, because Accept's handler keeps a reference to the Listener, which must stay put
  // while listeners_ grows.
  auto l = std::make_unique<Listener>(Listener{protocol, tcp::acceptor(loop_)});
  tcp::endpoint bound;
  // Each step leaves `ec` set when it fails, and the later ones then do nothing.
  l->acceptor.open(at.protocol(), ec);
  if (!ec) l->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) l->acceptor.bind(at, ec);
  if (!ec) l->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  // Asked of the socket because port 0 lets the system choose; the status line then shows the port
  // really in use.
  if (!ec) bound = l->acceptor.local_endpoint(ec);
  if (ec) {
    std::cerr << "vcomms: " << where.Text() << ": cannot listen (" << ec.message() << ")"
              << std::endl;
    return false;
  }
  status_.Listening(protocol.Name(), protocol.Text(),
                    Endpoint{bound.address().to_string(), bound.port()});
  listeners_.push_back(std::move(l));
  Accept(*listeners_.back());
  return true;
}

// Keeps one accept pending per listener by calling itself from the handler. A failed accept does
// not break the chain; only stopping_ does.
void TcpClients::Accept(Listener& l) {
  l.acceptor.async_accept([this, &l](const asio::error_code& ec, tcp::socket socket) {
    if (stopping_) return;
    if (!ec) {
      Admit(l.protocol, std::move(socket));
    } else if (ec != asio::error::operation_aborted) {
      // Out of descriptors, say: the listener carries on with the next one.
      status_.AcceptFailed(ec.message());
    }
    Accept(l);
  });
}

void TcpClients::Admit(TcpProtocol& protocol, tcp::socket socket) {
  asio::error_code ec;
  std::string peer = PeerText(socket);
  // The limit covers the clients of all protocols together: with maxClients at 64, the 65th is
  // refused whichever port it came to.
  if (sessions_.size() >= options_.maxClients) {
    ++refused_;
    const std::string why =
        "too many clients (at most " + std::to_string(options_.maxClients) + ")";
    // One line saying why, if the protocol has one and the socket takes it
    // at once.
    const std::string line = protocol.RefusalLine(why);
    if (!line.empty()) {
      // Without blocking, so that a client that does not read cannot hold up the loop. Errors are
      // ignored, as the socket is closed next anyway.
      socket.non_blocking(true, ec);
      socket.send(asio::buffer(line), 0, ec);
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    status_.ClientRefused(ClientStatus{0, protocol.Name(), protocol.Text(), peer}, why);
    return;
  }
  socket.non_blocking(true, ec);
  socket.set_option(tcp::no_delay(true), ec);
  if (options_.sendBufferBytes > 0) {
    socket.set_option(asio::socket_base::send_buffer_size(options_.sendBufferBytes), ec);
  }
  auto s = std::make_shared<TcpSession>(*this, protocol, nextId_++, std::move(socket),
                                        std::move(peer), options_.bufferBytes);
  // In the map before Opened runs, since the protocol may close the session there and Closed must
  // find it to remove; hence also the check before Read.
  sessions_[s->Id()] = s;
  ++served_;
  status_.ClientConnected(s->Who(), sessions_.size());
  protocol.Opened(s);
  if (!s->Closed()) s->Read();
}

void TcpClients::Closed(TcpSession& s, const std::string& reason) {
  // Keeps the session alive to the end of this method, as the map may hold the last other
  // reference to it.
  const SessionPtr self = s.shared_from_this();
  sessions_.erase(s.Id());
  s.protocol_.Closed(self);
  status_.ClientLeft(s.Who(), reason,
                     ClientCounts{s.outbox().Sent(), s.outbox().Dropped(), s.input.refusedWrites,
                                  s.input.rejected, s.input.written},
                     sessions_.size());
}

void TcpClients::Release(const SessionPtr& s) {
  if (options_.flushIntervalMs > 0) {
    ArmFlush();
  } else {
    s->Flush();
  }
}

void TcpClients::Release(const Sessions& sessions) {
  if (options_.flushIntervalMs > 0) {
    ArmFlush();
    return;
  }
  // A write may close its client, which leaves the map: step on first.
  for (auto it = sessions.begin(); it != sessions.end();) (it++)->second->Flush();
}

// The first release starts the timer and later ones ride along: with an interval of 50 ms,
// releases at 0, 20 and 40 ms all go out at 50.
void TcpClients::ArmFlush() {
  if (flushArmed_) return;
  flushArmed_ = true;
  flushTimer_.expires_after(std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(options_.flushIntervalMs)));
  flushTimer_.async_wait([this](const asio::error_code& ec) {
    // Cleared before the flush, so that a release made during it can arm the timer for the next
    // round.
    flushArmed_ = false;
    if (!ec && !stopping_) FlushAll();
  });
}

void TcpClients::FlushAll() {
  for (auto it = sessions_.begin(); it != sessions_.end();) (it++)->second->Flush();
}

void TcpClients::DropSlow() {
  const Clock::time_point now = Clock::now();
  const auto timeout = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options_.timeoutSeconds));
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // A copy, not a reference into the map, so the session outlives its own removal in Close.
    const SessionPtr s = (it++)->second;
    if (s->FullFor(now, timeout)) {
      ++tooSlow_;
      s->Close("too slow: its buffer stayed full for " +
               std::to_string(static_cast<int>(options_.timeoutSeconds)) + " s");
    }
  }
}

// stopping_ is set first, so the accept handlers that end with the closed acceptors do not start
// again. The loop at the end relies on each Close taking its session out of sessions_.
void TcpClients::Stop() {
  stopping_ = true;
  asio::error_code ec;
  for (auto& l : listeners_) l->acceptor.close(ec);
  flushTimer_.cancel();
  while (!sessions_.empty()) sessions_.begin()->second->Close("the server stops");
}

Value TcpClients::Statistics() const {
  return Value{{"clients", sessions_.size()},
               {"clientsServed", served_},
               {"clientsRefused", refused_},
               {"clientsTooSlow", tooSlow_},
               {"linesDropped", linesDropped_}};
}

}  // namespace vcomms::serve
