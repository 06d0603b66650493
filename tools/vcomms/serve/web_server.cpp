/*
 * Serves the page's files over HTTP on a thread of its own and turns a connection that asks for
 * /feed into a live JSON feed. An accepted socket starts in an HttpSession, which answers requests
 * or hands the socket over to a Page. Records, link and statistics arrive from another thread
 * under mutex_; a timer takes them every 100 ms and queues one shared text for the open pages.
 * Requests travel the other way, through OnRequest to the write hook, and the answer returns
 * through Reply. Listen must succeed before Start, and Stop joins the thread before Impl goes.
 */
#include "web_server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "output/decoded.h"
#include "output/format.h"
#include "serve/client_input.h"
#include "serve/endpoint.h"
#include "web/assets.h"

namespace vcomms::serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// How often a page is sent what came: at most ten updates a second.
constexpr auto kUpdateInterval = std::chrono::milliseconds(100);
// Records held between two updates; past this the oldest go (and are
// counted): a page shows the traffic, it is no lossless feed.
constexpr size_t kMaxPendingRecords = 4000;
constexpr size_t kMaxRequestBytes = 16 * 1024;

// "name:port" or "[v6]:port" to its host part, lower case.
std::string HostPart(std::string host) {
  // The unsigned char matters: std::tolower is undefined for the negative values a plain char can
  // hold.
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "[::1]:8080" has its bracket at 4 and gives "::1". Without a closing bracket the result is
  // empty, which WebRequestAllowed refuses.
  if (!host.empty() && host.front() == '[') {
    const size_t end = host.find(']');
    return end == std::string::npos ? std::string() : host.substr(1, end - 1);
  }
  const size_t colon = host.find(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

}  // namespace

bool WebRequestAllowed(const std::string& host, const std::string& origin,
                       const WebOptions& options) {
  const std::string name = HostPart(host);
  if (name.empty()) return false;
  std::string listen = options.listenHost;
  std::transform(listen.begin(), listen.end(), listen.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A name the page was not served under is some other site's, resolving to
  // this machine (DNS rebinding); an address or localhost is ours.
  if (!IsAddress(name) && name != "localhost" && name != listen) return false;
  // An absent Origin passes here; HttpSession::Handle asks for one itself before it upgrades a
  // connection.
  if (origin.empty()) return true;
  std::string lowerHost = host;
  std::transform(lowerHost.begin(), lowerHost.end(), lowerHost.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string lowerOrigin = origin;
  std::transform(lowerOrigin.begin(), lowerOrigin.end(), lowerOrigin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowerOrigin == "http://" + lowerHost;
}

// Everything on the page's thread.
class WebServer::Impl {
 public:
  class Page;
  using Text = std::shared_ptr<const std::string>;

  Impl(WebOptions options, WebServer::Hooks hooks)
      : options_(std::move(options)), hooks_(std::move(hooks)), acceptor_(io_), updates_(io_) {}

  // Each step runs only if the one before it succeeded, so `error` tells of the first failure.
  bool Listen(std::string& error) {
    beast::error_code ec;
    const tcp::endpoint at(net::ip::make_address(options_.host, ec), options_.port);
    if (ec) return error = ec.message(), false;
    acceptor_.open(at.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return error = ec.message(), false;
    // Read back from the socket, because with port 0 the system has chosen one.
    port_ = acceptor_.local_endpoint().port();
    return true;
  }
  uint16_t Port() const { return port_; }

  // The first accept and the timer are set up before the thread starts; io_.run() would return at
  // once if it found no work. The acceptor must be open by now.
  void Start() {
    Accept();
    ScheduleUpdate();
    thread_ = std::thread([this] {
      try {
        io_.run();
      } catch (const std::exception&) {
        // A failure here ends the page's thread, never the server.
      }
    });
  }
  // The closing is posted because the acceptor, the timer and the pages belong to the page's
  // thread. It must not be called on that thread, which would then join itself. A second call
  // finds nothing to join and returns, so the destructor may follow an explicit Stop.
  void Stop() {
    if (!thread_.joinable()) return;
    net::post(io_, [this] {
      beast::error_code ec;
      acceptor_.close(ec);
      updates_.cancel();
      CloseAll();
      // Makes run() return even with handlers still queued; those are destroyed with io_, without
      // being run.
      io_.stop();
    });
    thread_.join();
  }

  // From the server's loop.
  void AddRecords(std::span<const Record> batch) {
    // The lines are built before the lock is taken, so the page's thread waits only for the pushes
    // below, not for the decoding.
    std::vector<Line> lines;
    lines.reserve(batch.size());
    for (const Record& r : batch) {
      // NMEA 2000 messages go with their decoded fields, for the instruments.
      // (with --no-fields the other clients' lines lack them: added here).
      const N2kMessage* m = std::get_if<N2kMessage>(&r.received().record);
      if (!m || r.HasFields()) {
        lines.push_back(r.JsonLine());
        continue;
      }
      // Copied without its LF, which is put back once the fields are in. The shared line itself is
      // const and may be in use by others.
      std::string line(*r.JsonLine(), 0, r.JsonLine()->size() - 1);
      AppendFields(line, m->pgn, m->data, std::min<size_t>(m->length, sizeof m->data));
      line.push_back('\n');
      lines.push_back(std::make_shared<const std::string>(std::move(line)));
    }
    std::lock_guard lock(mutex_);
    for (Line& line : lines) {
      // With 4000 held, a batch of 3 pushes out the 3 oldest and adds 3 to pendingDropped_.
      if (pending_.size() == kMaxPendingRecords) {
        pending_.pop_front();
        ++pendingDropped_;
      }
      pending_.push_back(std::move(line));
    }
  }
  void SetLink(std::string json) {
    std::lock_guard lock(mutex_);
    link_ = std::move(json);
    linkChanged_ = true;
  }
  void SetStatistics(std::string json) {
    std::lock_guard lock(mutex_);
    statistics_ = std::move(json);
  }
  // Reads the atomic count, since pages_ itself may be touched only on the page's thread.
  bool HasPages() const { return pageCount_.load() > 0; }
  Value Counts() const {
    // Needed for pendingDropped_, which is a plain integer; the other two counts are atomic.
    std::lock_guard lock(mutex_);
    return Value{{"pages", pageCount_.load()},
                 {"pageUpdatesDropped", pageDropped_.load()},
                 {"pageRecordsDropped", pendingDropped_}};
  }

  void Reply(const std::weak_ptr<Page>& page, const Value& reply);

 private:
  friend class Page;
  void Accept();
  void ScheduleUpdate();
  void Update();
  void Opened(const std::shared_ptr<Page>& page);
  void Closed(const std::shared_ptr<Page>& page);
  void CloseAll();
  void OnRequest(const std::shared_ptr<Page>& page, const std::string& text);
  std::string Hello() const;

  WebOptions options_;
  WebServer::Hooks hooks_;
  // Declared before the acceptor and the timer, which are built on it and must be destroyed before
  // it.
  net::io_context io_{1};
  tcp::acceptor acceptor_;
  net::steady_timer updates_;
  std::thread thread_;
  uint16_t port_ = 0;
  // Holds the pages whose WebSocket handshake is done; pageCount_ follows its size for the other
  // threads.
  std::set<std::shared_ptr<Page>> pages_;
  std::atomic<size_t> pageCount_{0};

  mutable std::mutex mutex_;  // what the server's loop hands over
  std::deque<Line> pending_;
  // Kept as JSON text that is pasted into messages unparsed, so "nothing yet" has to be the word
  // null and not an empty string.
  std::string link_ = "null", statistics_ = "null";
  bool linkChanged_ = false;
  uint64_t pendingDropped_ = 0;
  std::atomic<uint64_t> pageDropped_{0};  // by the pages' outboxes
};

// One page's WebSocket: what it is sent waits in its outbox, bounded.
class WebServer::Impl::Page : public std::enable_shared_from_this<Page> {
 public:
  Page(Impl& impl, tcp::socket socket) : impl_(impl), ws_(std::move(socket)) {}

  // The page is registered only after the handshake. If that fails, the handler held the last
  // reference and the page is gone.
  void Open(const http::request<http::string_body>& request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(kMaxRequestBytes);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->impl_.Opened(self);
      self->Read();
    });
  }
  // Makes room before queuing. With a limit of 1048576, a 400000-byte text being written and
  // another waiting, a third of that size would make 1200000: the waiting one is dropped, and
  // 800000 bytes remain. A text larger than the limit is still queued once nothing else can be
  // dropped.
  void Send(const Text& text) {
    if (closed_) return;
    // The oldest waiting updates go first; the one being written stays.
    while (!outbox_.empty() && bytes_ + text->size() > impl_.options_.pageBufferBytes &&
           outbox_.size() > (writing_ ? 1u : 0u)) {
      // The front entry is skipped during a write because the socket is still reading from its
      // string.
      const auto victim = outbox_.begin() + (writing_ ? 1 : 0);
      bytes_ -= (*victim)->size();
      outbox_.erase(victim);
      ++impl_.pageDropped_;
    }
    outbox_.push_back(text);
    bytes_ += text->size();
    // A WebSocket stream allows one write at a time; if one is under way, its handler goes on with
    // this text.
    if (!writing_) Write();
  }
  // Does not tell impl_, so CloseAll can call it while walking pages_. The pending read and write
  // then fail, and Fail returns early because closed_ is set.
  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  void Write() {
    writing_ = true;
    ws_.text(true);
    // The buffer only points at the front string, so that entry must stay in outbox_ until the
    // handler pops it.
    ws_.async_write(net::buffer(*outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, size_t) {
                      self->writing_ = false;
                      if (ec) return self->Fail();
                      self->bytes_ -= self->outbox_.front()->size();
                      self->outbox_.pop_front();
                      // Goes on with the next text, so the outbox drains in order without another
                      // Send.
                      if (!self->outbox_.empty() && !self->closed_) self->Write();
                    });
  }
  void Read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Fail();
      // Copied out before consume, which gives up the bytes for the next message.
      const std::string text = beast::buffers_to_string(self->in_.data());
      self->in_.consume(self->in_.size());
      self->impl_.OnRequest(self, text);
      self->Read();
    });
  }
  // The read and the write may both fail for one lost connection; closed_ lets only the first of
  // them report to impl_.
  void Fail() {
    if (closed_) return;
    Close();
    impl_.Closed(shared_from_this());
  }

  Impl& impl_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer in_;
  std::deque<Text> outbox_;
  size_t bytes_ = 0;
  bool writing_ = false, closed_ = false;
};

