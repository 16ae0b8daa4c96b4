#pragma once
// HTTPS for the online service: text exchanges (POST, HEAD), a POST whose answer is waited for in
// the background, and a download straight into a file that runs in the background while the
// caller's loop polls it. The real client (http/curl_http.h) uses libcurl; the headless twin
// (headless/scripted_http.h) answers from a script in virtual time.
//
// Every request speaks HTTPS only, checks the server's certificate and host name, follows
// redirects (within HTTPS) and sends kHttpUserAgent. Nothing here ever throws for a network
// fault: the answer says what went wrong in a few words fit to be spoken.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ambiora {

// The User-Agent header of every request.
inline constexpr std::string_view kHttpUserAgent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";

// Settings of every request, taken when a request starts.
struct HttpOptions {
  // A PEM file whose certificates alone are trusted; empty means the system's store.
  std::string ca_bundle;
  int64_t connect_timeout_ms = 10'000;
  // A transfer that receives no byte for this long fails instead of hanging; one that receives
  // a byte now and then, however slowly, goes on.
  int64_t low_speed_time_ms = 30'000;
  // The overall limit of a text exchange whose caller gives none.
  int64_t time_limit_ms = 30'000;
  // A text answer whose body is larger than this fails; it would only fill memory.
  int64_t max_body_bytes = int64_t(16) << 20;
};

// The answer to a text exchange.
struct HttpResponse {
  // The final answer's status, after redirects; 0 when no answer came.
  int status = 0;
  // The final answer's header block as received: status line, header lines, CR LF kept.
  std::string headers;
  std::string body;
  // Empty when the exchange completed; otherwise why not ("the server cannot be reached").
  std::string error;
  bool completed() const { return error.empty(); }
};

// A POST whose answer arrives in the background.
class HttpRequest {
 public:
  // Destroying a request that is still waiting aborts it.
  virtual ~HttpRequest() = default;
  // The answer once the exchange has ended (completed or failed), kept by the request (a caller
  // may take its body); nullptr while it runs.
  virtual HttpResponse* result() = 0;
};

enum class DownloadState { Running, Finished, Failed, Aborted };

struct DownloadProgress {
  DownloadState state = DownloadState::Running;
  // Bytes written to the file so far.
  int64_t bytes = 0;
  // The size the server announced; -1 until the answer's headers arrived, or when it gave none.
  int64_t content_length = -1;
  // The latest answer's status; 0 before the first one.
  int status = 0;
  // When Failed: a short reason ("the server answered 404", "the connection was lost").
  std::string failure;
};

// A download into a file. Finished means: the whole body arrived with a 2xx status, as many bytes
// as announced. A 4xx or 5xx answer is Failed, and its body is not written. Once the state is
// not Running, nothing more is written to the file.
class HttpDownload {
 public:
  // Destroying a running download aborts it.
  virtual ~HttpDownload() = default;
  // Never blocks: a few atomic reads.
  virtual DownloadProgress progress() = 0;
  // Stops a running transfer at once; it then reads Aborted and its file is closed. Does nothing
  // to a download that has already ended.
  virtual void abort() = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  void set_options(const HttpOptions& options) { options_ = options; }
  const HttpOptions& options() const { return options_; }

  // Synchronous POST of body (may be empty; sent as a form body). time_limit_ms bounds the whole
  // exchange; 0 takes options().time_limit_ms.
  virtual HttpResponse post(std::string_view url, std::string_view body,
                            int64_t time_limit_ms = 0) = 0;
  // Synchronous HEAD; the answer's header block is in headers.
  virtual HttpResponse head(std::string_view url, int64_t time_limit_ms = 0) = 0;
  // The same HEAD, answered in the background.
  virtual std::unique_ptr<HttpRequest> start_head(std::string_view url,
                                                  int64_t time_limit_ms = 0) = 0;
  // The same POST, answered in the background; time_limit_ms as for post.
  virtual std::unique_ptr<HttpRequest> start_post(std::string_view url, std::string_view body,
                                                  int64_t time_limit_ms = 0) = 0;
  // Starts downloading url into the file open for writing as fd, from its current position. The
  // caller keeps the descriptor (and checks what was written through it); the download writes
  // to it only while it runs. No overall time limit: only the connect time-out and a time
  // without any data (low_speed_time_ms) end a slow transfer.
  virtual std::unique_ptr<HttpDownload> start_download(std::string_view url, int fd) = 0;

 protected:
  // The limit a request runs under.
  int64_t limit_or_default(int64_t time_limit_ms) const {
    return time_limit_ms > 0 ? time_limit_ms : options_.time_limit_ms;
  }

 private:
  HttpOptions options_;
};

// The short reasons both clients give, so callers and tests hear the same words.
std::string http_answered_text(int status);          // "the server answered 404"
std::string http_no_data_text(int64_t ms);           // "no data for 30 seconds"
std::string http_no_answer_within_text(int64_t ms);  // "no answer within 2 seconds"
// "the file cannot be written (the disk is full)", from the system's error number.
std::string http_unwritable_text(int error_number);
inline constexpr std::string_view kHttpConnectionLost = "the connection was lost";
inline constexpr std::string_view kHttpUnreachable = "the server cannot be reached";
inline constexpr std::string_view kHttpNoAnswer = "the server did not answer";
inline constexpr std::string_view kHttpFileUnwritable = "the file cannot be written";
inline constexpr std::string_view kHttpBodyTooLarge = "the answer is too large";

}  // namespace ambiora
