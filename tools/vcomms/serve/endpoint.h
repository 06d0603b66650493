// Where `vcomms serve` listens and sends: "[HOST:]PORT" and "HOST:PORT",
// HOST a numeric IPv4 or IPv6 address (IPv6 in brackets: "[::1]:10110") or
// a host name, looked up once when the server starts.
#pragma once

#include <cstdint>
#include <string>

namespace vcomms::serve {

struct Endpoint {
  std::string host;
  uint16_t port = 0;
  std::string Text() const;  // "127.0.0.1:10110", "[::1]:10110"
};

// Parses `text`. Without a host in it the host is `defaultHost`, unless
// `defaultHost` is empty: then the host is required. False with `error`
// saying what is wrong (the address is checked here too).
bool ParseEndpoint(const std::string& text, const std::string& defaultHost, Endpoint& out,
                   std::string& error);

// Whether `text` is a numeric IPv4 or IPv6 address.
bool IsAddress(const std::string& text);

// `host` as a numeric address: itself when it is one, else the first
// address the system's resolver gives for the name (an IPv4 one when there
// is one, as "localhost" names 127.0.0.1 for the clients that expect it).
// False with `error` when the name does not resolve.
bool ResolveHost(const std::string& host, std::string& address, std::string& error);

}  // namespace vcomms::serve
