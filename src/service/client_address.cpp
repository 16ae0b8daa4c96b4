/*
 * Reduces a client's address, from a socket or from text, to one string used as its identity; both
 * client_of overloads end in the same two helpers, so the same address gives the same string
 * either way.
 */
#include "service/client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace ambiora {
namespace {

std::string ipv4_text(const in_addr& address) {
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

std::string ipv6_client(const in6_addr& address) {
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    in_addr v4{};
    std::memcpy(&v4, address.s6_addr + 12, 4);
    return ipv4_text(v4);
  }
  in6_addr network = address;
  // Clears the lower 64 bits: 2001:db8:1:2:3:4:5:6 becomes 2001:db8:1:2::/64.
  std::memset(network.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN];
  return inet_ntop(AF_INET6, &network, text, sizeof text) ? std::string(text) + "/64" : "";
}

}  // namespace

std::string client_of(const sockaddr* address, socklen_t length) {
  if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
    return ipv4_text(reinterpret_cast<const sockaddr_in*>(address)->sin_addr);
  }
  if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
    return ipv6_client(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  }
  return {};
}

std::string client_of(std::string_view numeric_address) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(numeric_address);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return ipv4_text(v4);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return ipv6_client(v6);
  return {};
}

}  // namespace ambiora
