#include "service/guarded_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <regex>

#include "service/client_address.h"

namespace ambiora {

using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kStreamBuffer = 16384;
// A worker that has answered waits this long for the next request on the connection before it
// hands the connection back to the idle set: a busy keep-alive client then costs no hand-over.
constexpr int kLingerMs = 10;
constexpr uint64_t kListenTag = 0;
constexpr uint64_t kWakeTag = 1;

int to_ms(time_t sec, time_t usec) {
  return int(std::min<long long>(INT_MAX, (long long)sec * 1000 + usec / 1000));
}

void endpoint_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t length = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? ::getpeername(fd, sa, &length) : ::getsockname(fd, sa, &length)) != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(sa, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    std::from_chars(service, service + std::strlen(service), port);
  }
}

bool has_body_method(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" ||
         method == "PRI";
}

}  // namespace

class GuardedStream;

struct GuardedServer::Connection {
  Connection(int socket, std::string who, bool per_client_limited, const ConnectionLimits& l)
      : fd(socket), client(std::move(who)), limited(per_client_limited), limits(l) {}

  void set_deadline(Clock::time_point when) { deadline.store(when.time_since_epoch().count()); }
  Clock::time_point get_deadline() const {
    return Clock::time_point(Clock::duration(deadline.load()));
  }
  // Bytes moved earn time at min_rate, never more than request_timeout ahead.
  void earn(size_t bytes) {
    const auto now = Clock::now();
    const auto extra = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        double(bytes) / double(std::max<uint64_t>(limits.min_rate, 1))));
    set_deadline(std::min(get_deadline() + extra, now + limits.request_timeout));
  }

  const int fd;
  const std::string client;
  const bool limited;  // counted against the per-client limit
  const ConnectionLimits& limits;
  std::atomic<Clock::rep> deadline{0};
  std::atomic<bool> expired{false};  // the watchdog has shut the socket down
  std::atomic<bool> active{false};   // with a worker, or waiting for one
  // Only the accepting thread touches this.
  Clock::time_point idle_since{};
  // Only the worker serving the connection touches these.
  SSL* ssl = nullptr;
  std::unique_ptr<GuardedStream> stream;
  bool in_head = true;  // reading a request head: bytes count against max_head
  size_t head_bytes = 0;
  bool close_requested = false;
  bool close = false;  // the worker is done with it for good
  size_t requests = 0;
};

namespace {

// The connection that the calling worker thread serves, for the hooks that httplib calls.
thread_local GuardedServer::Connection* t_current = nullptr;
thread_local httplib::Stream* t_stream = nullptr;

}  // namespace

