/*
 * Formats what happens in the server as status lines on standard error. Each method describes its
 * event twice, as a JSON object and as a sentence, and hands both to Line, which writes one of
 * them according to the flag set at construction. The methods keep no state between calls, so
 * counts such as the number of clients come from the caller.
 */
#include "status.h"

#include <iostream>

#include "output/format.h"
#include "requests.h"

namespace vcomms::serve {

// The time is put in here, so callers leave it out; a "time" member in `json` would replace it.
// std::endl flushes, so a program reading the lines sees each one at once.
void Status::Line(const Value& json, const std::string& text) const {
  if (json_) {
    std::cerr << ToJson(Joined(Value{{"time", IsoUtc(NowUnixMicros())}}, json)) << std::endl;
  } else {
    std::cerr << "vcomms serve: " << text << std::endl;
  }
}

// `protocol` is the fixed name for programs, `text` the wording for people: "nmea-tcp" and "NMEA
// 0183" give "listening for NMEA 0183 clients on ...".
void Status::Listening(const char* protocol, const char* text, const Endpoint& at) const {
  Line(
      Value{{"kind", "listening"}, {"protocol", protocol}, {"address", at.host}, {"port", at.port}},
      "listening for " + std::string(text) + " clients on " + at.Text() + " (TCP)");
}

void Status::Sending(const char* protocol, const char* text, const Endpoint& to) const {
  Line(Value{{"kind", "sending"}, {"protocol", protocol}, {"address", to.host}, {"port", to.port}},
       "sending " + std::string(text) + " to " + to.Text() + " (UDP)");
}

void Status::AcceptFailed(const std::string& error) const {
  Line(Value{{"kind", "client"}, {"event", "accept failed"}, {"error", error}},
       "accepting a client failed: " + error);
}

// Carries no client number, since a refused client is never given one; TcpClients passes 0.
void Status::ClientRefused(const ClientStatus& c, const std::string& why) const {
  Line(Value{{"kind", "client"},
             {"event", "refused"},
             {"protocol", c.protocol},
             {"peer", c.peer},
             {"reason", why}},
       std::string(c.text) + " client " + c.peer + " refused: " + why);
}

// `clients` counts the new one too: TcpClients adds the session before it calls this, so the first
// client reports 1.
void Status::ClientConnected(const ClientStatus& c, size_t clients) const {
  Line(Value{{"kind", "client"},
             {"event", "connected"},
             {"client", c.id},
             {"protocol", c.protocol},
             {"peer", c.peer},
             {"clients", clients}},
       "client " + std::to_string(c.id) + " (" + c.text + ", " + c.peer + ") connected; " +
           std::to_string(clients) + " clients");
}

// `clients` is the number that remain, as TcpClients removes the session first; the last one to
// leave reports 0. `sent` and `dropped` are about lines to the client, the other three counts
// about what it sent itself.
void Status::ClientLeft(const ClientStatus& c, const std::string& reason, const ClientCounts& n,
                        size_t clients) const {
  Line(Value{{"kind", "client"},
             {"event", "disconnected"},
             {"client", c.id},
             {"protocol", c.protocol},
             {"peer", c.peer},
             {"reason", reason},
             {"sent", n.sent},
             {"dropped", n.dropped},
             {"refusedWrites", n.refusedWrites},
             {"rejected", n.rejected},
             {"written", n.written},
             {"clients", clients}},
       "client " + std::to_string(c.id) + " (" + c.text + ", " + c.peer + ") left: " + reason +
           "; " + std::to_string(n.sent) + " lines sent, " + std::to_string(n.dropped) +
           " dropped; " + std::to_string(n.written) + " writes sent to the gateway, " +
           std::to_string(n.refusedWrites) + " refused, " + std::to_string(n.rejected) +
           " lines rejected as malformed; " + std::to_string(clients) + " clients");
}

// `event` goes only into the JSON form and `text` only into the sentence, so a caller has to make
// the two agree.
void Status::LinkChanged(const std::string& device, const std::string& event,
                         const std::string& text) const {
  Line(Value{{"kind", "event"}, {"event", event}, {"device", device}}, device + ": " + text);
}

void Status::NotReopened(const std::string& why) const {
  Line(Value{{"kind", "event"}, {"event", "not reopened"}, {"reason", why}},
       "not reopened yet: " + why);
}

// `statistics` needs a "server" object with every key named below, as Server::Statistics joins it
// from the hub and the clients; renaming a key there means renaming it here. The JSON form carries
// the whole of the statistics, the sentence only these counts.
void Status::Summary(const Value& statistics) const {
  const Value& s = statistics.at("server");
  const auto n = [&](const char* key) { return std::to_string(s.at(key).get<uint64_t>()); };
  Line(Joined(Value{{"kind", "summary"}}, statistics),
       "stopped: " + n("n183") + " NMEA 0183 sentences, " + n("n2k") + " NMEA 2000 messages, " +
           n("bst") + " other BST messages received, " + n("converted") + " sentences converted; " +
           n("clientsServed") + " clients served, " + n("clientsRefused") + " refused, " +
           n("linesDropped") + " lines dropped for slow clients");
}

}  // namespace vcomms::serve
