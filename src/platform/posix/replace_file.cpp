/*
 * Swaps in new file content through a temporary file. create_replacement() opens it, the caller
 * writes through the descriptor, and commit_replacement() takes over both descriptor and file.
 * replace_file() runs these steps in turn, and a failure before the rename leaves the target as it
 * was.
 */
#include "platform/posix/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ambiora {

bool sync_folder(const std::filesystem::path& folder) {
  // A bare target such as "a.txt" has an empty parent path, which open() would reject.
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

bool commit_replacement(int fd, const std::filesystem::path& temp,
                        const std::filesystem::path& target) {
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is on the disk only once the folder is; the new content is there either way.
  sync_folder(target.parent_path());
  return true;
}

int create_replacement(const std::filesystem::path& temp, int mode) {
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return -1;
  // O_EXCL makes the open fail if the name has been taken again since the unlink.
  return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

bool replace_file(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path temp = target;
  temp += ".new";
  const int fd = create_replacement(temp);
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    // A write may take only part: after 4 of 10 bytes, the loop goes on with the remaining 6.
    bytes.remove_prefix(size_t(put));
  }
  return commit_replacement(fd, temp, target);
}

}  // namespace ambiora
