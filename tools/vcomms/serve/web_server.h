// The web page's HTTP and WebSocket server, on Boost.Beast and a Boost.Asio
// loop of its own thread (the rest of `vcomms serve` runs on standalone
// Asio, which cannot share a translation unit with Boost.Asio: this file
// keeps the two apart). The server's loop hands it finished JSON text, and
// it hands the server's loop the pages' write requests through `Hooks`.
//
// GET / and the page's files (web/assets.h), and a WebSocket at /feed: a
// "hello" first, then "update" messages at most ten a second, each with
// the records since the last, the link when it changed and the latest
// statistics. A page that does not keep up loses its oldest updates past
// its buffer (counted). Requests from pages are those of the JSON clients
// (requests.h, bounded in length and depth), and only "send" is taken:
// refused when the server is read-only, and needing "token" otherwise.
// Every request's Host must be an address, "localhost" or the --listen
// name (any other name resolving here is DNS rebinding), and its Origin,
// when given (always, for the WebSocket), this very server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "output/value.h"
#include "serve/record.h"
#include "serve/requests.h"

namespace vcomms::serve {

struct WebOptions {
  std::string host;        // the numeric address to listen on
  uint16_t port = 0;       // 0: any free port
  std::string listenHost;  // the --listen name, also taken in Host headers
  size_t pageBufferBytes = 1024 * 1024;
};

// Whether a request with these Host and Origin headers (empty when absent)
// may be served by a server listening as `options`.
bool WebRequestAllowed(const std::string& host, const std::string& origin,
                       const WebOptions& options);

class WebServer {
 public:
  struct Hooks {
    bool allowWrite = false;
    std::string token;  // what a write must carry when allowed
    Value hello;        // members added to the "hello" message
    // Called on the page thread; each posts to the server's loop.
    std::function<void()> pagesChanged;
    // Carries out `send` on the server's loop, then calls `done` (from there)
    // with the answer.
    std::function<void(Request send, std::function<void(Value)> done)> write;
  };

  WebServer(WebOptions options, Hooks hooks);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Opens the listener; false with `error`. The port it listens on.
  bool Listen(std::string& error);
  uint16_t Port() const;
  // Runs the page thread until Stop.
  void Start();
  void Stop();

  // From the server's loop: what the next update carries.
  void AddRecords(std::span<const Record> batch);
  void SetLink(std::string json);
  void SetStatistics(std::string json);
  bool HasPages() const;
  // "pages", "pageUpdatesDropped", "pageRecordsDropped".
  Value Counts() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vcomms::serve
