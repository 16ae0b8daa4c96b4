#pragma once
// Starts programs (an argument array, never through a shell: posix_spawn, or CreateProcessW with
// each argument quoted as Windows programs split them) and polls whether they still run. A bare
// program name is looked for next to Ambiora first, then on the PATH.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ambiora {

class ProcessRunner {
 public:
  // program_dir: the folder searched first for a bare program name (Ambiora's own folder).
  explicit ProcessRunner(std::filesystem::path program_dir)
      : program_dir_(std::move(program_dir)) {}
  ProcessRunner(const ProcessRunner&) = delete;
  ProcessRunner& operator=(const ProcessRunner&) = delete;

  // Starts program with args (argv[1..]); nullopt when it cannot be started.
  std::optional<ProcessId> spawn(const std::string& program, const std::vector<std::string>& args);
  // Whether a program started here still runs. Reaps it once it has ended; unknown or already
  // reaped ids answer false.
  bool running(ProcessId process);

 private:
  std::filesystem::path program_dir_;
  // Started and not reaped yet, with the system's handle of each (Windows; 0 elsewhere).
  std::map<ProcessId, intptr_t> children_;
};

// The folder that holds the running executable (empty when the system cannot say).
std::filesystem::path executable_dir();

}  // namespace ambiora