namespace {

// One HTTP connection: the page's files, or the upgrade to its feed.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  using Upgrade = std::function<void(tcp::socket, http::request<http::string_body>)>;
  HttpSession(tcp::socket socket, const WebOptions& options, Upgrade upgrade)
      : stream_(std::move(socket)), options_(options), upgrade_(std::move(upgrade)) {}

  // A parser takes a single message, so each request gets a new one with its limits set again:
  // 8192 bytes of header and 16384 of body. buffer_ is kept, as it may already hold the start of
  // the next request. The 30 seconds also cover an idle kept-alive connection and the writing of
  // the response, until the next Read sets them anew.
  void Read() {
    request_ = {};
    parser_.emplace();
    parser_->header_limit(8 * 1024);
    parser_->body_limit(kMaxRequestBytes);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       if (ec) return;
                       self->request_ = self->parser_->release();
                       self->Handle();
                     });
  }

 private:
  void Handle() {
    const std::string host(request_[http::field::host]);
    const std::string origin(request_[http::field::origin]);
    // Comes before everything else, so files and the upgrade are held to the same check.
    if (!WebRequestAllowed(host, origin, options_)) {
      return Respond(http::status::forbidden, "text/plain", "refused: foreign Host or Origin\n");
    }
    const std::string target(request_.target());
    // "/index.html?v=1" gives "/index.html"; without a '?' the whole target is kept.
    const std::string path = target.substr(0, target.find('?'));
    if (websocket::is_upgrade(request_)) {
      if (path != "/feed" || origin.empty()) {
        return Respond(http::status::forbidden, "text/plain", "refused\n");
      }
      // The HTTP deadline must not cut off a long-lived feed; Page::Open sets the WebSocket's own
      // timeouts.
      stream_.expires_never();
      // The socket moves to the Page and no further operation starts here, so this session ends
      // with the current handler.
      upgrade_(stream_.release_socket(), std::move(request_));
      return;
    }
    if (request_.method() != http::verb::get && request_.method() != http::verb::head) {
      return Respond(http::status::method_not_allowed, "text/plain", "only GET\n");
    }
    const web::Asset* asset = web::FindAsset(path == "/" ? "/index.html" : path);
    if (!asset) return Respond(http::status::not_found, "text/plain", "not found\n");
    Respond(http::status::ok, asset->type, std::string(asset->body));
  }

  void Respond(http::status status, std::string_view type, std::string body) {
    // Shared with the write's handler, because async_write uses the message until it completes.
    auto response = std::make_shared<http::response<http::string_body>>(status, request_.version());
    response->set(http::field::server, "vcomms");
    response->set(http::field::content_type, std::string(type));
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("Content-Security-Policy",
                  "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                  "frame-ancestors 'none'");
    // Only a 200 keeps the connection; a refusal or a missing file ends it after the response.
    response->keep_alive(request_.keep_alive() && status == http::status::ok);
    if (request_.method() != http::verb::head) response->body() = std::move(body);
    // Sets Content-Length from the body, so it has to follow the line that fills it.
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code ec, size_t) {
                        if (ec || !response->keep_alive()) {
                          beast::error_code ignored;
                          // Ends the sending side after the response; with no new Read the session
                          // then goes with its last reference.
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->Read();
                      });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> request_;
  const WebOptions& options_;
  Upgrade upgrade_;
};

}  // namespace

