#include "server.h"

#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <span>

#include "client_input.h"
#include "feed.h"
#include "link/link.h"
#include "outbox.h"
#include "output/format.h"
#include "output/statistics.h"
#include "output/traffic.h"
#include "requests.h"

namespace vcomms::serve {
namespace {

using asio::ip::tcp;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// How often the loop looks at the link and at the clients' buffers.
constexpr auto kTick = std::chrono::milliseconds(100);
// Longest line a client may send: an NMEA 0183 sentence is at most 300
// characters; a JSON request at most 64 KiB.
constexpr size_t kMaxNmeaLine = 1024;
constexpr size_t kMaxJsonLine = 64 * 1024;
// Buffers gathered into one write to a client.
constexpr size_t kGather = 64;

enum class Protocol { kNmea, kJson };

const char* ProtocolName(Protocol p) { return p == Protocol::kNmea ? "nmea-tcp" : "json-tcp"; }
const char* ProtocolText(Protocol p) { return p == Protocol::kNmea ? "NMEA 0183" : "JSON"; }

std::string PeerText(const tcp::socket& socket) {
  asio::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return "unknown";
  return Endpoint{peer.address().to_string(), peer.port()}.Text();
}

struct Session {
  Session(uint64_t id, Protocol protocol, tcp::socket socket, size_t bound)
      : id(id),
        protocol(protocol),
        socket(std::move(socket)),
        outbox(bound),
        splitter(protocol == Protocol::kNmea ? kMaxNmeaLine : kMaxJsonLine) {}
  uint64_t id;
  Protocol protocol;
  tcp::socket socket;
  std::string peer;
  Outbox outbox;
  LineSplitter splitter;
  std::array<char, 4096> input{};
  bool waitingWritable = false;
  bool closed = false;
  std::optional<Clock::time_point> fullSince;  // the buffer has been dropping lines since
  uint64_t refusedWrites = 0;                  // writes refused without --allow-write
  uint64_t rejected = 0;                       // lines or requests refused as malformed
  uint64_t written = 0;                        // records sent to the gateway for it
};
using SessionPtr = std::shared_ptr<Session>;

class Server {
 public:
  Server(Link& link, const ServeOptions& options)
      : link_(link),
        options_(options),
        feed_(io_, [this](Batch& batch) { Deliver(batch); }),
        signals_(io_, SIGINT, SIGTERM),
        tick_(io_),
        flushTimer_(io_),
        queries_(link.handle()) {}

  int Run();

 private:
  // --- status on standard error ---
  void Status(Value json, const std::string& text) {
    if (options_.jsonStatus) {
      std::cerr << ToJson(Joined(Value{{"time", IsoUtc(NowUnixMicros())}}, json)) << std::endl;
    } else {
      std::cerr << "vcomms serve: " << text << std::endl;
    }
  }
  // A change of the link: on standard error and to every JSON client, as
  // monitor --json shows it.
  void LinkEvent(const std::string& event, const std::string& text) {
    const Value v{{"time", IsoUtc(NowUnixMicros())},
                  {"kind", "event"},
                  {"event", event},
                  {"device", link_.target().label}};
    ToJsonClients(v);
    Status(Value{{"kind", "event"}, {"event", event}, {"device", link_.target().label}},
           link_.target().label + ": " + text);
  }

  bool Listen(Protocol protocol, const Endpoint& where);
  bool OpenUdp(const Endpoint& where);
  void Accept(size_t listener);
  void Start(Protocol protocol, tcp::socket socket);
  void Read(const SessionPtr& s);
  void Close(const SessionPtr& s, const std::string& reason);
  // A line to one client, or to every client of `protocol`: into the
  // outboxes, released at once or, in a batch, at its end.
  void Send(const SessionPtr& s, Line line);
  void ToAll(Protocol protocol, const Line& line);
  void Queue(Session& s, Line line);
  // Lines were queued for `s` (for every client when null): released now,
  // or at the end of the batch being delivered.
  void Queued(const SessionPtr& s) {
    if (inBatch_) {
      batchQueued_ = true;
    } else {
      Release(s);
    }
  }
  // Writes what waits for `s` (for every client when null): at once, or
  // with the next flush under --flush-interval.
  void Release(const SessionPtr& s);
  void Flush(const SessionPtr& s);
  void FlushAll() {
    for (auto it = sessions_.begin(); it != sessions_.end();) Flush((it++)->second);  // may close
  }
  void Tell(const SessionPtr& s, const std::string& text);
  void Answer(const SessionPtr& s, const Value& v) {
    Send(s, std::make_shared<const std::string>(ToJson(v) + "\n"));
  }
  // A value as a line to every JSON client.
  void ToJsonClients(const Value& v) {
    if (jsonClients_ > 0)
      ToAll(Protocol::kJson, std::make_shared<const std::string>(ToJson(v) + "\n"));
  }

