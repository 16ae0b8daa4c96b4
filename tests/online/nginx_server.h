#pragma once
// nginx for one test: started as the user who runs the test (no system service), everything of
// it (configuration, pid file, logs, temporary files) in a folder of the test's, listening on a
// free port of 127.0.0.1, and ended with this object. Shared by the service's tests (nginx as a
// load balancer) and the program's online tests (nginx as the service, over HTTP/2).
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ambiora::testing {

class NginxServer {
 public:
  // Why nginx cannot run here (it is not installed); empty when it can.
  static std::string unavailable();
  // Starts nginx in dir (made when missing); http_block(port) gives what goes inside its http
  // block: the server blocks, which listen on 127.0.0.1:port. Returns once the port accepts
  // connections; nullptr (and error) when nginx did not start.
  static std::unique_ptr<NginxServer> start(const std::filesystem::path& dir,
                                            const std::function<std::string(int port)>& http_block,
                                            std::string& error);
  // Stops nginx and its workers (SIGTERM, SIGKILL to all of them when they do not end in time).
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  bool running() const;
  const std::filesystem::path& dir() const { return dir_; }
  // What nginx wrote to its error log so far.
  std::string log() const;

 private:
  NginxServer() = default;
  std::filesystem::path dir_;
  int port_ = 0;
  mutable pid_t pid_ = -1;  // -1 once it ended
};

// A port of 127.0.0.1 that nothing listened on a moment ago.
int free_loopback_port();

}  // namespace ambiora::testing
