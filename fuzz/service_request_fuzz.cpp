// Request heads from anywhere, as the service's connection layer reads them before httplib does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/simple_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ambiora;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto request = parse_simple_request(bytes);
  if (!request) return 0;
  // The head lies within what has arrived, ends with its blank line, and names a path of its
  // own request line.
  const size_t head = request->head_size;
  if (head > bytes.size() || head > kMaxSimpleHead || bytes.substr(head - 4, 4) != "\r\n\r\n")
    std::abort();
  const std::string_view path = request->path;
  if (path.empty() || path[0] != '/' || path.data() < bytes.data() ||
      path.data() + path.size() > bytes.data() + bytes.find("\r\n"))
    std::abort();
  // Whatever follows the head (the next request) changes nothing about this one.
  const std::string longer = std::string(bytes.substr(0, head)) + "GET /x HTTP/1.1\r\n";
  const auto again = parse_simple_request(longer);
  if (!again || again->head_size != head || again->path != path ||
      again->method != request->method || again->close != request->close)
    std::abort();
  return 0;
}
