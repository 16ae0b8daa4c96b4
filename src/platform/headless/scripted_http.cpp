/*
 * Plays the server side of HTTP from scripted answers, with each wait measured on the virtual
 * clock. Synchronous calls go through exchange(), which records the request, picks the URL's
 * answer, moves the clock and composes the response. The start functions record too, but copy the
 * answer into an object that notes the clock's reading; its state changes only when the caller
 * polls it after the clock has moved. Both text paths share text_answer(), so time limits,
 * failures and size checks come out the same.
 */
#include "platform/headless/scripted_http.h"

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/headless/headless_platform.h"

namespace ambiora {
namespace {

// -1 stands for no announcement. An explicit content_length wins over the real size, so a 40-byte
// body can be announced as 100.
int64_t announced_length(const ScriptedAnswer& a) {
  if (!a.announce_length) return -1;
  return a.content_length.value_or(int64_t(a.body.size()));
}

std::string header_block(const ScriptedAnswer& a) {
  std::string block = "HTTP/1.1 " + std::to_string(a.status) + "\r\n";
  if (int64_t length = announced_length(a); length >= 0)
    block += "Content-Length: " + std::to_string(length) + "\r\n";
  for (const std::string& line : a.header_lines) block += line + "\r\n";
  // The extra CR LF is the blank line that closes a header block.
  return block + "\r\n";
}

// The text answer as it stands elapsed_ms after the request; nullopt while it is awaited.
std::optional<HttpResponse> text_answer(const ScriptedAnswer& a, bool with_body, int64_t elapsed_ms,
                                        int64_t limit_ms, int64_t max_body_bytes) {
  HttpResponse response;
  // The limit wins a tie and hides a scripted failure: with delay and limit both 2000, the answer
  // at 2000 is the time-out.
  if (a.delay_ms >= limit_ms) {
    if (elapsed_ms < limit_ms) return std::nullopt;
    response.error = http_no_answer_within_text(limit_ms);
    return response;
  }
  if (elapsed_ms < a.delay_ms) return std::nullopt;
  // A failed exchange keeps status 0 and empty headers.
  if (!a.failure.empty()) {
    response.error = a.failure;
    return response;
  }
  response.status = a.status;
  response.headers = header_block(a);
  if (with_body) {
    // Status and headers stay filled in when the body is refused; a body of exactly max_body_bytes
    // still passes.
    if (int64_t(a.body.size()) > max_body_bytes)
      response.error = kHttpBodyTooLarge;
    else
      response.body = a.body;
  }
  return response;
}

class ScriptedRequest : public HttpRequest {
 public:
  ScriptedRequest(VirtualClock& clock, ScriptedAnswer answer, bool with_body, int64_t limit_ms,
                  int64_t max_body_bytes)
      : clock_(clock),
        answer_(std::move(answer)),
        with_body_(with_body),
        started_(clock.now_ms()),
        limit_ms_(limit_ms),
        max_body_bytes_(max_body_bytes) {}

  // Once composed, the answer is kept and not rebuilt, so a body the caller has moved out does not
  // come back on the next poll.
  HttpResponse* result() override {
    if (!response_)
      response_ =
          text_answer(answer_, with_body_, clock_.now_ms() - started_, limit_ms_, max_body_bytes_);
    return response_ ? &*response_ : nullptr;
  }

 private:
  // Held by reference: the clock must outlive the request.
  VirtualClock& clock_;
  ScriptedAnswer answer_;
  bool with_body_;
  std::optional<HttpResponse> response_;
  int64_t started_;
  int64_t limit_ms_;
  int64_t max_body_bytes_;
};

// Delivers the scripted body at its rate, writing each poll's new bytes to the file.
class ScriptedDownload : public HttpDownload {
 public:
  ScriptedDownload(VirtualClock& clock, ScriptedAnswer answer, int fd, int64_t low_speed_time_ms)
      : clock_(clock),
        answer_(std::move(answer)),
        started_(clock.now_ms()),
        low_speed_time_ms_(low_speed_time_ms),
        fd_(fd) {
    // A negative descriptor fails at once, without waiting for delay_ms.
    if (fd_ < 0) end(DownloadState::Failed, http_unwritable_text(EBADF));
  }

  DownloadProgress progress() override {
    if (progress_.state == DownloadState::Running) advance();
    return progress_;
  }

  void abort() override {
    if (progress_.state == DownloadState::Running) end(DownloadState::Aborted, {});
  }

