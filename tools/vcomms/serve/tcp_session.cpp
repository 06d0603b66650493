/*
 * Reads one client's socket in a loop that splits the input into lines for its protocol, and
 * drains its outbox with direct sends until the system's buffer is full. Each pending read or wait
 * holds a shared pointer to the session, so the object outlives Close until those handlers have
 * run. An outgoing line passes through Queue, then TcpClients::Release, then Flush.
 */
#include "tcp_session.h"

#include "tcp_clients.h"

namespace vcomms::serve {

using asio::ip::tcp;

TcpSession::TcpSession(TcpClients& clients, TcpProtocol& protocol, uint64_t id, tcp::socket socket,
                       std::string peer, size_t bound)
    : clients_(clients),
      protocol_(protocol),
      who_{id, protocol.Name(), protocol.Text(), std::move(peer)},
      socket_(std::move(socket)),
      outbox_(bound),
      splitter_(protocol.MaxLine()) {}

void TcpSession::Read() {
  socket_.async_read_some(asio::buffer(input_), [self = shared_from_this()](
                                                    const asio::error_code& ec, size_t n) {
    TcpSession& s = *self;
    if (s.closed_) return;
    if (ec) {
      s.Close(ec == asio::error::eof ? (s.splitter_.Partial() ? "closed by the client mid-line"
                                                              : "closed by the client")
                                     : "read failed: " + ec.message());
      return;
    }
    s.splitter_.Feed(
        s.input_.data(), n,
        [&](std::string_view line) {
          // One read may hold several lines, and handling the first may close the session: the
          // rest are then skipped.
          if (!s.closed_) s.protocol_.OnLine(self, line);
        },
        [&] {
          s.protocol_.OnOverlong(
              self, "line longer than " + std::to_string(s.protocol_.MaxLine()) + " bytes ignored");
        });
    if (!s.closed_) s.Read();
  });
}

void TcpSession::Queue(Line line) {
  const size_t dropped = outbox_.Push(std::move(line));
  if (dropped > 0) {
    clients_.Dropped(dropped);
    // Only the first drop sets the time, so FullFor measures from the start of the congestion.
    if (!fullSince_) fullSince_ = Clock::now();
  }
}

void TcpSession::Send(Line line) {
  if (closed_) return;
  Queue(std::move(line));
  clients_.Release(shared_from_this());
}

void TcpSession::Flush() {
  while (!waitingWritable_ && !closed_ && !outbox_.Empty()) {
    auto& gather = clients_.gather_;
    // The array is shared by the sessions and refilled each round, so it holds good only until
    // this send returns.
    const std::span<const asio::const_buffer> buffers(gather.data(), outbox_.Gather(gather));
    asio::error_code ec;
    const size_t n = socket_.send(buffers, 0, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      // The system's buffer is full: wait until it takes more.
      waitingWritable_ = true;
      socket_.async_wait(tcp::socket::wait_write,
                         [self = shared_from_this()](const asio::error_code& e) {
                           self->waitingWritable_ = false;
                           if (!e) self->Flush();
                         });
      return;
    }
    if (ec) {
      Close("write failed: " + ec.message());
      return;
    }
    outbox_.Consume(n);
    // With a bound of 1000 bytes the clock stops at 500 or fewer, not at the first line that fits
    // again.
    if (fullSince_ && outbox_.Bytes() <= outbox_.Bound() / 2) fullSince_.reset();
  }
}

void TcpSession::Close(const std::string& reason) {
  if (closed_) return;
  // Whoever holds the last reference to it lets go below.
  const SessionPtr self = shared_from_this();
  // Set before the calls below, so that a nested Close returns at once.
  closed_ = true;
  asio::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  clients_.Closed(*this, reason);
}

}  // namespace vcomms::serve
