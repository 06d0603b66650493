/*
 * Connects the page server to the loop: records, link changes and statistics go to it, and the
 * pages' writes come back. The hooks given to the server post their work to the loop, so the
 * Writer and TakesChanged are used there and not on the page thread. server_ exists only between a
 * successful Open and Stop, and the other methods check it first.
 */
#include "web.h"

#include <asio/post.hpp>
#include <chrono>
#include <random>

#include "output/format.h"

namespace vcomms::serve {

namespace {

std::string NewToken() {
  std::random_device random;
  std::string token;
  static const char* const kHex = "0123456789abcdef";
  // Each digit takes 4 random bits, so 32 of them carry 128 bits.
  for (int i = 0; i < 32; ++i) token += kHex[random() & 15];
  return token;
}

}  // namespace

WebOutput::WebOutput(asio::io_context& loop, Writer& writer, Status& status,
                     std::function<Value()> statistics)
    : loop_(loop),
      writer_(writer),
      status_(status),
      statistics_(std::move(statistics)),
      statisticsTimer_(loop) {}

WebOutput::~WebOutput() {
  // Stopping can only fail in the timer's cancel; a destructor must not
  // throw, and nothing is left to stop then.
  try {
    Stop();
  } catch (...) {
  }
}

bool WebOutput::Open(const Endpoint& at, const std::string& listenHost) {
  WebServer::Hooks hooks;
  hooks.allowWrite = writer_.Policy().Any();
  // A token is made only if some kind of write is allowed; otherwise it stays empty and the URL
  // goes without one.
  if (hooks.allowWrite) hooks.token = NewToken();
  hooks.hello = Value{{"writes", writer_.Policy().Describe()}};
  hooks.pagesChanged = [this] { asio::post(loop_, [this] { TakesChanged(); }); };
  hooks.write = [this](Request request, std::function<void(Value)> done) {
    // The request and `done` are moved into the handler because it runs after this hook has
    // returned. Each path through it calls `done` exactly once, so the page gets one answer, an
    // error or the record as sent.
    asio::post(loop_, [this, request = std::move(request), done = std::move(done)] {
      const SendRequest& send = std::get<SendRequest>(request.what);
      InputCounts counts;  // a page's own are not kept: the server's are
      std::string error;
      if (const std::string why = writer_.Refuses(send, counts); !why.empty()) {
        done(ErrorReply(request, "not sent: " + why));
      } else if (!writer_.Write(send, counts, error)) {
        done(ErrorReply(request, error));
      } else {
        done(Reply(request, Value{{"sent", RecordValue(send.record, IsoUtc(NowUnixMicros()))}}));
      }
    });
  };
  // Copied here because `hooks` is moved into the server on the next line, and the URL needs the
  // token later.
  const std::string token = hooks.token;
  server_ = std::make_unique<WebServer>(WebOptions{at.host, at.port, listenHost}, std::move(hooks));
  std::string error;
  if (!server_->Listen(error)) {
    status_.Line(Value{{"kind", "error"}, {"protocol", "http"}, {"error", error}},
                 "cannot listen for the web page on " + at.Text() + ": " + error);
    server_.reset();
    return false;
  }
  Endpoint bound = at;
  // The port is the one the server reports after listening, so the URL shows where it can really
  // be reached.
  bound.port = server_->Port();
  std::string url = "http://" + bound.Text() + "/";
  if (!token.empty()) url += "?token=" + token;
  status_.Line(Value{{"kind", "listening"},
                     {"protocol", "http"},
                     {"address", bound.host},
                     {"port", bound.port},
                     {"url", url}},
               "web page at " + url);
  server_->Start();
  ScheduleStatistics();
  return true;
}

void WebOutput::Stop() {
  statisticsTimer_.cancel();
  if (server_) server_->Stop();
  server_.reset();
}

void WebOutput::ScheduleStatistics() {
  statisticsTimer_.expires_after(std::chrono::seconds(1));
  statisticsTimer_.async_wait([this](const asio::error_code& ec) {
    // Stop cancels the timer and resets server_; either one ends the chain here. Without pages the
    // statistics are not gathered, but the timer goes on for a page opened later.
    if (ec || !server_) return;
    if (server_->HasPages()) {
      server_->SetStatistics(ToJson(
          Joined(Value{{"time", IsoUtc(NowUnixMicros())}, {"kind", "statistics"}}, statistics_())));
    }
    ScheduleStatistics();
  });
}

Kinds WebOutput::Takes() const { return server_ && server_->HasPages() ? kAllKinds : kNoKind; }

void WebOutput::Deliver(std::span<const Record> batch) {
  // Asked again because pagesChanged reaches the loop as a posted handler, so a batch may still
  // arrive after the last page has closed.
  if (server_ && server_->HasPages()) server_->AddRecords(batch);
}

void WebOutput::LinkChanged(const LinkEvent& event) {
  if (!server_) return;
  server_->SetLink(ToJson(Value{{"time", IsoUtc(event.unixMicros)},
                                {"event", event.event},
                                {"device", event.device},
                                {"up", event.up}}));
}

void WebOutput::AddStatistics(Value& server) const {
  // Before Open and after Stop there are no counts, and `server` stays as it was.
  if (server_) server = Joined(server, server_->Counts());
}

}  // namespace vcomms::serve
