#pragma once
// The headless HTTP client: answers come from a script, per URL, in virtual time. A synchronous
// exchange advances the virtual clock by the time its answer takes (at most its time limit); a
// background POST and a download progress as the clock advances, and a download writes real
// bytes to its file each time it is polled. Every request is recorded.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"

namespace ambiora {

class VirtualClock;

// How the scripted server answers one URL, whatever the method.
struct ScriptedAnswer {
  int status = 200;
  std::string body;
  // Header lines after the status line ("Name: value"), without line ends.
  std::vector<std::string> header_lines;
  // Whether a Content-Length line is sent, and the size it announces (nullopt: the body's size).
  bool announce_length = true;
  std::optional<int64_t> content_length;
  // A HEAD's answer where it differs from the others': the size it announces, and the virtual
  // time it takes.
  std::optional<int64_t> head_length;
  std::optional<int64_t> head_delay_ms;
  // Non-empty: the exchange fails with this reason, after delay_ms, before any answer.
  std::string failure;
  // Virtual time before the answer's headers arrive.
  int64_t delay_ms = 0;
  // Downloads: body bytes arriving per millisecond of virtual time once the headers are in.
  int64_t bytes_per_ms = int64_t(1) << 20;
  // Downloads: nothing more arrives after this many body bytes (the low-speed time-out then ends
  // the transfer); -1 for never.
  int64_t stall_after = -1;
  // Downloads: the connection is lost after this many body bytes; -1 for never.
  int64_t lose_after = -1;
};

class ScriptedHttp : public HttpClient {
 public:
  explicit ScriptedHttp(VirtualClock& clock) : clock_(clock) { not_found_.status = 404; }

  HttpResponse post(std::string_view url, std::string_view body,
                    int64_t time_limit_ms = 0) override;
  HttpResponse head(std::string_view url, int64_t time_limit_ms = 0) override;
  std::unique_ptr<HttpRequest> start_post(std::string_view url, std::string_view body,
                                          int64_t time_limit_ms = 0) override;
  std::unique_ptr<HttpRequest> start_head(std::string_view url, int64_t time_limit_ms = 0) override;
  std::unique_ptr<HttpDownload> start_download(std::string_view url, int fd) override;

  // --- script ---
  // Sets (or replaces) the answer for url. A URL without one answers 404 with an empty body.
  void answer(const std::string& url, ScriptedAnswer answer) { answers_[url] = std::move(answer); }

  struct Request {
    std::string method;  // "POST", "HEAD" or "GET"
    std::string url;
    std::string body;
    int64_t at_ms = 0;
  };
  std::vector<Request> requests;

 private:
  const ScriptedAnswer& find(std::string_view url) const;
  void record(std::string_view method, std::string_view url, std::string_view body);
  HttpResponse exchange(std::string_view method, std::string_view url, std::string_view body,
                        int64_t time_limit_ms);

  VirtualClock& clock_;
  std::map<std::string, ScriptedAnswer, std::less<>> answers_;
  ScriptedAnswer not_found_;
};

}  // namespace ambiora