// A socket (or TLS on a socket) as httplib's Stream, reading through a buffer. While a request
// head is read, every byte handed out counts against the head limit; past it the read fails,
// httplib answers 400 and the connection is closed. Every other byte read or written earns the
// connection time (Connection::earn).
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(GuardedServer::Connection& connection, int read_ms, int write_ms)
      : c_(connection), read_ms_(read_ms), write_ms_(write_ms) {}

  bool is_readable() const override { return has_buffered() || wait(POLLIN, read_ms_); }
  bool is_writable() const override { return wait(POLLOUT, write_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (begin_ == end_) {
      // Whatever was written waits no longer once the peer is to say something.
      if (!flush()) return -1;
      // Large body reads skip the buffer.
      if (!c_.in_head && size >= kStreamBuffer) {
        const ssize_t got = receive(ptr, size);
        if (got > 0) c_.earn(size_t(got));
        return got;
      }
      if (!buffer_) buffer_ = std::make_unique<char[]>(kStreamBuffer);
      const ssize_t got = receive(buffer_.get(), kStreamBuffer);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = size_t(got);
    }
    const size_t n = std::min(size, end_ - begin_);
    if (c_.in_head) {
      if (c_.head_bytes + n > c_.limits.max_head) {
        c_.close_requested = true;
        return -1;
      }
      c_.head_bytes += n;
    } else {
      c_.earn(n);
    }
    std::memcpy(ptr, buffer_.get() + begin_, n);
    begin_ += n;
    return ssize_t(n);
  }

  // Small writes (an answer's head, then its body) are gathered and go out together, in one
  // TLS record and one packet, when the answer is done (flush) or the gathered bytes fill the
  // buffer.
  ssize_t write(const char* ptr, size_t size) override {
    if (pending_.size() + size > kStreamBuffer) {
      if (!flush()) return -1;
      if (size >= kStreamBuffer) return send_all(ptr, size) ? ssize_t(size) : -1;
    }
    pending_.append(ptr, size);
    return ssize_t(size);
  }
  bool flush() {
    if (pending_.empty()) return true;
    const bool ok = send_all(pending_.data(), pending_.size());
    pending_.clear();
    if (pending_.capacity() > kStreamBuffer) pending_.shrink_to_fit();
    return ok;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    endpoint_of(c_.fd, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    endpoint_of(c_.fd, false, ip, port);
  }
  socket_t socket() const override { return c_.fd; }

  // The TLS handshake, on the socket that does not block; its time is the watchdog's.
  bool handshake() {
    for (;;) {
      const int rc = SSL_accept(c_.ssl);
      if (rc == 1) return true;
      const int error = SSL_get_error(c_.ssl, rc);
      if (error == SSL_ERROR_WANT_READ && wait(POLLIN, read_ms_)) continue;
      if (error == SSL_ERROR_WANT_WRITE && wait(POLLOUT, write_ms_)) continue;
      return false;
    }
  }

  // The bytes read ahead and not yet handed out, read first when there are none; empty when the
  // connection has ended or failed. Taking them is up to the caller (skip), and so is counting
  // them.
  std::string_view peek() {
    if (begin_ == end_) {
      if (!flush()) return {};
      if (!buffer_) buffer_ = std::make_unique<char[]>(kStreamBuffer);
      const ssize_t got = receive(buffer_.get(), kStreamBuffer);
      if (got <= 0) return {};
      begin_ = 0;
      end_ = size_t(got);
    }
    return {buffer_.get() + begin_, end_ - begin_};
  }
  void skip(size_t n) { begin_ += std::min(n, end_ - begin_); }
  // Sends bytes at once, after whatever was written before them.
  bool send_now(std::string_view bytes) { return flush() && send_all(bytes.data(), bytes.size()); }

  bool has_buffered() const { return begin_ < end_ || (c_.ssl && SSL_pending(c_.ssl) > 0); }
  // An idle connection keeps no buffer.
  void release_buffer() {
    if (begin_ == end_) buffer_.reset();
    pending_.clear();
    pending_.shrink_to_fit();
  }

  // True when the socket is ready for events (or has failed, which the next call reports)
  // within timeout_ms.
  bool wait(short events, int timeout_ms) const {
    if (events == POLLIN && c_.ssl && SSL_pending(c_.ssl) > 0) return true;
    pollfd p{c_.fd, events, 0};
    for (;;) {
      const int rc = ::poll(&p, 1, timeout_ms);
      if (rc < 0 && errno == EINTR) continue;
      return rc > 0;
    }
  }

 private:
  bool send_all(const char* ptr, size_t size) {
    while (size > 0) {
      const ssize_t n = send(ptr, size);
      if (n <= 0) return false;
      c_.earn(size_t(n));
      ptr += n;
      size -= size_t(n);
    }
    return true;
  }

  // The socket does not block: each call is tried first, and waited for only when the socket
  // is not ready (a poll before every call would cost a system call each time).
  ssize_t send(const char* ptr, size_t size) {
    if (c_.ssl) {
      const int chunk = int(std::min<size_t>(size, 1u << 30));
      for (;;) {
        const int n = SSL_write(c_.ssl, ptr, chunk);
        if (n > 0) return n;
        const int error = SSL_get_error(c_.ssl, n);
        if (error == SSL_ERROR_WANT_WRITE && wait(POLLOUT, write_ms_)) continue;
        if (error == SSL_ERROR_WANT_READ && wait(POLLIN, write_ms_)) continue;
        return -1;
      }
    }
    for (;;) {
      const ssize_t n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLOUT, write_ms_)) continue;
      return -1;
    }
  }

  ssize_t receive(char* out, size_t size) {
    if (c_.ssl) {
      const int chunk = int(std::min<size_t>(size, 1u << 30));
      for (;;) {
        const int n = SSL_read(c_.ssl, out, chunk);
        if (n > 0) return n;
        const int error = SSL_get_error(c_.ssl, n);
        if (error == SSL_ERROR_WANT_READ && wait(POLLIN, read_ms_)) continue;
        if (error == SSL_ERROR_WANT_WRITE && wait(POLLOUT, write_ms_)) continue;
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
    }
    for (;;) {
      const ssize_t n = ::recv(c_.fd, out, size, 0);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLIN, read_ms_)) continue;
      return -1;
    }
  }

  GuardedServer::Connection& c_;
  const int read_ms_;
  const int write_ms_;
  std::unique_ptr<char[]> buffer_;
  std::string pending_;  // written, not yet sent
  size_t begin_ = 0;
  size_t end_ = 0;
};

