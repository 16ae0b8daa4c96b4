/*
 * Builds the service's addresses, escaping package names byte by byte so that they stay one path
 * segment.
 */
#include "online/service_address.h"

namespace ambiora {
namespace {

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string service_url(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

std::string package_url(std::string_view host, std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string path = "/official/";
  for (char c : name) {
    if (unreserved(c)) {
      path += c;
    } else {
      // A plain char may be negative, which would index outside kHex. A blank, byte 0x20, gives
      // the digits 2 and 0, so "%20".
      auto byte = static_cast<unsigned char>(c);
      path += '%';
      path += kHex[byte >> 4];
      path += kHex[byte & 15];
    }
  }
  return service_url(host, path + ".env");
}

}  // namespace ambiora
