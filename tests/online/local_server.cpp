/*
 * Runs the scripted Python server as a child process and gives out addresses on its ports. The
 * constructor makes the certificates in a temporary folder, starts the child with pipes as its
 * standard input and output, and blocks until the child prints its five port numbers; the url
 * functions only join those numbers with a path. The pipe to the child's input stays open as long
 * as the object lives. The destructor closes it, waits for the child to end, kills it if it does
 * not, and then removes the folder.
 */
#include "local_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "service_process.h"

extern char** environ;

namespace ambiora::testing {
namespace {

// The argument pointers point into args, which must stay unchanged until the call returns.
// posix_spawnp looks along the PATH for a name without a slash, so both results of python() work.
int spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

std::string python() {
  // Debian's interpreter, which the install script provides, before any other on the PATH.
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Reads the server's first line, waiting at most timeout_ms.
std::string read_line(int fd, int timeout_ms) {
  std::string line;
  // One deadline covers the whole line, not each byte. On time-out or end of file the part read so
  // far is returned, and the constructor then refuses it because the ports are missing.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (line.empty() || line.back() != '\n') {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    char c;
    if (read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

}  // namespace

LocalServer::LocalServer(const std::filesystem::path& files_folder) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ambiora-https-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  folder_ = pattern;
  if (!TestCa::make(folder_ / "good") || !TestCa::make(folder_ / "other"))
    throw std::runtime_error("cannot make the test CAs");

  int to_server[2], from_server[2];
  // Close-on-exec keeps the child from inheriting these four descriptors; it gets only the copies
  // made as 0 and 1. If it also held the writing end of its own input, closing input_ would never
  // give it an end of file.
  if (pipe2(to_server, O_CLOEXEC) != 0 || pipe2(from_server, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make pipes");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
  pid_ = spawn({python(),
                AMBIORA_SCRIPTED_SERVER,
                "--cert",
                (folder_ / "good" / "server.pem").string(),
                "--key",
                (folder_ / "good" / "server.key").string(),
                "--files",
                files_folder.string(),
                "--other-cert",
                (folder_ / "other" / "server.pem").string(),
                "--other-key",
                (folder_ / "other" / "server.key").string(),
                "--wrong-name-cert",
                (folder_ / "good" / "wrongname.pem").string(),
                "--wrong-name-key",
                (folder_ / "good" / "wrongname.key").string(),
                "--expired-cert",
                (folder_ / "good" / "expired.pem").string(),
                "--expired-key",
                (folder_ / "good" / "expired.key").string()},
               &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(to_server[0]);
  // While this process held the writing end too, a server that died at start would cause no end of
  // file, and read_line would wait the full 30 seconds.
  close(from_server[1]);
  input_ = to_server[1];
  std::string line = read_line(from_server[0], 30'000);
  close(from_server[0]);
  // The order of the numbers must match what the server prints. "PORTS 4001 4002 4003 4004 4005"
  // fills all five, with 4003 as the silent port; a shorter line or an error text gives fewer than
  // five and throws.
  if (std::sscanf(line.c_str(), "PORTS %d %d %d %d %d", &port_, &other_port_, &silent_port_,
                  &wrong_name_port_, &expired_port_) != 5)
    throw std::runtime_error("the scripted server did not start: " + line);
}

LocalServer::~LocalServer() {
  if (input_ >= 0) close(input_);
  if (pid_ > 0) {
    int status = 0;
    // Waits up to 100 times 20 ms, about two seconds. waitpid gives 0 while the child runs.
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If the loop already collected the child, this call gives -1 instead of 0, so no signal goes
    // to a process number that is no longer ours.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  // The overload with an error code is used because a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string LocalServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string LocalServer::other_url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(other_port_) + std::string(path);
}

std::string LocalServer::wrong_name_url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(wrong_name_port_) + std::string(path);
}

std::string LocalServer::expired_url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(expired_port_) + std::string(path);
}

std::string LocalServer::silent_url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(silent_port_) + std::string(path);
}

}  // namespace ambiora::testing