namespace {

// A request held in memory, and the answer to it collected: httplib renders fixed answers here.
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view request) : request_(request) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, request_.size());
    std::memcpy(ptr, request_.data(), n);
    request_.remove_prefix(n);
    return ssize_t(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    written_.append(ptr, size);
    return ssize_t(size);
  }
  void get_remote_ip_and_port(std::string&, int&) const override {}
  void get_local_ip_and_port(std::string&, int&) const override {}
  socket_t socket() const override { return INVALID_SOCKET; }

  std::string take_written() { return std::move(written_); }

 private:
  std::string_view request_;
  std::string written_;
};

// A path as a regular expression that matches only itself.
std::string literal_pattern(const std::string& path) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(path, special, R"(\$&)");
}

}  // namespace

GuardedServer::GuardedServer(SSL_CTX* tls, ConnectionLimits limits)
    : tls_(tls), limits_(std::move(limits)) {
  if (tls_) SSL_CTX_set_mode(tls_, SSL_MODE_RELEASE_BUFFERS);  // idle connections keep none
  // A request head is in: from here its body and answer have their own allowance.
  auto head_read = [this](const httplib::Request& req, httplib::Response& res) {
    Connection* c = t_current;
    if (!c || !c->in_head) return HandlerResponse::Unhandled;  // already admitted (Expect)
    c->in_head = false;
    c->set_deadline(Clock::now() + limits_.request_timeout);
    if (admit(req, res) == HandlerResponse::Handled) {
      c->close_requested = true;
      res.set_header("Connection", "close");
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  };
  set_pre_routing_handler([this, head_read](const httplib::Request& req, httplib::Response& res) {
    if (head_read(req, res) == HandlerResponse::Handled) return HandlerResponse::Handled;
    if (req.method != "POST") return HandlerResponse::Unhandled;
    const auto route = streamed_.find(req.path);
    if (route == streamed_.end() || !t_stream) return HandlerResponse::Unhandled;
    RequestBody body(*t_stream, req, route->second.first);
    route->second.second(req, res, body);
    if (body.state() != RequestBody::State::Done) close_after_response();
    if (t_current && t_current->close_requested) res.set_header("Connection", "close");
    return HandlerResponse::Handled;
  });
  // A client that waits for "100 Continue" before sending its body hears a refusal instead.
  set_expect_100_continue_handler([head_read](const httplib::Request& req, httplib::Response& res) {
    return head_read(req, res) == HandlerResponse::Handled ? res.status : 100;
  });
}

GuardedServer::~GuardedServer() {
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (tls_) SSL_CTX_free(tls_);
}

void GuardedServer::set_streamed_post(std::string path, uint64_t max_body,
                                      StreamedHandler handler) {
  streamed_[std::move(path)] = {max_body, std::move(handler)};
}

void GuardedServer::set_fixed_answer(const std::string& path, std::string content_type,
                                     FixedAnswer::BodySource source) {
  auto answer = std::make_shared<FixedAnswer>(path, std::move(content_type), std::move(source));
  auto handler = [answer](const httplib::Request& req, httplib::Response& res) {
    answer->handle(req, res);
  };
  Get(literal_pattern(path), handler);
  Post(literal_pattern(path), handler);
  fixed_[path] = std::move(answer);
}

std::string GuardedServer::render(std::string_view head, bool close) {
  // Rendered as a request of no connection: the hooks that httplib calls leave it alone.
  Connection* const connection = t_current;
  httplib::Stream* const stream = t_stream;
  t_current = nullptr;
  t_stream = nullptr;
  MemoryStream memory(head);
  bool closed = false;
  process_request(memory, close, closed, nullptr);
  t_current = connection;
  t_stream = stream;
  return memory.take_written();
}

// A fixed answer to the request at the head of the connection, when it is one and plain enough;
// otherwise nothing is taken from the connection and httplib has the request.
GuardedServer::Fixed GuardedServer::answer_fixed(Connection& c, bool last) {
  if (fixed_.empty()) return Fixed::NotFixed;
  const std::string_view bytes = c.stream->peek();
  if (bytes.empty()) return Fixed::Broken;
  const std::optional<SimpleRequest> request = parse_simple_request(bytes);
  if (!request || c.head_bytes + request->head_size > limits_.max_head) return Fixed::NotFixed;
  const auto route = fixed_.find(request->path);
  if (route == fixed_.end()) return Fixed::NotFixed;

  c.stream->skip(request->head_size);
  c.head_bytes += request->head_size;
  c.in_head = false;
  c.set_deadline(Clock::now() + limits_.request_timeout);
  const bool close = last || request->close;
  const auto answer = route->second->answer(
      request->method, close,
      [this](std::string_view head, bool ending) { return render(head, ending); });
  if (!c.stream->send_now(*answer) || close) c.close = true;
  return Fixed::Answered;
}

httplib::Server::HandlerResponse GuardedServer::admit(const httplib::Request& req,
                                                      httplib::Response& res) {
  auto refuse = [&](int status) {
    res.status = status;
    return HandlerResponse::Handled;
  };
  // httplib would inflate the body before anything could count it.
  if (req.has_header("Content-Encoding")) return refuse(415);

  const size_t encodings = req.get_header_value_count("Transfer-Encoding");
  const size_t lengths = req.get_header_value_count("Content-Length");
  if (encodings > 0) {
    if (lengths > 0) return refuse(400);  // two framings: a request smuggled in one of them
    if (encodings > 1 ||
        strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") != 0) {
      return refuse(501);
    }
  }
  uint64_t length = 0;
  for (size_t i = 0; i < lengths; ++i) {
    const std::string text = req.get_header_value("Content-Length", i);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        (i > 0 && value != length)) {
      return refuse(400);
    }
    length = value;
  }
  if (has_body_method(req.method)) {
    // Without a length httplib would read until the client stops.
    if (lengths == 0 && encodings == 0) return refuse(411);
  } else if (length > 0 || encodings > 0) {
    // httplib does not read a body here: what follows could not be taken as the next request.
    close_after_response();
  }
  if (filter_) return filter_(req, res);
  return HandlerResponse::Unhandled;
}

int GuardedServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // httplib listens with a queue of 5; many clients connecting at once need more.
  if (bound > 0) ::listen(svr_sock_, 1024);
  return bound;
}

void GuardedServer::stop_gracefully() {
  stopping_ = true;
  wake_acceptor();
}

void GuardedServer::wake_acceptor() {
  if (wake_fd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void GuardedServer::close_after_response() {
  if (Connection* c = t_current) c->close_requested = true;
}

void GuardedServer::restart_deadline() {
  if (Connection* c = t_current) c->set_deadline(Clock::now() + c->limits.request_timeout);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  // Connections are served by serve(); httplib's own accept loop is never run.
  ::close(sock);
  return false;
}

bool GuardedServer::serve() {
  const int listen_fd = svr_sock_;
  if (listen_fd < 0) return false;
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_fd_ < 0 || wake_fd_ < 0) return false;
  ::fcntl(listen_fd, F_SETFL, ::fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  epoll_event listen_event{EPOLLIN, {.u64 = kListenTag}};
  epoll_event wake_event{EPOLLIN, {.u64 = kWakeTag}};
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd, &listen_event) != 0 ||
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake_event) != 0) {
    return false;
  }
  for (size_t i = 0; i < std::max<size_t>(limits_.threads, 1); ++i) {
    workers_.emplace_back([this] { work(); });
  }
  serving_ = true;
  if (stopping_) wake_acceptor();  // a stop that came before the loop began

  bool listening = true;
  bool ok = true;
  auto last_tick = Clock::now();
  epoll_event events[256];
  for (;;) {
    const int n = ::epoll_wait(epoll_fd_, events, 256, 100);
    if (n < 0 && errno != EINTR) {
      ok = false;
      break;
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[i].data.u64;
      if (tag == kListenTag) {
        if (listening) accept_all();
      } else if (tag == kWakeTag) {
        uint64_t count;
        while (::read(wake_fd_, &count, sizeof count) > 0) {
        }
        std::vector<Connection*> back;
        {
          std::lock_guard lock(queue_mutex_);
          back.swap(returned_);
        }
        for (Connection* c : back) {
          c->active = false;
          if (c->close || stopping_) {
            close_connection(c);
          } else {
            make_idle(c);
          }
        }
      } else {
        hand_to_worker(reinterpret_cast<Connection*>(tag));
      }
    }
    if (stopping_ && listening) {
      listening = false;
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd, nullptr);
      stop_deadline_ = Clock::now() + limits_.stop_grace;
      last_tick = {};  // closes the idle connections at once
    }
    if (Clock::now() - last_tick >= std::chrono::milliseconds(100)) {
      last_tick = Clock::now();
      tick();
    }
    if (!listening && connections_.empty()) break;
  }
  {
    std::lock_guard lock(queue_mutex_);
    workers_end_ = true;
  }
  work_ready_.notify_all();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  std::vector<Connection*> left;
  for (auto& [pointer, connection] : connections_) left.push_back(pointer);
  for (Connection* c : left) close_connection(c);
  serving_ = false;
  return ok;
}

