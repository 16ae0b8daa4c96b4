#include "porting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "conversion.h"

namespace transmold {
namespace {

bool read_whole_file(const std::string& path, std::string& content, mode_t& mode) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    mode = info.st_mode & 07777;
    content.clear();
    content.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      content.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return ok;
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t put = write(fd, content.data(), content.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    content.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// The folder holding path, flushed so that a rename in it lasts.
void sync_parent_folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes the whole content to a temporary file beside target, flushes it to the disk and only
// then renames it over target (and flushes the folder), so target holds either its old or its
// complete new content.
bool replace_file(const std::string& target, std::string_view content, mode_t mode) {
  std::string temporary = target + ".transmold-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  temporary = name.data();
  bool ok = write_all(fd, content) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  if (ok) sync_parent_folder(target);
  return ok;
}

// The file behind a symbolic link is the one to rewrite; the link itself stays.
std::string resolved(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

}  // namespace

std::string backup_path_for(const std::string& path) {
  return path + ".bak";
}

PortOutcome port_file(const std::string& path) {
  std::string original;
  mode_t mode = 0644;
  if (!read_whole_file(path, original, mode)) return PortOutcome::kCannotRead;

  const std::string backup = backup_path_for(path);
  std::string written_backup;
  mode_t backup_mode = 0;
  if (!replace_file(resolved(backup), original, mode) ||
      !read_whole_file(backup, written_backup, backup_mode) || written_backup != original) {
    return PortOutcome::kCannotBackUp;
  }
  written_backup = std::string();  // free the copy before building the new text

  // A file its owner made read-only is not replaced behind their back.
  if (access(path.c_str(), W_OK) != 0) return PortOutcome::kCannotWrite;
  const std::string converted = convert_text(original);
  if (!replace_file(resolved(path), converted, mode)) return PortOutcome::kCannotWrite;
  return PortOutcome::kPorted;
}

}  // namespace transmold
