// The status lines of `vcomms serve` on standard error: each as a sentence
// ("vcomms serve: ...") or, with --json, as one JSON object with its time.
// Every line the server writes there is made here.
#pragma once

#include <cstdint>
#include <string>

#include "endpoint.h"
#include "output/value.h"

namespace vcomms::serve {

// What a client did, for the lines of its coming and going.
struct ClientStatus {
  uint64_t id = 0;
  const char* protocol = "";  // "nmea-tcp"
  const char* text = "";      // "NMEA 0183"
  std::string peer;
};

// What a client was sent, dropped, and sent itself, when it leaves.
struct ClientCounts {
  uint64_t sent = 0, dropped = 0, refusedWrites = 0, rejected = 0, written = 0;
};

class Status {
 public:
  explicit Status(bool json) : json_(json) {}

  // A line: `json` (after its time) with --json, else "vcomms serve: text".
  void Line(const Value& json, const std::string& text) const;

  void Listening(const char* protocol, const char* text, const Endpoint& at) const;
  void Sending(const char* protocol, const char* text, const Endpoint& to) const;
  void AcceptFailed(const std::string& error) const;
  void ClientRefused(const ClientStatus& client, const std::string& why) const;
  void ClientConnected(const ClientStatus& client, size_t clients) const;
  void ClientLeft(const ClientStatus& client, const std::string& reason, const ClientCounts& counts,
                  size_t clients) const;
  void LinkChanged(const std::string& device, const std::string& event,
                   const std::string& text) const;
  void NotReopened(const std::string& why) const;
  // The last line: the statistics (Server's Statistics()) and a sentence of them.
  void Summary(const Value& statistics) const;

 private:
  bool json_;
};

}  // namespace vcomms::serve
