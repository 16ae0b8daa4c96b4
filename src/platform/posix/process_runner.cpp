/*
 * Starts child programs and polls them without blocking. spawn chooses the path and records the
 * new pid in children_; running asks waitpid about it and drops the entry once the child is gone.
 * An ended child stays a zombie until it is waited for, so callers should poll until they get
 * false.
 */
#include "platform/process_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_io.h"

extern char** environ;

namespace ambiora {

namespace {

// posix_spawn attributes that give the child a clean signal state: an empty mask and default
// handlers for the signals our own process may catch.
class CleanSpawnAttributes {
 public:
  CleanSpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so a parent that ignores SIGPIPE would otherwise
    // pass that on to the child.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE, SIGTERM, SIGINT, SIGCHLD})
      sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    // The mask and the default set take effect only with these flags.
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~CleanSpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace

std::optional<ProcessId> ProcessRunner::spawn(const std::string& program,
                                              const std::vector<std::string>& args) {
  if (program.empty()) return std::nullopt;
  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not grow or go away before the spawn. Program
  // "ls" with "-l" gives "ls", "-l", nullptr.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  CleanSpawnAttributes attr;
  pid_t pid = 0;
  int err = 0;
  // A name with a slash is a path and is used as given, with no search.
  bool bare_name = program.find('/') == std::string::npos;
  std::filesystem::path beside = program_dir_ / program;
  if (bare_name && !program_dir_.empty() && is_program_file(beside) &&
      !std::filesystem::is_directory(beside)) {
    err = posix_spawn(&pid, beside.c_str(), nullptr, attr.get(), argv.data(), environ);
  } else if (bare_name) {
    err = posix_spawnp(&pid, program.c_str(), nullptr, attr.get(), argv.data(), environ);
  } else {
    err = posix_spawn(&pid, program.c_str(), nullptr, attr.get(), argv.data(), environ);
  }
  // posix_spawn returns its error number rather than setting errno.
  if (err != 0) return std::nullopt;
  children_.emplace(pid, 0);
  return ProcessId{pid};
}

bool ProcessRunner::running(ProcessId process) {
  auto it = children_.find(process);
  // Asking only about recorded pids keeps waitpid away from children started elsewhere in the
  // process.
  if (it == children_.end()) return false;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return true;
  // Ended (and now reaped), or no longer ours to wait for.
  children_.erase(it);
  return false;
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty result makes a runner built with it skip the search beside the program.
  if (ec) return {};
  return exe.parent_path();
}

}  // namespace ambiora
