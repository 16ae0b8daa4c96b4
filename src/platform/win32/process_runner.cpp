/*
 * Starts child programs without a shell and tracks them by process id. spawn resolves the program
 * to a file, builds one command line and stores the process handle in children_; running polls
 * that handle and drops the entry once the process has ended.
 */
#include "platform/process_runner.h"

#include <windows.h>

#include <system_error>

#include "platform/file_io.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"

namespace ambiora {
namespace {

// A slash, backslash or drive colon marks a path, which find_program returns as it is, without
// searching.
bool is_bare_name(const std::string& program) {
  return program.find_first_of("/\\:") == std::string::npos;
}

// The file a bare name starts: beside Ambiora first, then along the PATH (".exe" added when the
// name has no extension).
std::wstring find_program(const std::string& program, const std::filesystem::path& program_dir) {
  std::filesystem::path name = path_from_utf8(program);
  if (!is_bare_name(program)) return name.native();
  // The exact name is tried before the one with ".exe": "tool" gives "tool" then "tool.exe", while
  // "tool.exe" is tried alone.
  std::vector<std::filesystem::path> candidates{name};
  if (!name.has_extension()) candidates.push_back(std::filesystem::path(name).concat(L".exe"));
  if (!program_dir.empty()) {
    for (const auto& candidate : candidates) {
      if (is_program_file(program_dir / candidate)) return (program_dir / candidate).native();
    }
  }
  wchar_t found[MAX_PATH + 1] = {};
  if (SearchPathW(nullptr, name.c_str(), L".exe", MAX_PATH, found, nullptr) > 0) return found;
  return {};
}

}  // namespace

std::optional<ProcessId> ProcessRunner::spawn(const std::string& program,
                                              const std::vector<std::string>& args) {
  if (program.empty()) return std::nullopt;
  const std::wstring file = find_program(program, program_dir_);
  if (file.empty()) return std::nullopt;
  std::vector<std::wstring> words{wide_from_utf8(program)};
  for (const std::string& arg : args) words.push_back(wide_from_utf8(arg));
  // CreateProcessW may write into the command line, so it needs a modifiable string of its own.
  std::wstring line = command_line(words);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
    return std::nullopt;
  }
  // Only the process handle is kept; while it is open, Windows does not give the id to another
  // process, so the key in children_ stays unique.
  CloseHandle(info.hThread);
  const ProcessId id = info.dwProcessId;
  children_[id] = reinterpret_cast<intptr_t>(info.hProcess);
  return id;
}

bool ProcessRunner::running(ProcessId process) {
  auto it = children_.find(process);
  if (it == children_.end()) return false;
  HANDLE h = reinterpret_cast<HANDLE>(it->second);
  // A zero time-out asks without waiting.
  if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) return true;
  CloseHandle(h);
  children_.erase(it);
  return false;
}

std::filesystem::path executable_dir() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    // A result equal to the buffer size means the name was cut off, so the buffer doubles, from
    // 260 to 520 and on.
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (length == 0) return {};
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).parent_path();
}

}  // namespace ambiora
