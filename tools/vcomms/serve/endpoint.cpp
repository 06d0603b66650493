/*
 * Turns the text of an address into a numeric host and a port. ParseEndpoint splits the text and
 * checks the port first, then has ResolveHost check or look up the host, which can block while the
 * resolver works. The caller's Endpoint is written only after every check has passed, so a failed
 * parse leaves it unchanged.
 */
#include "endpoint.h"

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/udp.hpp>

#include "output/format.h"

namespace vcomms::serve {

std::string Endpoint::Text() const {
  // A colon in the host means IPv6, and the brackets keep its colons apart from the one before the
  // port.
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

bool IsAddress(const std::string& text) {
  asio::error_code ec;
  (void)asio::ip::make_address(text, ec);
  return !ec;
}

bool ResolveHost(const std::string& host, std::string& address, std::string& error) {
  if (IsAddress(host)) {
    address = host;
    return true;
  }
  // A host name is letters, digits, hyphens and dots; anything else is not
  // looked up.
  if (host.empty() || host.size() > 253 ||
      host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") !=
          std::string::npos) {
    error = "'" + host + "' is neither an IPv4 or IPv6 address nor a host name";
    return false;
  }
  asio::io_context io;
  asio::ip::udp::resolver resolver(io);
  asio::error_code ec;
  const auto results = resolver.resolve(host, "", ec);
  if (ec || results.empty()) {
    error = "'" + host +
            "' is neither an IPv4 or IPv6 address nor a host name this machine "
            "knows" +
            (ec ? " (" + ec.message() + ")" : std::string());
    return false;
  }
  address = results.begin()->endpoint().address().to_string();
  for (const auto& r : results) {
    if (r.endpoint().address().is_v4()) {
      address = r.endpoint().address().to_string();
      break;
    }
  }
  return true;
}

bool ParseEndpoint(const std::string& text, const std::string& defaultHost, Endpoint& out,
                   std::string& error) {
  // Text without a colon is all port, so "10110" keeps defaultHost.
  std::string host = defaultHost, port = text;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) {
      error = "'" + text + "': an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
    // In "[::1]:10110" the "]:" is at 4, so the host is the 3 characters from 1 and the port
    // starts at 6.
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  long long number = 0;
  if (!ParseNumber(port, 0, 65535, number) || port.rfind("0x", 0) == 0) {
    error = "'" + text + "': the port must be a number from 0 to 65535";
    return false;
  }
  // ":10110" ends here even when there is a defaultHost, because its colon replaced the default
  // with an empty host.
  if (host.empty()) {
    error = "'" + text + "' needs HOST:PORT";
    return false;
  }
  std::string address, why;
  if (!ResolveHost(host, address, why)) {
    error = "'" + text + "': " + why;
    return false;
  }
  out.host = address;
  out.port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace vcomms::serve
