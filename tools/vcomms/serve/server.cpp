/*
 * Wires the link, hub, outputs, TCP clients and query worker around one event loop and runs it
 * until a signal arrives. Run opens the listeners first, then starts the supervisor, attaches the
 * hub to the link and enters the loop; a listener that fails ends it with 1 before the hub is
 * attached. Tick rearms itself for the periodic checks. Stop ends the loop from inside, after
 * which Run detaches the hub and writes the summary.
 */
#include "server.h"

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <memory>

#include "hub.h"
#include "link/link.h"
#include "link_supervisor.h"
#include "output/statistics.h"
#include "requests.h"
#include "serve/outputs/json_tcp.h"
#include "serve/outputs/mqtt.h"
#include "serve/outputs/nmea_tcp.h"
#include "serve/outputs/nmea_udp.h"
#include "serve/outputs/web.h"
#include "status.h"
#include "tcp_clients.h"
#include "writer.h"

namespace vcomms::serve {
namespace {

// How often the loop looks at the link and at the clients' buffers.
constexpr auto kTick = std::chrono::milliseconds(100);

class Server {
 public:
  Server(Link& link, const ServeOptions& options)
      : link_(link),
        options_(options),
        status_(options.jsonStatus),
        hub_(io_, options.convert, options.fields),
        supervisor_(link, status_, [this](const LinkEvent& e) { hub_.LinkChanged(e); }),
        writer_(link, options.writes, [this] { return supervisor_.Up(); }),
        clients_(io_, status_,
                 TcpClientOptions{options.maxClients, options.clientBufferBytes,
                                  options.clientTimeoutSeconds, options.flushIntervalMs,
                                  kClientSendBuffer}),
        queries_(link.handle()),
        nmeaTcp_(clients_, writer_),
        nmeaUdp_(io_),
        jsonTcp_(
            io_, clients_, writer_, queries_, [this] { return Statistics(); },
            options.statisticsSeconds, options.convert.on && options.convert.json),
        web_(io_, writer_, status_, [this] { return Statistics(); }),
        signals_(io_, SIGINT, SIGTERM),
        tick_(io_) {
    if (options.mqtt) {
      mqtt_ = std::make_unique<MqttOutput>(
          io_, *options.mqtt, status_, link.target().label, [this] { return Statistics(); },
          options.statisticsSeconds);
    }
  }

  int Run();

 private:
  Value Statistics() const;
  void Tick();
  void Stop();

  // Declared first, hence built before the members that take it and destroyed after them. The rest
  // of the order matters in the same way: the outputs hold references to clients_, writer_ and
  // queries_, which therefore come before them.
  asio::io_context io_{1};
  Link& link_;
  ServeOptions options_;
  Status status_;
  Hub hub_;
  LinkSupervisor supervisor_;
  Writer writer_;
  TcpClients clients_;
  QueryWorker queries_;
  NmeaTcpOutput nmeaTcp_;
  NmeaUdpOutput nmeaUdp_;
  JsonTcpOutput jsonTcp_;
  WebOutput web_;
  std::unique_ptr<MqttOutput> mqtt_;
  asio::signal_set signals_;
  asio::steady_timer tick_;
  bool stopping_ = false;
};

// Gathers the counters of all the parts into one value. "library" is null when the library's
// statistics cannot be read; "server" is flat, so a part that reuses a key of an earlier one
// replaces its value. Status::Summary reads its numbers from "server".
Value Server::Statistics() const {
  LinkStatistics stats;
  Value library = ReadStatistics(link_.handle(), stats) ? StatisticsValue(stats) : Value();
  Value server = hub_.ReceivedStatistics();
  server = Joined(Joined(Joined(server, clients_.Statistics()), hub_.HandOffStatistics()),
                  writer_.Statistics());
  hub_.AddOutputStatistics(server);
  supervisor_.AddStatistics(server);
  Value v{{"device", link_.target().label},
          {"link", supervisor_.Up() ? "open" : "waiting"},
          {"library", library},
          {"server", server}};
  AddLoading(v, RxLoading(link_), TxLoading(link_));
  return v;
}

void Server::Tick() {
  supervisor_.Check();
  clients_.DropSlow();
  tick_.expires_after(kTick);
  tick_.async_wait([this](const asio::error_code& ec) {
    // Cancelling sets `ec`, but a wait that had already expired still reports success; stopping_
    // keeps that one from arming the timer again.
    if (!ec && !stopping_) Tick();
  });
}

// stopping_ goes first, so that handlers seeing it start nothing new. io_.stop() makes run()
// return without waiting for the handlers still pending.
void Server::Stop() {
  stopping_ = true;
  tick_.cancel();
  clients_.Stop();
  if (mqtt_) mqtt_->Stop();
  io_.stop();
}

int Server::Run() {
  // The outputs join the hub before it is attached, so they are in place for the first batch.
  for (Output* o : std::initializer_list<Output*>{&nmeaTcp_, &nmeaUdp_, &jsonTcp_, &web_}) {
    hub_.Add(*o);
  }
  if (options_.http && !web_.Open(*options_.http, options_.listenHost)) return 1;
  if (mqtt_) {
    hub_.Add(*mqtt_);
    if (!mqtt_->Start()) return 1;
  }
  if (options_.nmeaTcp && !clients_.Listen(*options_.nmeaTcp, nmeaTcp_)) return 1;
  if (options_.jsonTcp && !clients_.Listen(*options_.jsonTcp, jsonTcp_)) return 1;
  for (const Endpoint& e : options_.nmeaUdp) {
    if (!nmeaUdp_.Open(e, status_)) return 1;
  }
  signals_.async_wait([this](const asio::error_code& ec, int) {
    if (!ec) Stop();
  });
  // With the device missing, the supervisor is told that the link starts out down.
  supervisor_.Start(!options_.deviceMissing);
  hub_.Attach(link_.handle());
  Tick();
  io_.run();
  // No callback may post to the loop once it is gone.
  hub_.Detach();
  web_.Stop();
  // Written after Detach, when the hub takes no more records from the library; the hub and the
  // clients still exist, so their counters can be read.
  status_.Summary(Statistics());
  return 0;
}

}  // namespace

int Serve(Link& link, const ServeOptions& options) {
  Server server(link, options);
  return server.Run();
}

}  // namespace vcomms::serve
