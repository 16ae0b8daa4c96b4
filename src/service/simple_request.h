#pragma once
// Recognises a request head plain enough to be answered without httplib: a GET, HEAD or POST of
// a literal path over HTTP/1.1 whose headers cannot change the answer. Anything else (a query,
// percent-encoding, HTTP/1.0, a range, compression, a body, an Expect, a header httplib would
// read differently) is not recognised and goes through httplib as before, so an answer given
// from a recognised head is the one httplib would have given.
#include <cstddef>
#include <optional>
#include <string_view>

namespace ambiora {

struct SimpleRequest {
  enum class Method { Get, Head, Post };
  Method method = Method::Get;
  std::string_view path;  // as sent: only letters, digits and / . _ - ~
  bool close = false;     // "Connection: close": the connection ends after the answer
  size_t head_size = 0;   // bytes of the head, its blank line included
};

// Longest head recognised; a longer one is left to httplib.
constexpr size_t kMaxSimpleHead = 8192;

// The request whose head starts bytes, or nullopt when it is not a simple request or its head
// has not wholly arrived.
std::optional<SimpleRequest> parse_simple_request(std::string_view bytes);

}  // namespace ambiora