  void Deliver(Batch& batch);
  void OnNmeaLine(const SessionPtr& s, std::string_view line);
  void OnJsonLine(const SessionPtr& s, const std::string& line);
  bool Write(const SendRequest& send, std::string& error);
  Value Statistics();
  void Tick();
  void CheckLink();
  void Stop();

  asio::io_context io_{1};
  Link& link_;
  ServeOptions options_;
  Feed feed_;
  asio::signal_set signals_;
  asio::steady_timer tick_;
  asio::steady_timer flushTimer_;
  bool flushArmed_ = false;
  // While Deliver runs, lines wait in the outboxes and the batch's end
  // releases them: one write per client for the whole batch.
  bool inBatch_ = false;
  bool batchQueued_ = false;                        // a line of the batch went to an outbox
  std::array<asio::const_buffer, kGather> gather_;  // for the write Flush makes
  QueryWorker queries_;

  struct Listener {
    Protocol protocol;
    tcp::acceptor acceptor;
  };
  std::vector<std::unique_ptr<Listener>> listeners_;
  struct UdpTarget {
    udp::socket socket;
    udp::endpoint to;
  };
  std::vector<std::unique_ptr<UdpTarget>> udp_;

  std::map<uint64_t, SessionPtr> sessions_;
  uint64_t nextId_ = 1;
  size_t jsonClients_ = 0;

  bool linkUp_ = true;
  std::string lastReopenFailure_;
  bool stopping_ = false;
  Clock::time_point nextStatistics_{};

  // Counters for the statistics and the summary.
  uint64_t n183_ = 0, n2k_ = 0, bst_ = 0;
  uint64_t clientsServed_ = 0, clientsRefused_ = 0, clientsTooSlow_ = 0;
  uint64_t linesDropped_ = 0, refusedWrites_ = 0, rejected_ = 0, written_ = 0;
  uint64_t udpSent_ = 0, udpDropped_ = 0;
  unsigned reconnects_ = 0;
};

bool Server::Listen(Protocol protocol, const Endpoint& where) {
  asio::error_code ec;
  const tcp::endpoint at(asio::ip::make_address(where.host), where.port);
  auto l = std::make_unique<Listener>(Listener{protocol, tcp::acceptor(io_)});
  tcp::endpoint bound;
  // Each step leaves `ec` set when it fails, and the later ones then do nothing.
  l->acceptor.open(at.protocol(), ec);
  if (!ec) l->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) l->acceptor.bind(at, ec);
  if (!ec) l->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) bound = l->acceptor.local_endpoint(ec);
  if (!ec) {
    const Endpoint shown{bound.address().to_string(), bound.port()};
    Status(Value{{"kind", "listening"},
                 {"protocol", ProtocolName(protocol)},
                 {"address", shown.host},
                 {"port", shown.port}},
           "listening for " + std::string(ProtocolText(protocol)) + " clients on " + shown.Text() +
               " (TCP)");
    listeners_.push_back(std::move(l));
    Accept(listeners_.size() - 1);
    return true;
  }
  std::cerr << "vcomms: " << where.Text() << ": cannot listen (" << ec.message() << ")"
            << std::endl;
  return false;
}

bool Server::OpenUdp(const Endpoint& where) {
  asio::error_code ec;
  const udp::endpoint to(asio::ip::make_address(where.host), where.port);
  auto t = std::make_unique<UdpTarget>(UdpTarget{udp::socket(io_), to});
  t->socket.open(to.protocol(), ec);
  if (!ec) t->socket.non_blocking(true, ec);
  if (!ec) {
    // A broadcast address needs the option; a unicast one does not mind it.
    if (to.address().is_v4()) t->socket.set_option(asio::socket_base::broadcast(true), ec);
    Status(Value{{"kind", "sending"},
                 {"protocol", "nmea-udp"},
                 {"address", where.host},
                 {"port", where.port}},
           "sending NMEA 0183 sentences to " + where.Text() + " (UDP)");
    udp_.push_back(std::move(t));
    return true;
  }
  std::cerr << "vcomms: " << where.Text() << ": cannot send UDP (" << ec.message() << ")"
            << std::endl;
  return false;
}