void GuardedServer::accept_all() {
  for (;;) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(svr_sock_, reinterpret_cast<sockaddr*>(&address), &length,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // EAGAIN: none left. EMFILE and the like: the next tick has closed idle ones.
      return;
    }
    open_connection(fd, client_of(reinterpret_cast<sockaddr*>(&address), length));
  }
}

void GuardedServer::open_connection(int fd, const std::string& client) {
  const bool limited = !limits_.trusted_proxies.contains(client);
  if (const auto count = per_client_.find(client);
      limited && count != per_client_.end() && count->second >= limits_.per_client) {
    ::close(fd);
    return;
  }
  if (connections_.size() >= limits_.max_connections) {
    // Room for the newcomer: the connection that has been idle for longest goes.
    Connection* oldest = nullptr;
    for (auto& [pointer, connection] : connections_) {
      if (!pointer->active && (!oldest || pointer->idle_since < oldest->idle_since)) {
        oldest = pointer;
      }
    }
    if (!oldest) {
      ::close(fd);
      return;
    }
    close_connection(oldest);
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  auto connection = std::make_unique<Connection>(fd, client, limited, limits_);
  Connection* c = connection.get();
  connection->stream =
      std::make_unique<GuardedStream>(*c, to_ms(read_timeout_sec_, read_timeout_usec_),
                                      to_ms(write_timeout_sec_, write_timeout_usec_));
  // The handshake and the first request head must come within the request time-out.
  c->set_deadline(Clock::now() + limits_.request_timeout);
  c->idle_since = Clock::now();
  epoll_event event{EPOLLIN | EPOLLONESHOT | EPOLLRDHUP, {.u64 = uint64_t(uintptr_t(c))}};
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
    ::close(fd);
    return;
  }
  if (limited) ++per_client_[client];
  connections_.emplace(c, std::move(connection));
}

void GuardedServer::close_connection(Connection* c) {
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, c->fd, nullptr);
  if (c->ssl) SSL_free(c->ssl);
  ::close(c->fd);
  if (c->limited) {
    if (auto count = per_client_.find(c->client);
        count != per_client_.end() && --count->second == 0) {
      per_client_.erase(count);
    }
  }
  connections_.erase(c);
}

