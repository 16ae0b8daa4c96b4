/*
 * Joins host and path unchanged into addresses; only a package name goes through the encoder,
 * which works byte by byte.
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
  return service_url(host, "/official/" + percent_encoded(name) + ".env");
}

std::string percent_encoded(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    if (unreserved(c)) {
      encoded += c;
    } else {
      // Where char is signed, a UTF-8 byte such as 0xC3 is negative and byte >> 4 would index
      // before kHex; unsigned, it gives 12 and 3, so "%C3".
      auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

}  // namespace ambiora