void Server::Accept(size_t index) {
  Listener& l = *listeners_[index];
  l.acceptor.async_accept([this, index](const asio::error_code& ec, tcp::socket socket) {
    if (stopping_) return;
    if (!ec) {
      Start(listeners_[index]->protocol, std::move(socket));
    } else if (ec != asio::error::operation_aborted) {
      // Out of descriptors, say: the listener carries on with the next one.
      Status(Value{{"kind", "client"}, {"event", "accept failed"}, {"error", ec.message()}},
             "accepting a client failed: " + ec.message());
    }
    Accept(index);
  });
}

void Server::Start(Protocol protocol, tcp::socket socket) {
  asio::error_code ec;
  const std::string peer = PeerText(socket);
  if (sessions_.size() >= options_.maxClients) {
    ++clientsRefused_;
    const std::string why =
        "too many clients (at most " + std::to_string(options_.maxClients) + ")";
    if (protocol == Protocol::kJson) {
      // One line saying why, if the socket takes it at once; an NMEA 0183
      // client gets nothing it could take for a sentence.
      const std::string line =
          ToJson(Value{{"kind", "error"}, {"error", "refused: " + why}}) + "\n";
      socket.non_blocking(true, ec);
      socket.send(asio::buffer(line), 0, ec);
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    Status(Value{{"kind", "client"},
                 {"event", "refused"},
                 {"protocol", ProtocolName(protocol)},
                 {"peer", peer},
                 {"reason", why}},
           std::string(ProtocolText(protocol)) + " client " + peer + " refused: " + why);
    return;
  }
  socket.non_blocking(true, ec);
  socket.set_option(tcp::no_delay(true), ec);
  socket.set_option(asio::socket_base::send_buffer_size(kClientSendBuffer), ec);
  auto s =
      std::make_shared<Session>(nextId_++, protocol, std::move(socket), options_.clientBufferBytes);
  s->peer = peer;
  sessions_[s->id] = s;
  ++clientsServed_;
  if (protocol == Protocol::kJson && ++jsonClients_ == 1) feed_.ForwardAll(true);
  Status(Value{{"kind", "client"},
               {"event", "connected"},
               {"client", s->id},
               {"protocol", ProtocolName(protocol)},
               {"peer", peer},
               {"clients", sessions_.size()}},
         "client " + std::to_string(s->id) + " (" + ProtocolText(protocol) + ", " + peer +
             ") connected; " + std::to_string(sessions_.size()) + " clients");
  if (protocol == Protocol::kJson) {
    Answer(s, Value{{"time", IsoUtc(NowUnixMicros())},
                    {"kind", "event"},
                    {"event", linkUp_ ? "open" : "waiting"},
                    {"device", link_.target().label},
                    {"allowWrite", options_.allowWrite}});
  }
  Read(s);
}

void Server::Read(const SessionPtr& s) {
  s->socket.async_read_some(asio::buffer(s->input), [this, s](const asio::error_code& ec,
                                                              size_t n) {
    if (s->closed) return;
    if (ec) {
      Close(s, ec == asio::error::eof ? (s->splitter.Partial() ? "closed by the client mid-line"
                                                               : "closed by the client")
                                      : "read failed: " + ec.message());
      return;
    }
    s->splitter.Feed(
        s->input.data(), n,
        [&](std::string_view line) {
          if (s->closed) return;
          if (s->protocol == Protocol::kNmea) {
            OnNmeaLine(s, line);
          } else {
            OnJsonLine(s, std::string(line));
          }
        },
        [&] {
          ++s->rejected;
          ++rejected_;
          const size_t bound = s->protocol == Protocol::kNmea ? kMaxNmeaLine : kMaxJsonLine;
          const std::string why = "line longer than " + std::to_string(bound) + " bytes ignored";
          if (s->protocol == Protocol::kNmea) {
            Tell(s, why);
          } else {
            Answer(s, ErrorReply(Request{}, why));
          }
        });
    if (!s->closed) Read(s);
  });
}

void Server::Close(const SessionPtr& session, const std::string& reason) {
  // A copy: `session` may be the map's own entry, which erase destroys.
  const SessionPtr s = session;
  if (s->closed) return;
  s->closed = true;
  asio::error_code ec;
  s->socket.shutdown(tcp::socket::shutdown_both, ec);
  s->socket.close(ec);
  sessions_.erase(s->id);
  if (s->protocol == Protocol::kJson && --jsonClients_ == 0) feed_.ForwardAll(false);
  Status(Value{{"kind", "client"},
               {"event", "disconnected"},
               {"client", s->id},
               {"protocol", ProtocolName(s->protocol)},
               {"peer", s->peer},
               {"reason", reason},
               {"sent", s->outbox.Sent()},
               {"dropped", s->outbox.Dropped()},
               {"refusedWrites", s->refusedWrites},
               {"rejected", s->rejected},
               {"written", s->written},
               {"clients", sessions_.size()}},
         "client " + std::to_string(s->id) + " (" + ProtocolText(s->protocol) + ", " + s->peer +
             ") left: " + reason + "; " + std::to_string(s->outbox.Sent()) + " lines sent, " +
             std::to_string(s->outbox.Dropped()) + " dropped; " + std::to_string(sessions_.size()) +
             " clients");
}

void Server::Queue(Session& s, Line line) {
  const size_t dropped = s.outbox.Push(std::move(line));
  if (dropped > 0) {
    linesDropped_ += dropped;
    if (!s.fullSince) s.fullSince = Clock::now();
  }
}

void Server::Send(const SessionPtr& s, Line line) {
  if (s->closed) return;
  Queue(*s, std::move(line));
  Queued(s);
}

void Server::ToAll(Protocol protocol, const Line& line) {
  // Queuing closes no client, so the map stays as it is until the release.
  bool queued = false;
  for (const auto& [id, s] : sessions_) {
    if (s->protocol != protocol) continue;
    Queue(*s, line);
    queued = true;
  }
  if (queued) Queued(nullptr);
}

void Server::Release(const SessionPtr& s) {
  if (options_.flushIntervalMs <= 0) {
    if (s) {
      Flush(s);
    } else {
      FlushAll();
    }
  } else if (!flushArmed_) {
    flushArmed_ = true;
    flushTimer_.expires_after(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(options_.flushIntervalMs)));
    flushTimer_.async_wait([this](const asio::error_code& ec) {
      flushArmed_ = false;
      if (!ec && !stopping_) FlushAll();
    });
  }
}

