/*
 * Reads a request head from the front of a byte buffer in one pass: the end of the head, the
 * request line, then the headers in turn. The first thing outside the narrow grammar ends the pass
 * with nullopt, which does not tell an odd request from an unfinished one. Nothing is copied, so
 * the path in the result points into the caller's bytes and lives no longer than they do.
 */
#include "service/simple_request.h"

#include <strings.h>

#include <array>

namespace ambiora {
namespace {

// Neither '?' nor '%' is here, which is what turns away queries and escapes. Dots and slashes
// pass, so "/a/../b" comes out unresolved.
bool is_path_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '.' || c == '_' || c == '-' || c == '~';
}

// A space is no token character, so "Connection : close" is declined, as is a folded line that
// starts with a blank.
bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The sizes are compared first because the views have no terminating NUL to stop strncasecmp.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Headers whose mere presence can change httplib's answer or what it reads after the head.
constexpr std::array<std::string_view, 5> kDeclined = {
    "Range", "Accept-Encoding", "Content-Encoding", "Transfer-Encoding", "Expect"};

}  // namespace

std::optional<SimpleRequest> parse_simple_request(std::string_view bytes) {
  const size_t end = bytes.substr(0, kMaxSimpleHead).find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view head = bytes.substr(0, end + 2);  // every line with its CRLF

  SimpleRequest request;
  // For "GET / HTTP/1.1" and a blank line, end is 14 and head_size 18; head keeps 16 bytes, so the
  // header loop does not run.
  request.head_size = end + 4;
  size_t at = head.find("\r\n");
  const std::string_view line = head.substr(0, at);
  at += 2;

  // The request line: exactly "METHOD /path HTTP/1.1".
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view method = line.substr(0, space);
  if (method == "GET") {
    request.method = SimpleRequest::Method::Get;
  } else if (method == "HEAD") {
    request.method = SimpleRequest::Method::Head;
  } else if (method == "POST") {
    request.method = SimpleRequest::Method::Post;
  } else {
    return std::nullopt;
  }
  constexpr std::string_view kVersion = " HTTP/1.1";
  // The size test keeps one space from serving twice: "GET HTTP/1.1" has 12 characters where 13
  // are needed, and the path length below would wrap around.
  if (line.size() < space + 1 + kVersion.size() || !line.ends_with(kVersion)) return std::nullopt;
  request.path = line.substr(space + 1, line.size() - space - 1 - kVersion.size());
  if (request.path.empty() || request.path[0] != '/') return std::nullopt;
  for (char c : request.path) {
    if (!is_path_char(c)) return std::nullopt;
  }

  bool connection_seen = false;
  bool length_seen = false;
  while (at < head.size()) {
    const size_t line_end = head.find("\r\n", at);
    const std::string_view header = head.substr(at, line_end - at);
    at = line_end + 2;
    const size_t colon = header.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = header.substr(0, colon);
    for (char c : name) {
      if (!is_token_char(c)) return std::nullopt;
    }
    std::string_view value = header.substr(colon + 1);
    for (char c : value) {
      if (c == '\r' || c == '\n' || c == '\0') return std::nullopt;
    }
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);

    for (std::string_view declined : kDeclined) {
      if (same_name(name, declined)) return std::nullopt;
    }
    // httplib decodes percent-escapes in header values and skips empty ones: such a value is
    // left to it.
    const bool read_here = same_name(name, "Connection") || same_name(name, "Content-Length");
    if (read_here && (value.empty() || value.find('%') != std::string_view::npos)) {
      return std::nullopt;
    }
    if (same_name(name, "Connection")) {
      if (connection_seen) return std::nullopt;
      connection_seen = true;
      request.close = value == "close";  // httplib's test, which is case-sensitive
    } else if (same_name(name, "Content-Length")) {
      // With "0" the one length accepted and Transfer-Encoding declined, no body follows a
      // recognised head.
      if (length_seen || value != "0") return std::nullopt;
      length_seen = true;
    }
  }
  // A POST without a length is refused (411), which httplib's path answers.
  if (request.method == SimpleRequest::Method::Post && !length_seen) return std::nullopt;
  return request;
}

}  // namespace ambiora
