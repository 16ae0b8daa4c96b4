/*
 * Runs the service binary as a child process for tests and hands it out once it answers requests.
 * start_in prepares the folders and calls start, which spawns the child with its output going to
 * files, polls those files for the address it listens on, then posts to it until it replies with
 * 200. The object owns both the process and the output folder, so a failed start cleans up through
 * the destructor; for that reason the log is copied into error before returning. stop asks
 * politely first and falls back on kill_now.
 */
#include "service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "https_client.h"

extern char** environ;

namespace ambiora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that can't be opened gives an empty string, which the polling in start takes as nothing
// printed yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Output goes to files rather than pipes, so the child can't block on a full pipe and its log can
// be read again and again. The PATH is not searched, so argv[0] must be a path. Returns -1 on
// failure.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for pid to end; its exit status, or -1 when it did not end within timeout.
int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // A death by signal is told as 128 plus its number, as shells do: SIGTERM, 15, gives 143.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace

fs::path service_binary() {
  return AMBIORA_SERVICE_BIN;
}

std::optional<TestCa> TestCa::make(const fs::path& dir) {
  // The quotes keep a path with spaces together as one argument of the shell command.
  const std::string command = std::string("'") + AMBIORA_MAKE_TEST_CA + "' '" + dir.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  TestCa ca{dir};
  // A zero exit status alone is not enough: the CA and the key must really be there.
  if (!fs::exists(ca.ca_pem()) || !fs::exists(ca.server_key())) return std::nullopt;
  return ca;
}

std::unique_ptr<ServiceProcess> ServiceProcess::start_in(const std::filesystem::path& folder,
                                                         const TestCa* ca, std::string& error) {
  // Folders that exist already are left as they are, so packages put there beforehand stay.
  std::filesystem::create_directories(folder / "packages");
  std::filesystem::create_directories(folder / "incoming");
  return start({"--packages", (folder / "packages").string(), "--incoming",
                (folder / "incoming").string(), "--db", (folder / "service.db").string()},
               ca, error);
}

std::unique_ptr<ServiceProcess> ServiceProcess::start(const std::vector<std::string>& args,
                                                      const TestCa* ca, std::string& error) {
  std::unique_ptr<ServiceProcess> service(new ServiceProcess());
  char out_template[] = "/tmp/ambiora-service-run-XXXXXX";
  if (!mkdtemp(out_template)) {
    error = "no temporary folder";
    return nullptr;
  }
  service->out_dir_ = out_template;
  std::vector<std::string> argv = {service_binary().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Port 0 lets the system pick a free port, so several services can run side by side; the number
  // is read back from the output.
  argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
  if (ca) {
    argv.insert(argv.end(),
                {"--cert", ca->server_pem().string(), "--key", ca->server_key().string()});
  } else {
    argv.push_back("--plain");
  }
  const fs::path out = service->out_dir_ / "stdout";
  service->pid_ = spawn(argv, out, service->out_dir_ / "stderr");
  if (service->pid_ < 0) {
    error = "cannot start " + argv[0];
    return nullptr;
  }

  // The service prints the address it took once it listens.
  const std::string marker = "listening on ";
  // Both loops below share this one deadline: 10 seconds for printing the address and answering
  // the first request.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (service->port_ == 0) {
    const std::string text = read_file(out);
    // The line counts only once its newline is there, since the file may be read while half
    // written and a port of 41234 could pass for 412. The last colon marks the port, whatever
    // colons come before it.
    if (size_t at = text.find(marker);
        at != std::string::npos && text.find('\n', at) != text.npos) {
      service->base_url_ =
          text.substr(at + marker.size(), text.find('\n', at) - at - marker.size());
      service->port_ = std::stoi(service->base_url_.substr(service->base_url_.rfind(':') + 1));
      break;
    }
    int status = 0;
    if (waitpid(service->pid_, &status, WNOHANG) == service->pid_) {
      // The child has been reaped, so its number may be given to another process; -1 keeps the
      // destructor from signalling it.
      service->pid_ = -1;
      error = "the service ended at start: " + service->log();
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= until) {
      error = "the service did not start listening: " + service->log();
      return nullptr;
    }
    std::this_thread::sleep_for(10ms);
  }
  HttpsClient client(service->base_url_, ca ? ca->ca_pem().string() : std::string());
  // A refused connection leaves the status at 0, so it is retried like any answer other than 200.
  while (client.post("/envslist.php", "").status != 200) {
    if (std::chrono::steady_clock::now() >= until) {
      error = "the service does not answer: " + service->log();
      return nullptr;
    }
    std::this_thread::sleep_for(20ms);
  }
  return service;
}

ServiceProcess::~ServiceProcess() {
  stop();
  std::error_code ignored;
  if (!out_dir_.empty()) fs::remove_all(out_dir_, ignored);
}

int ServiceProcess::stop() {
  // A second call, or one after kill_now, sends nothing and returns -1.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = wait_exit(pid_, 20s);
  // -1 means the child outlived the 20 seconds; it is killed, and the caller still gets -1 as the
  // sign of that.
  if (status < 0) kill_now();
  pid_ = -1;
  return status;
}

void ServiceProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // Collects the exit status, so no zombie process remains.
  wait_exit(pid_, 20s);
  pid_ = -1;
}

std::string ServiceProcess::log() const {
  return read_file(out_dir_ / "stderr");
}

}  // namespace ambiora::testing