void Server::Flush(const SessionPtr& s) {
  while (!s->waitingWritable && !s->closed && !s->outbox.Empty()) {
    const std::span<const asio::const_buffer> buffers(gather_.data(), s->outbox.Gather(gather_));
    asio::error_code ec;
    const size_t n = s->socket.send(buffers, 0, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      // The system's buffer is full: wait until it takes more.
      s->waitingWritable = true;
      s->socket.async_wait(tcp::socket::wait_write, [this, s](const asio::error_code& e) {
        s->waitingWritable = false;
        if (!e) Flush(s);
      });
      return;
    }
    if (ec) {
      Close(s, "write failed: " + ec.message());
      return;
    }
    s->outbox.Consume(n);
    if (s->fullSince && s->outbox.Bytes() <= s->outbox.Bound() / 2) s->fullSince.reset();
  }
}

void Server::Tell(const SessionPtr& s, const std::string& text) {
  Send(s, std::make_shared<const std::string>("vcomms serve: " + text + "\r\n"));
}

void Server::Deliver(Batch& batch) {
  inBatch_ = true;
  batchQueued_ = false;
  for (Received& r : batch) {
    if (const N183Sentence* s = std::get_if<N183Sentence>(&r.record)) {
      ++n183_;
      const uint32_t length = std::min<uint32_t>(s->length, sizeof s->text);
      auto line = std::make_shared<std::string>();
      line->reserve(length + 2);
      line->append(s->text, length).append("\r\n");
      for (auto& u : udp_) {
        asio::error_code ec;
        u->socket.send_to(asio::buffer(*line), u->to, 0, ec);
        ++(ec ? udpDropped_ : udpSent_);
      }
      ToAll(Protocol::kNmea, std::move(line));
      if (jsonClients_ > 0) ToJsonClients(N183Value(*s, IsoUtc(r.unixMicros)));
    } else if (const N2kMessage* m = std::get_if<N2kMessage>(&r.record)) {
      ++n2k_;
      if (jsonClients_ > 0) ToJsonClients(N2kValue(*m, IsoUtc(r.unixMicros)));
    } else if (const BstMessage* b = std::get_if<BstMessage>(&r.record)) {
      // NMEA 2000 carriers arrive decoded in the NMEA 2000 queue too.
      if (IsN2kCarrier(b->id)) continue;
      ++bst_;
      if (jsonClients_ > 0) ToJsonClients(BstValue(*b, IsoUtc(r.unixMicros)));
    }
  }
  inBatch_ = false;
  if (batchQueued_) Release(nullptr);
}

