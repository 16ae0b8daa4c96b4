#pragma once
// cpp-httplib's server with the connection layer underneath it replaced, so that no client can
// hold a worker or memory for long. HTTP itself is still parsed by httplib; around it:
// - One thread accepts connections and keeps every idle one (waiting for its first or next
//   request) in epoll, so an idle connection costs a descriptor and no worker. A connection is
//   handed to a worker only once bytes arrive, and back after its answer.
// - At most per_client connections from one client address (client_address.h) at a time, and
//   max_connections in all; past that the connection idle for longest is closed to make room.
//   Connections from a trusted proxy are not limited per address (the proxy limits its own
//   clients).
// - A request head may hold at most max_head bytes; the TLS handshake and each request head
//   must arrive within request_timeout. From then on, every byte received or sent earns
//   1 / min_rate seconds more, up to request_timeout ahead: a transfer slower than min_rate
//   runs out of time, however large it claims to be. A watchdog shuts down the socket of a
//   connection past its deadline, which ends whatever read or write holds its worker.
// - Requests whose framing could make httplib hold or inflate a body are refused before the
//   body: any Content-Encoding (415), a body-bearing method without a length (411), a
//   Transfer-Encoding other than chunked (501), Content-Length and Transfer-Encoding together,
//   or Content-Length values that disagree or are not numbers (400).
// - Streamed routes take their body straight off the connection (request_body.h) instead of
//   letting httplib read it.
// - Fixed answers (fixed_answer.h) go out from here, without httplib, to every request head
//   plain enough (simple_request.h); others go through httplib to the same answer.
#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/fixed_answer.h"
#include "service/request_body.h"

namespace ambiora {

struct ConnectionLimits {
  std::chrono::seconds request_timeout{30};
  uint64_t min_rate = 16 * 1024;  // bytes per second a long transfer must keep up
  size_t max_head = 32 * 1024;
  std::chrono::seconds keep_alive{5};     // how long an idle connection is kept
  std::chrono::seconds stop_grace{10};    // how long running requests may go on after a stop
  size_t per_client = 16;                 // connections from one client address at a time
  size_t max_connections = 4096;          // connections in all
  std::set<std::string> trusted_proxies;  // client addresses not limited per address
  size_t threads = 64;
};

class GuardedServer : public httplib::Server {
 public:
  // Called with a request whose head is read and whose body is still on the connection.
  using StreamedHandler =
      std::function<void(const httplib::Request&, httplib::Response&, RequestBody&)>;

  // tls: the TLS context to serve HTTPS with (the server frees it), or nullptr for plain HTTP.
  GuardedServer(SSL_CTX* tls, ConnectionLimits limits);
  ~GuardedServer() override;

  // Called for every request once its head is read, before its body: answer Handled to refuse
  // it (the connection is then closed after the answer). Requests answered with a fixed answer
  // have no body, and are not filtered.
  void set_request_filter(HandlerWithResponse filter) { filter_ = std::move(filter); }
  // POST to path is answered by handler, which reads the body itself (at most max_body bytes
  // as they come off the connection, framing included).
  void set_streamed_post(std::string path, uint64_t max_body, StreamedHandler handler);

  // GET, HEAD and POST (with no body) of path are answered with the body that source gives, as
  // content_type.
  void set_fixed_answer(const std::string& path, std::string content_type,
                        FixedAnswer::BodySource source);

  // Binds and listens; the port bound (useful with port 0), or -1.
  int bind(const std::string& host, int port);
  // Serves until stop_gracefully(); false when accepting failed.
  bool serve();
  // True once serve() is accepting.
  bool serving() const { return serving_; }
  // Stops accepting; requests already running get ConnectionLimits::stop_grace to finish.
  void stop_gracefully();

  // From a handler: close the connection after this answer (its request body was not read).
  static void close_after_response();
  // From a handler: the answer starts afresh with request_timeout (after long work on a body).
  static void restart_deadline();

  struct Connection;

 private:
  bool process_and_close_socket(socket_t sock) override;
  HandlerResponse admit(const httplib::Request& req, httplib::Response& res);
  void accept_all();
  void open_connection(int fd, const std::string& client);
  void close_connection(Connection* c);
  void make_idle(Connection* c);
  void hand_to_worker(Connection* c);
  void tick();
  void work();
  void serve_connection(Connection& c);
  enum class Fixed { Answered, NotFixed, Broken };
  Fixed answer_fixed(Connection& c, bool last);
  std::string render(std::string_view head, bool close);
  void wake_acceptor();

  SSL_CTX* tls_;
  const ConnectionLimits limits_;
  HandlerWithResponse filter_;
  std::map<std::string, std::pair<uint64_t, StreamedHandler>> streamed_;
  std::map<std::string, std::shared_ptr<FixedAnswer>, std::less<>> fixed_;

  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> serving_{false};
  std::atomic<bool> stopping_{false};
  std::chrono::steady_clock::time_point stop_deadline_{};

  // Owned by the accepting thread: every open connection, and the count per client.
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
  std::unordered_map<std::string, size_t> per_client_;

  std::mutex queue_mutex_;  // guards the two queues and workers_end_
  std::condition_variable work_ready_;
  std::deque<Connection*> to_work_;
  std::vector<Connection*> returned_;  // back from the workers, for the accepting thread
  bool workers_end_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ambiora
