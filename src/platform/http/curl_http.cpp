#include "platform/http/curl_http.h"

#include <curl/curl.h>
#ifndef _WIN32
#include <fcntl.h>
#endif
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/files.h"

namespace ambiora {
namespace {

// Header blocks are small; anything beyond this is a server gone wrong.
constexpr size_t kMaxHeaderBytes = size_t(1) << 20;
// The receive buffer of a download: large reads keep up with a fast link.
constexpr long kDownloadBufferBytes = 256 * 1024;
// A download starts writing back to the disk whatever it wrote each time this much more arrived,
// so that the sync which makes the finished file durable has little left to do.
constexpr int64_t kWriteBackBytes = int64_t(8) << 20;

// The host part of an address, for the words of a certificate failure.
std::string host_of(const std::string& url) {
  std::string host;
  if (CURLU* parts = curl_url()) {
    char* found = nullptr;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &found, 0) == CURLUE_OK && found)
      host = found;
    curl_free(found);
    curl_url_cleanup(parts);
  }
  return host.empty() ? url : host;
}

enum class Sink { Text, Headers, File };

// One request: its easy handle, where the answer goes, and how it ended. run() drives it to the
// end through a private multi handle, on whichever thread calls it; abort() may be called from
// another thread and wakes that loop at once.
class Transfer {
 public:
  Transfer(const HttpOptions& options, std::string_view url, Sink sink, std::string_view post_body,
           bool post, int64_t time_limit_ms, int fd)
      : options_(options),
        url_(url),
        sink_(sink),
        post_body_(post_body),
        time_limit_ms_(time_limit_ms),
        fd_(fd),
        easy_(curl_easy_init()),
        multi_(curl_multi_init()) {
    if (!easy_ || !multi_) return;
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_bundle.empty()) {
      // The named bundle is the whole trust: the built-in CA folder is not consulted.
      curl_easy_setopt(easy_, CURLOPT_CAINFO, options_.ca_bundle.c_str());
      curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, std::string(kHttpUserAgent).c_str());
    // A time without data is watched by the loop in run(): libcurl's own low-speed check
    // averages over its whole window, so a byte a second would count as too slow.
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, long(options_.connect_timeout_ms));
    if (time_limit_ms_ > 0) curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, long(time_limit_ms_));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (post) {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post_body_.size()));
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, post_body_.c_str());
      // No "Expect: 100-continue" round trip for a short form.
      request_headers_ = curl_slist_append(nullptr, "Expect:");
      curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, request_headers_);
    }
    if (sink_ == Sink::Headers) curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    if (sink_ == Sink::File) {
      // An error answer is not the file asked for: it is not written at all.
      curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
      curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    }
  }

  ~Transfer() {
    abort();
    if (thread_.joinable()) thread_.join();
    if (multi_) curl_multi_cleanup(multi_);
    if (easy_) curl_easy_cleanup(easy_);
    curl_slist_free_all(request_headers_);
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs the transfer to its end on this thread.
  void run() {
    if (!easy_ || !multi_) return finish(false, CURLE_FAILED_INIT);
    if (sink_ == Sink::File && fd_ < 0) {
      write_error_ = EBADF;
      return finish(false, CURLE_WRITE_ERROR);
    }
    started_ = last_data_ = std::chrono::steady_clock::now();
    curl_multi_add_handle(multi_, easy_);
    bool done = false;
    CURLcode result = CURLE_OK;
    while (!aborted_.load(std::memory_order_acquire)) {
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) {
        done = true;
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left))
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        done = true;
        break;
      }
      int64_t left = quiet_time_left();
      if (left <= 0) {
        stalled_ = true;
        break;
      }
      curl_multi_poll(multi_, nullptr, 0, int(std::min<int64_t>(left, 1000)), nullptr);
    }
    curl_multi_remove_handle(multi_, easy_);
    finish(done, result);
  }

  // Runs the transfer on a thread of its own.
  void run_in_background() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      finish(false, CURLE_FAILED_INIT);
    }
  }

  // Stops the transfer and waits for its loop to end, which the wake-up makes immediate.
  void abort() {
    if (state() != DownloadState::Running) return;
    aborted_.store(true, std::memory_order_release);
    if (multi_) curl_multi_wakeup(multi_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  DownloadState state() const { return state_.load(std::memory_order_acquire); }

  DownloadProgress progress() const {
    DownloadProgress p;
    p.state = state();
    p.bytes = bytes_.load(std::memory_order_relaxed);
    p.content_length = content_length_.load(std::memory_order_relaxed);
    p.status = status_.load(std::memory_order_relaxed);
    if (p.state != DownloadState::Running) p.failure = failure_;
    return p;
  }

  // The text answer, taken out of the transfer; only once the state is no longer Running.
  HttpResponse take_response() {
    HttpResponse r;
    r.status = status_.load(std::memory_order_relaxed);
    r.headers = std::move(headers_);
    r.body = std::move(body_);
    r.error = failure_;
    if (state() == DownloadState::Aborted) r.error = "the request was stopped";
    return r;
  }

 private:
  // How long the loop may still wait for a byte before the transfer counts as stalled.
  // libcurl's own low-speed check averages over several seconds, so a burst before a stall would
  // hold it off; here the low-speed time itself counts, from the secure connection on (before
  // it, the connect time-out rules).
  int64_t quiet_time_left() {
    auto now = std::chrono::steady_clock::now();
    if (!connected_) {
      curl_off_t secure_at = 0;
      curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &secure_at);
      if (secure_at == 0) return options_.low_speed_time_ms;
      connected_ = true;
      last_data_ = now;
    }
    auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_data_).count();
    return options_.low_speed_time_ms - quiet;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    t->last_data_ = std::chrono::steady_clock::now();
    std::string_view line(data, n);
    // A new answer (after a redirect or an interim answer) starts a new block.
    if (line.starts_with("HTTP/")) t->headers_.clear();
    if (t->headers_.size() + n > kMaxHeaderBytes) {
      t->too_large_ = true;
      return 0;
    }
    t->headers_.append(line);
    if (line == "\r\n" || line == "\n") t->headers_ended();
    return n;
  }

  void headers_ended() {
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    status_.store(int(code), std::memory_order_relaxed);
    if (code >= 200 && code <= 299) {
      curl_off_t length = -1;
      curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      content_length_.store(length >= 0 ? int64_t(length) : -1, std::memory_order_relaxed);
      // A text answer of a known size is kept in one piece of exactly that size.
      if (sink_ == Sink::Text && length > 0 && int64_t(length) <= options_.max_body_bytes)
        body_.reserve(size_t(length));
    }
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    t->last_data_ = std::chrono::steady_clock::now();
    if (t->aborted_.load(std::memory_order_relaxed)) return 0;
    if (t->sink_ == Sink::File) {
      if (FileStatus written = write_all(t->fd_, std::string_view(data, n)); !written) {
        t->write_error_ = written.error;
        return 0;
      }
      t->start_write_back(int64_t(n));
    } else {
      if (int64_t(t->body_.size() + n) > t->options_.max_body_bytes) {
        t->too_large_ = true;
        return 0;
      }
      t->body_.append(data, n);
    }
    t->bytes_.fetch_add(int64_t(n), std::memory_order_relaxed);
    return n;
  }

  // Starts (without waiting for it) the write-back of what the file holds once another
  // kWriteBackBytes were written. Only a hint to the system: nothing fails with it.
  void start_write_back(int64_t written) {
    written_ += written;
    if (written_ - written_back_ < kWriteBackBytes) return;
#ifndef _WIN32
    // Windows writes back on its own and has no such hint.
    ::sync_file_range(fd_, off64_t(written_back_), off64_t(written_ - written_back_),
                      SYNC_FILE_RANGE_WRITE);
#endif
    written_back_ = written_;
  }

  void finish(bool done, CURLcode result) {
    if (easy_) {
      long code = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
      status_.store(int(code), std::memory_order_relaxed);
    }
    DownloadState state = DownloadState::Failed;
    // An abort that lands while libcurl delivers data ends the transfer through the body
    // callback's refusal, which libcurl reports as a finished transfer with a write error.
    if (aborted_.load(std::memory_order_acquire) && (!done || result != CURLE_OK)) {
      state = DownloadState::Aborted;
    } else if (stalled_) {
      failure_ = http_no_data_text(options_.low_speed_time_ms);
    } else if (!done && write_error_ != 0) {
      failure_ = http_unwritable_text(write_error_);
    } else {
      failure_ = reason(result);
      if (failure_.empty()) state = DownloadState::Finished;
    }
    state_.store(state, std::memory_order_release);
  }

  // Why the transfer did not give what was asked; empty when it did.
  std::string reason(CURLcode result) {
    int status = status_.load(std::memory_order_relaxed);
    switch (result) {
      case CURLE_OK:
        if (write_error_ != 0) return http_unwritable_text(write_error_);
        if (sink_ != Sink::File) return {};
        if (status < 200 || status > 299) return http_answered_text(status);
        if (int64_t length = content_length_.load(); length >= 0 && bytes_.load() != length)
          return std::string(kHttpConnectionLost);
        return {};
      case CURLE_HTTP_RETURNED_ERROR:
        return http_answered_text(status);
      case CURLE_OPERATION_TIMEDOUT: {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started_)
                           .count();
        // libcurl times with a clock of its own, in whole milliseconds: its time limit may fire
        // a moment before this clock says the limit is over.
        constexpr int64_t kClockSlackMs = 100;
        if (time_limit_ms_ > 0 && elapsed + kClockSlackMs >= time_limit_ms_)
          return http_no_answer_within_text(time_limit_ms_);
        curl_off_t secure_at = 0;
        curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &secure_at);
        if (secure_at == 0) return std::string(kHttpNoAnswer);
        return http_no_data_text(options_.low_speed_time_ms);
      }
      case CURLE_WRITE_ERROR:
        if (write_error_ != 0) return http_unwritable_text(write_error_);
        if (too_large_) return std::string(kHttpBodyTooLarge);
        return std::string(kHttpConnectionLost);
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
        return std::string(kHttpConnectionLost);
      case CURLE_COULDNT_CONNECT:
        return std::string(kHttpUnreachable);
      case CURLE_COULDNT_RESOLVE_HOST:
        return "the server's name is not known";
      case CURLE_PEER_FAILED_VERIFICATION:
        return certificate_failure();
      case CURLE_SSL_CACERT_BADFILE:
        return "the certificate bundle cannot be read";
      case CURLE_SSL_CONNECT_ERROR:
        return "the secure connection failed";
      case CURLE_UNSUPPORTED_PROTOCOL:
        return "only https addresses are allowed";
      case CURLE_URL_MALFORMAT:
        return "the address is not valid";
      case CURLE_TOO_MANY_REDIRECTS:
        return "the server redirected too often";
      default:
        return std::string("the transfer failed (") +
               (error_buffer_[0] ? error_buffer_ : curl_easy_strerror(result)) + ")";
    }
  }

  // Why the server's certificate was refused. OpenSSL checks the chain and its dates; libcurl
  // checks the name itself and reports a mismatch as "unspecified".
  std::string certificate_failure() {
    long verdict = X509_V_OK;
    curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verdict);
    switch (verdict) {
      case X509_V_OK:
      case X509_V_ERR_UNSPECIFIED:
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "the certificate is not valid for " + host_of(url_);
      case X509_V_ERR_CERT_HAS_EXPIRED:
        return "the server's certificate has expired";
      case X509_V_ERR_CERT_NOT_YET_VALID:
        return "the server's certificate is not valid yet";
      default:
        return "the server's certificate is not trusted";
    }
  }

  const HttpOptions options_;
  const std::string url_;
  const Sink sink_;
  const std::string post_body_;
  const int64_t time_limit_ms_;
  const int fd_;
  CURL* easy_;
  CURLM* multi_;
  curl_slist* request_headers_ = nullptr;
  std::thread thread_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // Written by the transfer's thread only.
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_data_;
  bool connected_ = false;
  bool stalled_ = false;
  std::string headers_;
  std::string body_;
  bool too_large_ = false;
  int write_error_ = 0;       // why the file took no more, when it did not
  int64_t written_ = 0;       // bytes handed to the file
  int64_t written_back_ = 0;  // of which their write-back was started
  // Published before state_ turns from Running (release), read after (acquire).
  std::string failure_;

  std::atomic<bool> aborted_ = false;
  std::atomic<DownloadState> state_ = DownloadState::Running;
  std::atomic<int64_t> bytes_ = 0;
  std::atomic<int64_t> content_length_ = -1;
  std::atomic<int> status_ = 0;
};

