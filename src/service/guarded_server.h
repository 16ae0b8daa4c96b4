#pragma once
// cpp-httplib's server with the connection layer underneath it replaced, so that no client can
// hold a worker or memory for long: a request head (request line and headers) may hold at most
// max_head bytes; the TLS handshake and each request head must arrive within request_timeout;
// each request must be done within request_timeout plus one second per min_rate bytes that it
// sends or receives. A watchdog thread shuts down the socket of a connection past its deadline,
// which ends whatever read or write holds its worker. HTTP itself is still parsed by httplib.
#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace ambiora {

struct ConnectionLimits {
  std::chrono::seconds request_timeout{30};
  uint64_t min_rate = 16 * 1024;  // bytes per second a long transfer must keep up
  size_t max_head = 32 * 1024;
  std::chrono::seconds stop_grace{10};  // how long running requests may go on after stop()
};

class GuardedServer : public httplib::Server {
 public:
  // tls: the TLS context to serve HTTPS with (the server frees it), or nullptr for plain HTTP.
  GuardedServer(SSL_CTX* tls, ConnectionLimits limits);
  ~GuardedServer() override;

  // Called for every request once its head is read, before its body: answer Handled to refuse
  // it (the connection is then closed after the answer).
  void set_request_filter(HandlerWithResponse filter) { filter_ = std::move(filter); }

  // Binds and widens the listen queue; the port bound (useful with port 0), or -1.
  int bind(const std::string& host, int port);
  // Stops accepting; requests already running get ConnectionLimits::stop_grace to finish.
  void stop_gracefully();

  // From a handler: the transfer of this many more bytes may take its share of time.
  static void allow_transfer(uint64_t bytes);
  // From a handler: close the connection after this answer (its request body was not read).
  static void close_after_response();

  struct Connection;

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool serve(Connection& connection, SSL* ssl);
  bool wait_for_request(Connection& connection, class GuardedStream& stream);
  void watch();

  SSL_CTX* tls_;
  ConnectionLimits limits_;
  HandlerWithResponse filter_;
  std::mutex mutex_;  // guards connections_, stopping_ and stop_deadline_
  std::condition_variable watch_wake_;
  std::set<Connection*> connections_;
  bool watch_end_ = false;
  std::atomic<bool> stopping_{false};
  std::chrono::steady_clock::time_point stop_deadline_{};
  std::thread watchdog_;
};

}  // namespace ambiora
