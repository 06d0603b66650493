// `vcomms serve`: one gateway shared with many programs. One Asio event loop
// on one thread does all the serving. The hub takes the records that the
// library's receive callbacks hand it and passes each batch to the outputs:
// NMEA 0183 over TCP and as UDP datagrams, and JSON lines over TCP, which
// also answers requests. The TCP clients of all of them share one limit and
// one way of writing and dropping; a supervisor watches the link and reopens
// the device when it comes back. Device information queries, which wait for
// the gateway's replies, run on a thread of their own and post their answer
// back. This file's Serve puts the pieces together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert_options.h"
#include "endpoint.h"
#include "serve/outputs/mqtt.h"
#include "writer.h"

namespace vcomms {
class Link;
}

namespace vcomms::serve {

// The system's send buffer asked for on each client's socket (the system
// doubles it): small, so that what waits for a client is mostly in its
// outbox, where the bound holds.
inline constexpr int kClientSendBuffer = 16 * 1024;

struct ServeOptions {
  std::optional<Endpoint> nmeaTcp;  // NMEA 0183 sentences over TCP
  std::optional<Endpoint> jsonTcp;  // JSON lines and requests over TCP
  std::vector<Endpoint> nmeaUdp;    // NMEA 0183 sentences as datagrams
  std::optional<Endpoint> http;     // the web page and its live feed
  std::string listenHost;           // --listen as given (a name the page may be opened by)
  std::optional<MqttOptions> mqtt;  // published to an MQTT broker
  WritePolicy writes;               // what clients may send to the gateway
  size_t maxClients = 64;           // TCP clients at once, both kinds together
  size_t clientBufferBytes = 256 * 1024;
  double clientTimeoutSeconds = 10;  // a client whose buffer stays full this long goes
  double statisticsSeconds = 5;      // the link statistics to JSON clients this often
  // 0: what the library hands over is written to the clients as it comes,
  // one write per client for each batch of records (the least latency);
  // else what came within this many milliseconds is written together (one
  // write per client per interval: less CPU, more latency).
  double flushIntervalMs = 0;
  bool jsonStatus = false;  // status lines on standard error as JSON
  // JSON lines of NMEA 2000 records carry the decoder's name and fields.
  bool fields = true;
  bool deviceMissing = false;  // the link's port is closed: the device is waited for
  ConvertOptions convert;      // NMEA 2000 messages as NMEA 0183 sentences
};

// Serves until SIGINT or SIGTERM; returns the exit status (0, or 1 when a
// listener cannot be opened, with the reason on standard error).
int Serve(Link& link, const ServeOptions& options);

}  // namespace vcomms::serve
