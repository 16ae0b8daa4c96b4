#pragma once
// Who a client is, for the limits per client: its IP address as text, with an IPv4 address
// mapped into IPv6 written as IPv4, and an IPv6 address cut to its /64 network (one site gets
// a whole /64, so the addresses inside it are one client). Every IPv4 address is a client of
// its own, loopback ones included.
#include <sys/socket.h>

#include <string>
#include <string_view>

namespace ambiora {

// The client of a socket address; empty for anything but IPv4 and IPv6.
std::string client_of(const sockaddr* address, socklen_t length);
// The client of a numeric address in text ("192.0.2.7", "2001:db8::1"); empty when it is not one.
std::string client_of(std::string_view numeric_address);

}  // namespace ambiora