void GuardedServer::make_idle(Connection* c) {
  c->idle_since = Clock::now();
  c->set_deadline(c->idle_since + limits_.keep_alive);
  epoll_event event{EPOLLIN | EPOLLONESHOT | EPOLLRDHUP, {.u64 = uint64_t(uintptr_t(c))}};
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, c->fd, &event) != 0) close_connection(c);
}

void GuardedServer::hand_to_worker(Connection* c) {
  if (!connections_.contains(c) || c->active) return;
  c->active = true;
  {
    std::lock_guard lock(queue_mutex_);
    to_work_.push_back(c);
  }
  work_ready_.notify_one();
}

void GuardedServer::tick() {
  const auto now = Clock::now();
  std::vector<Connection*> done;
  for (auto& [c, connection] : connections_) {
    if (!c->active) {
      if (stopping_ || now >= c->get_deadline()) done.push_back(c);
      continue;
    }
    auto deadline = c->get_deadline();
    if (stopping_) deadline = std::min(deadline, stop_deadline_);
    if (now >= deadline && !c->expired.exchange(true)) ::shutdown(c->fd, SHUT_RDWR);
  }
  for (Connection* c : done) close_connection(c);
}

void GuardedServer::work() {
  for (;;) {
    Connection* c = nullptr;
    {
      std::unique_lock lock(queue_mutex_);
      work_ready_.wait(lock, [&] { return workers_end_ || !to_work_.empty(); });
      if (to_work_.empty()) return;
      c = to_work_.front();
      to_work_.pop_front();
    }
    serve_connection(*c);
    {
      std::lock_guard lock(queue_mutex_);
      returned_.push_back(c);
    }
    wake_acceptor();
  }
}

void GuardedServer::serve_connection(Connection& c) {
  t_current = &c;
  t_stream = c.stream.get();
  // The first request of a connection was waited for by the idle set; after a handshake, and
  // after an answer, the worker waits only for a moment.
  bool first = true;
  if (tls_ && !c.ssl) {
    c.ssl = SSL_new(tls_);
    c.close = !c.ssl || SSL_set_fd(c.ssl, c.fd) != 1 || !c.stream->handshake();
    first = false;
  }
  while (!c.close) {
    if (stopping_ || c.expired) {
      c.close = true;
      break;
    }
    if (!c.stream->has_buffered() && !c.stream->wait(POLLIN, first ? 0 : kLingerMs)) {
      if (!first) break;  // idle: back to the idle set
    }
    first = false;
    c.in_head = true;
    c.head_bytes = 0;
    c.set_deadline(Clock::now() + limits_.request_timeout);
    const bool last = ++c.requests >= keep_alive_max_count_;
    const Fixed fixed = answer_fixed(c, last);
    if (fixed == Fixed::Broken) c.close = true;
    if (fixed != Fixed::NotFixed) continue;
    bool connection_closed = false;
    const bool answered = process_request(*c.stream, last, connection_closed, nullptr);
    const bool ok = c.stream->flush() && answered;  // a refusal is sent before the close too
    if (!ok || connection_closed || last || c.close_requested || c.expired) c.close = true;
  }

  // A refused request may still be arriving: close only after the client has had a moment to
  // read the answer, or it may see a reset instead.
  if (c.close && c.close_requested && !c.expired) {
    if (c.ssl) SSL_shutdown(c.ssl);
    ::shutdown(c.fd, SHUT_WR);
    const auto until = Clock::now() + std::chrono::seconds(2);
    char sink[16384];
    for (size_t drained = 0; drained < (8u << 20) && Clock::now() < until;) {
      pollfd p{c.fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(c.fd, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += size_t(n);
    }
  } else if (c.close && c.ssl && !c.expired) {
    SSL_shutdown(c.ssl);  // sends our close_notify; the client's is not waited for
  }
  c.stream->release_buffer();
  t_current = nullptr;
  t_stream = nullptr;
}

}  // namespace ambiora
