#include "endpoint.h"

#include <asio/ip/address.hpp>

#include "output/format.h"

namespace vcomms::serve {

std::string Endpoint::Text() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

bool IsAddress(const std::string& text) {
  asio::error_code ec;
  (void)asio::ip::make_address(text, ec);
  return !ec;
}

bool ParseEndpoint(const std::string& text, const std::string& defaultHost, Endpoint& out,
                   std::string& error) {
  std::string host = defaultHost, port = text;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) {
      error = "'" + text + "': an IPv6 address is written [ADDRESS]:PORT";
      return false;
    }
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
  if (host.empty()) {
    error = "'" + text + "' needs HOST:PORT";
    return false;
  }
  if (!IsAddress(host)) {
    error = "'" + text + "': '" + host + "' is not an IPv4 or IPv6 address";
    return false;
  }
  out.host = host;
  out.port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace vcomms::serve
