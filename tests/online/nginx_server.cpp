/*
 * Writes a private nginx configuration, starts nginx on a free loopback port and keeps hold of the
 * process until the object is destroyed. start() polls the port and returns the object only once a
 * connection succeeds; on failure the half-made object is destroyed, and its destructor stops
 * whatever was started. A child can be collected by waitpid only once, so running() and the
 * destructor share pid_, where -1 means that there is nothing left to signal or wait for.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace ambiora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kNginx = "/usr/sbin/nginx";

// Only connects and sends no request. On loopback a port without a listener refuses at once, so
// this can be polled often.
bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return connected;
}

// Run by root, nginx would hand its workers to "nobody", who cannot read a test's private
// folders: they stay with the user who runs the test.
std::string workers_user() {
  // For other users the line is left out, since nginx can change its workers' user only when
  // started by root. The group is named too, because nginx would otherwise look for a group with
  // the user's name.
  if (::geteuid() != 0) return {};
  const passwd* user = ::getpwuid(::geteuid());
  const group* group = ::getgrgid(::getegid());
  if (!user || !group) return {};
  return "user " + std::string(user->pw_name) + " " + group->gr_name + ";\n";
}

// The process must be a child not yet collected: for one already collected waitpid gives -1, which
// is not taken as ended, and the whole time would pass.
bool ended(pid_t pid, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  // The address still has port 0, which lets the system choose a free one; getsockname then reads
  // the choice back. If either call fails, the result is 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

std::string NginxServer::unavailable() {
  if (::access(kNginx, X_OK) != 0)
    return std::string(kNginx) + " is not installed (scripts/install-deps.sh installs nginx-light)";
  return {};
}

std::unique_ptr<NginxServer> NginxServer::start(const fs::path& dir,
                                                const std::function<std::string(int)>& http_block,
                                                std::string& error) {
  // The assignment also clears an older error text when nginx is available.
  if (error = unavailable(); !error.empty()) return nullptr;
  std::unique_ptr<NginxServer> server(new NginxServer());
  server->dir_ = dir;
  server->port_ = free_loopback_port();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string d = dir.string();
  // The stream is a temporary, so the file is closed and complete at the end of this statement,
  // before nginx reads it. The temporary paths are set because the built-in ones may lie in system
  // folders that an ordinary user cannot write to.
  std::ofstream(dir / "nginx.conf") << workers_user() << "worker_processes 2;\n"
                                    << "error_log " << d << "/error.log;\n"
                                    << "pid " << d << "/nginx.pid;\n"
                                    << "events { worker_connections 4096; }\n"
                                    << "http {\n"
                                    << "  client_body_temp_path " << d << "/body;\n"
                                    << "  proxy_temp_path " << d << "/proxy;\n"
                                    << "  fastcgi_temp_path " << d << "/fastcgi;\n"
                                    << "  uwsgi_temp_path " << d << "/uwsgi;\n"
                                    << "  scgi_temp_path " << d << "/scgi;\n"
                                    << http_block(server->port_) << "}\n";

  // Its own process group, so that workers left by a master that had to be killed end too.
  std::vector<std::string> argv = {
      kNginx, "-p", d, "-c", d + "/nginx.conf", "-e", d + "/error.log", "-g", "daemon off;"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child's own pid, which is what lets the destructor
  // reach the workers through -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  // With "daemon off;" the master stays the process started here. Otherwise it would detach, and
  // pid_ would name a process that ends at once.
  const int spawned =
      posix_spawn(&server->pid_, kNginx, nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    // After a failed spawn the pid is unspecified, and the destructor must not signal it.
    server->pid_ = -1;
    error = "cannot start " + std::string(kNginx);
    return nullptr;
  }
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!accepts(server->port_)) {
    // Tells an nginx that ended, for example over a bad configuration, from one that is still
    // starting, so the error comes at once with the log instead of after 10 seconds.
    if (!server->running()) {
      error = "nginx ended at start: " + server->log();
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= until) {
      error = "nginx does not accept connections: " + server->log();
      return nullptr;
    }
    std::this_thread::sleep_for(10ms);
  }
  return server;
}

NginxServer::~NginxServer() {
  // Needed before the signals below: kill with -1 would reach all processes this user may signal,
  // and with 0 the test's own group.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // On SIGTERM the master ends its workers itself. A killed master cannot, so SIGKILL goes to the
  // whole group.
  if (!ended(pid_, 10s)) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool NginxServer::running() const {
  // This check also collects an ended nginx. Its number may then be given to another process, so
  // pid_ is cleared at once and the destructor leaves it alone.
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

std::string NginxServer::log() const {
  // If nginx has not made the log yet, the result is empty.
  std::ifstream in(dir_ / "error.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace ambiora::testing
