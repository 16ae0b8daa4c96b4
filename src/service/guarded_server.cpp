#include "service/guarded_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

namespace ambiora {

using Clock = std::chrono::steady_clock;

struct GuardedServer::Connection {
  Connection(int socket, uint64_t rate) : fd(socket), min_rate(rate) {}
  void set_deadline(Clock::time_point when) { deadline.store(when.time_since_epoch().count()); }
  Clock::time_point get_deadline() const {
    return Clock::time_point(Clock::duration(deadline.load()));
  }

  const int fd;
  const uint64_t min_rate;
  std::atomic<Clock::rep> deadline{0};
  std::atomic<bool> expired{false};  // the watchdog has shut the socket down
  // Only the worker serving the connection touches these.
  bool in_head = true;  // reading a request head: bytes count against max_head
  size_t head_bytes = 0;
  bool close_requested = false;
};

namespace {

// The connection that the calling worker thread serves, for the hooks that httplib calls.
thread_local GuardedServer::Connection* t_current = nullptr;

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

}  // namespace

// A socket (or TLS on a socket) as httplib's Stream, reading through a buffer. While a request
// head is read, every byte handed out counts against the head limit; past it the read fails,
// httplib answers 400 and the connection is closed.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(GuardedServer::Connection& connection, SSL* ssl, int read_ms, int write_ms,
                size_t max_head)
      : c_(connection), ssl_(ssl), read_ms_(read_ms), write_ms_(write_ms), max_head_(max_head) {}

  bool is_readable() const override { return has_buffered() || wait(POLLIN, read_ms_); }
  bool is_writable() const override { return wait(POLLOUT, write_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (begin_ == end_) {
      // Large body reads skip the buffer.
      if (!c_.in_head && size >= sizeof buffer_) return receive(ptr, size);
      const ssize_t got = receive(buffer_, sizeof buffer_);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = size_t(got);
    }
    const size_t n = std::min(size, end_ - begin_);
    if (c_.in_head) {
      if (c_.head_bytes + n > max_head_) {
        c_.close_requested = true;
        return -1;
      }
      c_.head_bytes += n;
    }
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return ssize_t(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (ssl_) {
      const int chunk = int(std::min<size_t>(size, 1u << 30));
      for (;;) {
        const int n = SSL_write(ssl_, ptr, chunk);
        if (n > 0) return n;
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_WRITE && wait(POLLOUT, write_ms_)) continue;
        if (error == SSL_ERROR_WANT_READ && wait(POLLIN, write_ms_)) continue;
        return -1;
      }
    }
    for (;;) {
      if (!wait(POLLOUT, write_ms_)) return -1;
      const ssize_t n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return n;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    endpoint_of(c_.fd, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    endpoint_of(c_.fd, false, ip, port);
  }
  socket_t socket() const override { return c_.fd; }

  bool has_buffered() const { return begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0); }

  // True when the socket is ready for events (or has failed, which the next call reports)
  // within timeout_ms.
  bool wait(short events, int timeout_ms) const {
    if (events == POLLIN && ssl_ && SSL_pending(ssl_) > 0) return true;
    pollfd p{c_.fd, events, 0};
    for (;;) {
      const int rc = ::poll(&p, 1, timeout_ms);
      if (rc < 0 && errno == EINTR) continue;
      return rc > 0;
    }
  }

 private:
  ssize_t receive(char* out, size_t size) {
    if (ssl_) {
      const int chunk = int(std::min<size_t>(size, 1u << 30));
      for (;;) {
        if (!wait(POLLIN, read_ms_)) return -1;
        const int n = SSL_read(ssl_, out, chunk);
        if (n > 0) return n;
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ) continue;
        if (error == SSL_ERROR_WANT_WRITE && wait(POLLOUT, write_ms_)) continue;
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
    }
    for (;;) {
      if (!wait(POLLIN, read_ms_)) return -1;
      const ssize_t n = ::recv(c_.fd, out, size, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return n;
    }
  }

  GuardedServer::Connection& c_;
  SSL* ssl_;
  const int read_ms_;
  const int write_ms_;
  const size_t max_head_;
  char buffer_[16384];
  size_t begin_ = 0;
  size_t end_ = 0;
};

GuardedServer::GuardedServer(SSL_CTX* tls, ConnectionLimits limits) : tls_(tls), limits_(limits) {
  // A request head is in: from here its body and answer have their own allowance.
  auto head_read = [this](const httplib::Request& req, httplib::Response& res) {
    Connection* c = t_current;
    if (!c) return HandlerResponse::Unhandled;
    c->in_head = false;
    uint64_t body = 0;
    const std::string length = req.get_header_value("Content-Length");
    std::from_chars(length.data(), length.data() + length.size(), body);
    c->set_deadline(Clock::now() + limits_.request_timeout);
    allow_transfer(body);
    if (filter_ && filter_(req, res) == HandlerResponse::Handled) {
      c->close_requested = true;
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  };
  set_pre_routing_handler(head_read);
  // A client that waits for "100 Continue" before sending its body hears a refusal instead.
  set_expect_100_continue_handler([head_read](const httplib::Request& req, httplib::Response& res) {
    return head_read(req, res) == HandlerResponse::Handled ? res.status : 100;
  });
  // The answer is written: the next request head has the keep-alive time and its own time.
  set_logger([this](const httplib::Request&, const httplib::Response&) {
    Connection* c = t_current;
    if (!c) return;
    c->in_head = true;
    c->head_bytes = 0;
    c->set_deadline(Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_) +
                    limits_.request_timeout);
  });
  watchdog_ = std::thread([this] { watch(); });
}

GuardedServer::~GuardedServer() {
  {
    std::lock_guard lock(mutex_);
    watch_end_ = true;
  }
  watch_wake_.notify_all();
  watchdog_.join();
  if (tls_) SSL_CTX_free(tls_);
}

int GuardedServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // httplib listens with a queue of 5; many clients connecting at once need more.
  if (bound > 0) ::listen(svr_sock_, 512);
  return bound;
}

void GuardedServer::stop_gracefully() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_deadline_ = Clock::now() + limits_.stop_grace;
  }
  watch_wake_.notify_all();
  stop();
}