// One accept is pending at a time, and each handler starts the next. Closing the acceptor in Stop
// aborts it, which ends the chain. The new HttpSession is kept alive by its own pending read.
void WebServer::Impl::Accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (!ec) {
      std::make_shared<HttpSession>(
          std::move(socket), options_,
          [this](tcp::socket s, const http::request<http::string_body>& request) {
            std::make_shared<Page>(*this, std::move(s))->Open(request);
          })
          ->Read();
    }
    Accept();
  });
}

// Joins the server's own members with those the hooks supply.
std::string WebServer::Impl::Hello() const {
  return ToJson(Joined(Value{{"kind", "hello"},
                             {"allowWrite", hooks_.allowWrite},
                             {"updateMs", kUpdateInterval.count()}},
                       hooks_.hello));
}

void WebServer::Impl::Opened(const std::shared_ptr<Page>& page) {
  pages_.insert(page);
  // fetch_add returns the old count: only the step from 0 to 1 is reported, not a second page.
  if (pageCount_.fetch_add(1) == 0) {
    hooks_.pagesChanged();
  }
  std::string link, statistics;
  {
    std::lock_guard lock(mutex_);
    // A new page needs the current link, since later updates carry it only when it changes. The
    // statistics may be "null" here if the last Update has already taken them.
    link = link_;
    statistics = statistics_;
  }
  page->Send(std::make_shared<const std::string>(Hello()));
  page->Send(std::make_shared<const std::string>(R"({"kind":"update","link":)" + link +
                                                 R"(,"statistics":)" + statistics +
                                                 R"(,"records":[]})"));
}