void Server::OnNmeaLine(const SessionPtr& s, std::string_view line) {
  if (line.empty()) return;
  if (!options_.allowWrite) {
    ++s->refusedWrites;
    ++refusedWrites_;
    Tell(s, "sentence not sent: this server takes no writes (it runs without --allow-write)");
    return;
  }
  SendRequest send;
  std::string body;
  std::string why = CheckSentence(line, true, body);
  if (why.empty()) {
    N183Sentence& sentence = send.record.emplace<N183Sentence>();
    sentence.length = static_cast<uint32_t>(body.size());
    std::memcpy(sentence.text, body.data(), body.size());
    if (Write(send, why)) {
      ++s->written;
      return;
    }
  } else {
    ++s->rejected;
    ++rejected_;
  }
  Tell(s, "sentence not sent: " + why);
}

void Server::OnJsonLine(const SessionPtr& s, const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return;
  Request request = ParseRequest(line);
  if (!request.error.empty()) {
    ++s->rejected;
    ++rejected_;
    Answer(s, ErrorReply(request, request.error));
    return;
  }
  if (std::holds_alternative<StatisticsRequest>(request.what)) {
    Answer(s, Reply(request, Value{{"statistics", Statistics()}}));
  } else if (const InfoRequest* info = std::get_if<InfoRequest>(&request.what)) {
    if (!linkUp_) {
      Answer(s, ErrorReply(request, "the device is not open (waiting for it to come back)"));
      return;
    }
    std::weak_ptr<Session> weak = s;
    const bool queued = queries_.Submit(info->all, [this, weak, request](Value outcome) {
      // On the query thread: the answer goes back through the loop.
      asio::post(io_, [this, weak, request, outcome = std::move(outcome)]() mutable {
        const SessionPtr alive = weak.lock();
        if (!alive) return;
        const Value* error = Find(outcome, "error");
        Answer(alive, error ? ErrorReply(request, error->get<std::string>())
                            : Reply(request, std::move(outcome)));
      });
    });
    if (!queued) Answer(s, ErrorReply(request, "too many information queries waiting"));
  } else if (const SendRequest* send = std::get_if<SendRequest>(&request.what)) {
    if (!options_.allowWrite) {
      ++s->refusedWrites;
      ++refusedWrites_;
      Answer(s, ErrorReply(request,
                           "not sent: this server takes no writes (it runs without "
                           "--allow-write)"));
      return;
    }
    std::string error;
    if (!Write(*send, error)) {
      Answer(s, ErrorReply(request, error));
      return;
    }
    ++s->written;
    const std::string now = IsoUtc(NowUnixMicros());
    Value sent;
    if (const N2kMessage* m = std::get_if<N2kMessage>(&send->record)) sent = N2kValue(*m, now);
    if (const N183Sentence* t = std::get_if<N183Sentence>(&send->record)) sent = N183Value(*t, now);
    if (const BstMessage* b = std::get_if<BstMessage>(&send->record)) sent = BstValue(*b, now);
    Answer(s, Reply(request, Value{{"sent", sent}}));
  }
}

bool Server::Write(const SendRequest& send, std::string& error) {
  if (!linkUp_) {
    error = "the device is not open (waiting for it to come back)";
    return false;
  }
  const int32_t h = link_.handle();
  ResultCode rc = RC_OK;
  if (const N2kMessage* m = std::get_if<N2kMessage>(&send.record)) rc = VCommsN2K_Write(h, m);
  if (const N183Sentence* s = std::get_if<N183Sentence>(&send.record)) rc = VCommsN183_Write(h, s);
  if (const BstMessage* b = std::get_if<BstMessage>(&send.record)) rc = VCommsBST_Write(h, b);
  // A full transmit queue drops its oldest record and takes this one.
  if (rc != RC_OK && rc != RC_QUEUE_OVERFLOW) {
    error = std::string("the library did not take it: ") + VCommsResultText(rc);
    return false;
  }
  ++written_;
  return true;
}