 private:
  // Works out from the total elapsed time how many bytes are due, then writes the difference, so
  // the polling rhythm does not change how many bytes arrive by a given time.
  void advance() {
    const ScriptedAnswer& a = answer_;
    int64_t elapsed = clock_.now_ms() - started_;
    if (elapsed < a.delay_ms) return;
    if (!a.failure.empty()) return end(DownloadState::Failed, a.failure);
    progress_.status = a.status;
    if (a.status < 200 || a.status > 299)
      return end(DownloadState::Failed, http_answered_text(a.status));
    int64_t announced = announced_length(a);
    progress_.content_length = announced;
    // A server stops sending at its announced length.
    int64_t size = int64_t(a.body.size());
    // A 100-byte body announced as 60 delivers 60 bytes and finishes.
    if (announced >= 0) size = std::min(size, announced);
    int64_t reachable = size;
    if (a.stall_after >= 0) reachable = std::min(reachable, a.stall_after);
    if (a.lose_after >= 0) reachable = std::min(reachable, a.lose_after);
    // At least 1, since the rate is a divisor below.
    int64_t rate = std::max<int64_t>(a.bytes_per_ms, 1);
    int64_t flowing = elapsed - a.delay_ms;
    // Dividing first keeps flowing * rate from overflowing after a long wait. With reachable 10
    // and rate 4, 2 ms give 8 bytes, and from 10 / 4 + 1 = 3 ms on all 10 are due.
    int64_t due = flowing >= reachable / rate + 1 ? reachable : std::min(reachable, flowing * rate);
    if (due > progress_.bytes) {
      size_t count = size_t(due - progress_.bytes);
      const std::string_view piece =
          std::string_view(a.body).substr(size_t(progress_.bytes), count);
      if (FileStatus written = write_all(fd_, piece); !written)
        return end(DownloadState::Failed, http_unwritable_text(written.error));
      // Moves on only after a successful write, so a failed piece is not counted.
      progress_.bytes = due;
    }
    if (progress_.bytes < reachable) return;
    // Stall or loss points at or beyond size have no effect.
    if (reachable == size) {
      // Everything was sent; fewer bytes than announced means the connection broke.
      if (announced > size) return end(DownloadState::Failed, std::string(kHttpConnectionLost));
      return end(DownloadState::Finished, {});
    }
    // If both points are equal, the loss wins over the stall.
    if (a.lose_after >= 0 && reachable == a.lose_after)
      return end(DownloadState::Failed, std::string(kHttpConnectionLost));
    // Stalled: the last byte came when the stall point was reached.
    int64_t last_byte_at = a.delay_ms + (reachable + rate - 1) / rate;
    // The last byte's time is rounded up to match due: delay 100, 10 bytes at rate 4 give 103, so
    // a low-speed time of 30000 fails from 30103 on.
    if (elapsed - last_byte_at >= low_speed_time_ms_)
      end(DownloadState::Failed, http_no_data_text(low_speed_time_ms_));
  }

  void end(DownloadState state, std::string failure) {
    progress_.state = state;
    progress_.failure = std::move(failure);
  }

  VirtualClock& clock_;
  ScriptedAnswer answer_;
  int64_t started_;
  int64_t low_speed_time_ms_;
  int fd_;
  DownloadProgress progress_;
};

// The answer a HEAD gets: the same, with the HEAD's own size and delay where the script has them.
ScriptedAnswer head_answer(ScriptedAnswer a) {
  if (a.head_length) {
    // A HEAD's own size is announced even where the script turns the length off.
    a.announce_length = true;
    a.content_length = a.head_length;
  }
  if (a.head_delay_ms) a.delay_ms = *a.head_delay_ms;
  return a;
}

}  // namespace

// The reference points into the script, where answer() may overwrite it; callers here copy it.
const ScriptedAnswer& ScriptedHttp::find(std::string_view url) const {
  auto it = answers_.find(url);
  return it == answers_.end() ? not_found_ : it->second;
}

void ScriptedHttp::record(std::string_view method, std::string_view url, std::string_view body) {
  // Stamped before exchange() moves the clock, so at_ms is when the request started.
  requests.push_back({std::string(method), std::string(url), std::string(body), clock_.now_ms()});
}

HttpResponse ScriptedHttp::exchange(std::string_view method, std::string_view url,
                                    std::string_view body, int64_t time_limit_ms) {
  record(method, url, body);
  const ScriptedAnswer a = method == "HEAD" ? head_answer(find(url)) : find(url);
  int64_t limit = limit_or_default(time_limit_ms);
  // The caller waits for the answer or the limit, whichever comes first.
  int64_t waited = std::min(a.delay_ms, limit);
  clock_.advance(waited);
  // Dereferencing is sound because waited has reached either the delay or the limit, and
  // text_answer() returns nullopt only before both.
  return *text_answer(a, method == "POST", waited, limit, options().max_body_bytes);
}

HttpResponse ScriptedHttp::post(std::string_view url, std::string_view body,
                                int64_t time_limit_ms) {
  return exchange("POST", url, body, time_limit_ms);
}

HttpResponse ScriptedHttp::head(std::string_view url, int64_t time_limit_ms) {
  return exchange("HEAD", url, {}, time_limit_ms);
}

std::unique_ptr<HttpRequest> ScriptedHttp::start_post(std::string_view url, std::string_view body,
                                                      int64_t time_limit_ms) {
  record("POST", url, body);
  return std::make_unique<ScriptedRequest>(clock_, find(url), true, limit_or_default(time_limit_ms),
                                           options().max_body_bytes);
}

std::unique_ptr<HttpRequest> ScriptedHttp::start_head(std::string_view url, int64_t time_limit_ms) {
  record("HEAD", url, {});
  return std::make_unique<ScriptedRequest>(clock_, head_answer(find(url)), false,
                                           limit_or_default(time_limit_ms),
                                           options().max_body_bytes);
}

// The low-speed time is read now, so later option changes do not reach this download. It never
// closes fd.
std::unique_ptr<HttpDownload> ScriptedHttp::start_download(std::string_view url, int fd) {
  record("GET", url, {});
  return std::make_unique<ScriptedDownload>(clock_, find(url), fd, options().low_speed_time_ms);
}

}  // namespace ambiora