void WebServer::Impl::Closed(const std::shared_ptr<Page>& page) {
  // erase gives 0 for a page that is not in the set, so the count never drops twice for one page.
  // An old count of 1 means the last page left.
  if (pages_.erase(page) && pageCount_.fetch_sub(1) == 1) {
    hooks_.pagesChanged();
  }
}

// Used on stopping: pagesChanged is not called.
void WebServer::Impl::CloseAll() {
  for (const auto& page : pages_) page->Close();
  pages_.clear();
  pageCount_ = 0;
}

// The timer is armed again only after Update has returned, so updates never overlap. Cancelling it
// in Stop ends the chain.
void WebServer::Impl::ScheduleUpdate() {
  updates_.expires_after(kUpdateInterval);
  updates_.async_wait([this](beast::error_code ec) {
    if (ec) return;
    Update();
    ScheduleUpdate();
  });
}

// One message for everything since the last: the records, the link when it
// changed, and the latest statistics.
void WebServer::Impl::Update() {
  std::deque<Line> records;
  std::string link, statistics;
  bool linkChanged = false;
  {
    std::lock_guard lock(mutex_);
    // Swapped out even when no page is open, so a page that comes later does not get a backlog of
    // old records. The swap also keeps the lock short.
    records.swap(pending_);
    statistics.swap(statistics_);
    // The same statistics are thus sent once; until new ones arrive the updates say null.
    statistics_ = "null";
    linkChanged = linkChanged_;
    linkChanged_ = false;
    if (linkChanged) link = link_;
  }
  // With no page the link's change is forgotten too, but link_ keeps its value for Opened.
  if (pages_.empty() || (records.empty() && statistics == "null" && !linkChanged)) return;
  auto text = std::make_shared<std::string>(R"({"kind":"update","link":)");
  text->append(linkChanged ? link : "null").append(R"(,"statistics":)").append(statistics);
  text->append(R"(,"records":[)");
  bool first = true;
  for (const Line& line : records) {
    if (!first) text->push_back(',');
    first = false;
    text->append(*line, 0, line->size() - 1);  // without its LF
  }
  text->append("]}");
  // All outboxes share this one string, so another page costs no copy. Send never removes a page
  // from pages_, whose failures are handled in later handlers, so the loop below stays valid.
  const Text shared = std::move(text);
  for (const auto& page : pages_) page->Send(shared);
}

