#pragma once
// Test support that differs between systems: a folder of a test's own under the system's
// temporary folder (what mkdtemp gives on POSIX), symbolic links, and environment variables.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

// A new, empty folder named prefix + six random letters; empty when none could be made.
inline std::filesystem::path make_temp_folder(std::string_view prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> pick(0, int(sizeof kLetters) - 2);
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const std::filesystem::path folder = base / name;
    if (std::filesystem::create_directory(folder, ec)) return folder;
    if (ec) return {};
  }
  return {};
}

// Why symbolic links cannot be made here; empty where they can. Windows makes them only in
// Developer Mode or with a privilege, and wine 8 not at all (it reports success and makes none).
inline std::string symlinks_unavailable(const std::filesystem::path& folder) {
#ifdef _WIN32
  const std::filesystem::path probe = folder / "symlink-probe";
  CreateSymbolicLinkW(probe.c_str(), L"target", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = GetFileAttributesW(probe.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DeleteFileW(probe.c_str());
    return {};
  }
  return "this Windows system makes no symbolic links (they need Developer Mode or the "
         "privilege to create them; wine makes none)";
#else
  (void)folder;
  return {};
#endif
}

// Makes link a symbolic link to target (a folder's link when target is a folder); throws as
// std::filesystem::create_symlink does when it cannot.
inline void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
  // The C++ library of mingw makes no links on Windows; the system call does.
  const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                      (std::filesystem::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
    throw std::filesystem::filesystem_error(
        "cannot make the link", target, link,
        std::error_code(int(GetLastError()), std::system_category()));
#else
  std::filesystem::create_symlink(target, link);
#endif
}

// Sets (or, with overwrite false, keeps) an environment variable of this process.
inline void set_environment(const char* name, const char* value, bool overwrite = true) {
#ifdef _WIN32
  if (!overwrite && std::getenv(name)) return;
  _putenv_s(name, value);
#else
  ::setenv(name, value, overwrite ? 1 : 0);
#endif
}

inline void unset_environment(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

}  // namespace testing_support