class CurlRequest : public HttpRequest {
 public:
  explicit CurlRequest(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {
    transfer_->run_in_background();
  }
  HttpResponse* result() override {
    if (!answer_) {
      if (transfer_->state() == DownloadState::Running) return nullptr;
      answer_ = transfer_->take_response();
    }
    return &*answer_;
  }

 private:
  std::unique_ptr<Transfer> transfer_;
  std::optional<HttpResponse> answer_;
};

class CurlDownload : public HttpDownload {
 public:
  explicit CurlDownload(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {
    transfer_->run_in_background();
  }
  DownloadProgress progress() override { return transfer_->progress(); }
  void abort() override { transfer_->abort(); }

 private:
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace

CurlHttp::CurlHttp() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse CurlHttp::post(std::string_view url, std::string_view body, int64_t time_limit_ms) {
  Transfer transfer(options(), url, Sink::Text, body, true, limit_or_default(time_limit_ms), -1);
  transfer.run();
  return transfer.take_response();
}

HttpResponse CurlHttp::head(std::string_view url, int64_t time_limit_ms) {
  Transfer transfer(options(), url, Sink::Headers, {}, false, limit_or_default(time_limit_ms), -1);
  transfer.run();
  return transfer.take_response();
}

std::unique_ptr<HttpRequest> CurlHttp::start_head(std::string_view url, int64_t time_limit_ms) {
  return std::make_unique<CurlRequest>(
      std::make_unique<Transfer>(options(), url, Sink::Headers, std::string_view(), false,
                                 limit_or_default(time_limit_ms), -1));
}

std::unique_ptr<HttpRequest> CurlHttp::start_post(std::string_view url, std::string_view body,
                                                  int64_t time_limit_ms) {
  return std::make_unique<CurlRequest>(std::make_unique<Transfer>(
      options(), url, Sink::Text, body, true, limit_or_default(time_limit_ms), -1));
}

std::unique_ptr<HttpDownload> CurlHttp::start_download(std::string_view url, int fd) {
  return std::make_unique<CurlDownload>(
      std::make_unique<Transfer>(options(), url, Sink::File, std::string_view(), false, 0, fd));
}

}  // namespace ambiora