// The text is made on the calling thread, but the outbox is touched only on the page's. The page
// may have left in between; the answer is then discarded.
void WebServer::Impl::Reply(const std::weak_ptr<Page>& page, const Value& reply) {
  net::post(io_, [page, text = std::make_shared<const std::string>(ToJson(reply))] {
    if (auto alive = page.lock()) alive->Send(text);
  });
}

// Checks in order: a request that parses, a "send", writing allowed, the right token. Each failure
// is answered to the page at once, and only a request that passes them all reaches the hook.
void WebServer::Impl::OnRequest(const std::shared_ptr<Page>& page, const std::string& text) {
  const Request request = ParseRequest(text);
  auto answer = [&](const Value& v) { page->Send(std::make_shared<const std::string>(ToJson(v))); };
  if (!request.error.empty()) return answer(ErrorReply(request, request.error));
  const SendRequest* send = std::get_if<SendRequest>(&request.what);
  if (!send) return answer(ErrorReply(request, "a page may only send"));
  if (!hooks_.allowWrite) {
    return answer(ErrorReply(request, "not sent: the server is read-only (no --allow-write)"));
  }
  Value parsed;
  ParseClientJson(text, parsed);  // parsed above already, and bounded
  const Value* token = Find(parsed, "token");
  // The type is tested before the value is read, so a token given as the number 5 gets this reply
  // like a missing one.
  if (!token || !token->is_string() || token->get<std::string>() != hooks_.token) {
    return answer(ErrorReply(request, "not sent: the write token is missing or wrong"));
  }
  // Weak, so a write still waiting for its answer does not keep a closed page alive.
  std::weak_ptr<Page> weak = page;
  hooks_.write(request, [this, weak](const Value& reply) { Reply(weak, reply); });
}

WebServer::WebServer(WebOptions options, Hooks hooks)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(hooks))) {}
// Destroying Impl with its thread still joinable would terminate the program.
WebServer::~WebServer() { Stop(); }
bool WebServer::Listen(std::string& error) { return impl_->Listen(error); }
uint16_t WebServer::Port() const { return impl_->Port(); }
void WebServer::Start() { impl_->Start(); }
void WebServer::Stop() { impl_->Stop(); }
void WebServer::AddRecords(std::span<const Record> batch) { impl_->AddRecords(batch); }
void WebServer::SetLink(std::string json) { impl_->SetLink(std::move(json)); }
void WebServer::SetStatistics(std::string json) { impl_->SetStatistics(std::move(json)); }
bool WebServer::HasPages() const { return impl_->HasPages(); }
Value WebServer::Counts() const { return impl_->Counts(); }

}  // namespace vcomms::serve