void GuardedServer::allow_transfer(uint64_t bytes) {
  Connection* c = t_current;
  if (!c || bytes == 0) return;
  // In floating-point seconds first: bytes in nanoseconds would overflow for large files.
  const auto extra = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(double(bytes) / double(c->min_rate)));
  c->set_deadline(c->get_deadline() + extra);
}

void GuardedServer::close_after_response() {
  if (Connection* c = t_current) c->close_requested = true;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const timeval read_tv{read_timeout_sec_, suseconds_t(read_timeout_usec_)};
  const timeval write_tv{write_timeout_sec_, suseconds_t(write_timeout_usec_)};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &read_tv, sizeof read_tv);
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &write_tv, sizeof write_tv);

  Connection connection(sock, std::max<uint64_t>(limits_.min_rate, 1));
  connection.set_deadline(Clock::now() + limits_.request_timeout);
  {
    std::lock_guard lock(mutex_);
    connections_.insert(&connection);
  }
  t_current = &connection;

  bool ok = false;
  if (!stopping_) {
    if (tls_) {
      SSL* ssl = SSL_new(tls_);
      if (ssl && SSL_set_fd(ssl, sock) == 1 && SSL_accept(ssl) == 1) {
        ok = serve(connection, ssl);
        SSL_shutdown(ssl);  // sends our close_notify; the client's is not waited for
      }
      SSL_free(ssl);
    } else {
      ok = serve(connection, nullptr);
    }
  }

  // A refused request may still be arriving: close only after the client has had a moment to
  // read the answer, or it may see a reset instead.
  if (connection.close_requested && !connection.expired) {
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::seconds(2);
    char sink[16384];
    for (size_t drained = 0; drained < (8u << 20) && Clock::now() < until;) {
      pollfd p{sock, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += size_t(n);
    }
  }

  t_current = nullptr;
  {
    // Out of the watchdog's sight before the descriptor can be reused.
    std::lock_guard lock(mutex_);
    connections_.erase(&connection);
  }
  ::close(sock);
  return ok;
}

bool GuardedServer::serve(Connection& connection, SSL* ssl) {
  GuardedStream stream(connection, ssl, to_ms(read_timeout_sec_, read_timeout_usec_),
                       to_ms(write_timeout_sec_, write_timeout_usec_), limits_.max_head);
  bool ok = false;
  for (size_t left = keep_alive_max_count_; left > 0 && wait_for_request(connection, stream);
       --left) {
    bool connection_closed = false;
    ok = process_request(stream, left == 1, connection_closed, nullptr);
    if (!ok || connection_closed || connection.close_requested) break;
  }
  return ok;
}

bool GuardedServer::wait_for_request(Connection& connection, GuardedStream& stream) {
  const auto until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  for (;;) {
    if (stream.has_buffered()) return true;
    if (stopping_ || connection.expired) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    // Short waits, so that an idle connection notices a stop soon.
    if (stream.wait(POLLIN, int(std::min<int64_t>(left.count(), 100)))) return true;
  }
}

void GuardedServer::watch() {
  std::unique_lock lock(mutex_);
  while (!watch_end_) {
    watch_wake_.wait_for(lock, std::chrono::milliseconds(200));
    const auto now = Clock::now();
    for (Connection* c : connections_) {
      auto deadline = c->get_deadline();
      if (stopping_) deadline = std::min(deadline, stop_deadline_);
      if (now >= deadline && !c->expired.exchange(true)) ::shutdown(c->fd, SHUT_RDWR);
    }
  }
}

}  // namespace ambiora
