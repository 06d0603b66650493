// The web page as one of `vcomms serve`'s outputs (`--http [HOST:]PORT`):
// it hands the records, the link's changes and the statistics (each
// second) to the page server (web_server.h), and carries out the pages'
// writes through the Writer, on the server's loop, when the server lets
// clients write: each needs the token made at start, which the status line
// gives in the page's URL.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <string>

#include "serve/endpoint.h"
#include "serve/output.h"
#include "serve/status.h"
#include "serve/web_server.h"
#include "serve/writer.h"

namespace vcomms::serve {

class WebOutput : public Output {
 public:
  // `statistics` gives the server's statistics now.
  WebOutput(asio::io_context& loop, Writer& writer, Status& status,
            std::function<Value()> statistics);
  ~WebOutput() override;

  // Listens at `at` and starts the page thread; false with the reason said
  // on a status line.
  bool Open(const Endpoint& at, const std::string& listenHost);
  // Ends the page thread (after the server's loop has stopped).
  void Stop();

  Kinds Takes() const override;
  void Deliver(std::span<const Record> batch) override;
  void LinkChanged(const LinkEvent& event) override;
  void AddStatistics(Value& server) const override;

 private:
  void ScheduleStatistics();

  asio::io_context& loop_;
  Writer& writer_;
  Status& status_;
  std::function<Value()> statistics_;
  asio::steady_timer statisticsTimer_;
  std::unique_ptr<WebServer> server_;
};

}  // namespace vcomms::serve