Value Server::Statistics() {
  LinkStatistics stats;
  Value link = ReadStatistics(link_.handle(), stats) ? StatisticsValue(stats) : Value();
  return Value{{"device", link_.target().label},
               {"link", linkUp_ ? "open" : "waiting"},
               {"library", link},
               {"rxLoading", RxLoading(link_)},
               {"txLoading", TxLoading(link_)},
               {"server",
                {{"n2k", n2k_ + feed_.N2kNotForwarded()},
                 {"n183", n183_},
                 {"bst", bst_ + feed_.BstNotForwarded()},
                 {"clients", sessions_.size()},
                 {"clientsServed", clientsServed_},
                 {"clientsRefused", clientsRefused_},
                 {"clientsTooSlow", clientsTooSlow_},
                 {"linesDropped", linesDropped_},
                 {"handOffDropped", feed_.Dropped()},
                 {"refusedWrites", refusedWrites_},
                 {"rejected", rejected_},
                 {"written", written_},
                 {"udpSent", udpSent_},
                 {"udpDropped", udpDropped_},
                 {"reconnects", reconnects_}}}};
}

void Server::CheckLink() {
  if (linkUp_) {
    if (!link_.Failed()) return;
    LinkEvent("vanished", "device vanished");
    link_.ClosePort();
    linkUp_ = false;
    LinkEvent("waiting", "waiting for the device to come back");
    return;
  }
  std::string why;
  if (link_.Reopen(why) && !link_.Failed()) {
    linkUp_ = true;
    ++reconnects_;
    lastReopenFailure_.clear();
    LinkEvent("reconnected", "reconnected");
  } else if (why != lastReopenFailure_) {
    // Said once for each new reason (gone, then back but held, ...).
    lastReopenFailure_ = why;
    Status(Value{{"kind", "event"}, {"event", "not reopened"}, {"reason", why}},
           "not reopened yet: " + why);
  }
}

void Server::Tick() {
  CheckLink();
  const Clock::time_point now = Clock::now();
  const auto timeout = std::chrono::duration<double>(options_.clientTimeoutSeconds);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    const SessionPtr s = (it++)->second;
    if (s->fullSince && now - *s->fullSince >= timeout) {
      ++clientsTooSlow_;
      Close(s, "too slow: its buffer stayed full for " +
                   std::to_string(static_cast<int>(options_.clientTimeoutSeconds)) + " s");
    }
  }
  if (now >= nextStatistics_) {
    nextStatistics_ = now + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(options_.statisticsSeconds));
    if (jsonClients_ > 0) {
      ToJsonClients(
          Joined(Value{{"time", IsoUtc(NowUnixMicros())}, {"kind", "statistics"}}, Statistics()));
    }
  }
  tick_.expires_after(kTick);
  tick_.async_wait([this](const asio::error_code& ec) {
    if (!ec && !stopping_) Tick();
  });
}

void Server::Stop() {
  stopping_ = true;
  asio::error_code ec;
  for (auto& l : listeners_) l->acceptor.close(ec);
  tick_.cancel();
  flushTimer_.cancel();
  while (!sessions_.empty()) Close(sessions_.begin()->second, "the server stops");
  io_.stop();
}

int Server::Run() {
  if (options_.nmeaTcp && !Listen(Protocol::kNmea, *options_.nmeaTcp)) return 1;
  if (options_.jsonTcp && !Listen(Protocol::kJson, *options_.jsonTcp)) return 1;
  for (const Endpoint& e : options_.nmeaUdp) {
    if (!OpenUdp(e)) return 1;
  }
  signals_.async_wait([this](const asio::error_code& ec, int) {
    if (!ec) Stop();
  });
  LinkEvent("open", "open, serving");
  feed_.Attach(link_.handle());
  nextStatistics_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(options_.statisticsSeconds));
  Tick();
  io_.run();
  // No callback may post to the loop once it is gone.
  feed_.Detach();
  Status(Joined(Value{{"kind", "summary"}}, Statistics()),
         "stopped: " + std::to_string(n183_) + " NMEA 0183 sentences, " +
             std::to_string(n2k_ + feed_.N2kNotForwarded()) + " NMEA 2000 messages, " +
             std::to_string(bst_ + feed_.BstNotForwarded()) + " other BST messages received; " +
             std::to_string(clientsServed_) + " clients served, " +
             std::to_string(clientsRefused_) + " refused, " + std::to_string(linesDropped_) +
             " lines dropped for slow clients");
  return 0;
}

}  // namespace

int Serve(Link& link, const ServeOptions& options) {
  Server server(link, options);
  return server.Run();
}

}  // namespace vcomms::serve
