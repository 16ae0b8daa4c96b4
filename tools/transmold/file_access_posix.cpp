// The porter's file access on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "file_access.h"

namespace transmold {
namespace {

// A write may take fewer bytes than offered: if 4 of 10 go out, the next round offers the other 6.
// An interrupted call is repeated; a result of 0 counts as failure, or the loop might never end.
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
  // "/a/b.txt" gives "/a", "/b.txt" gives "/", and a bare "b.txt" gives ".".
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures are ignored here: the rename has already happened, so the caller's result no longer
  // depends on this step.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& content, unsigned& mode) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Asks the open descriptor, not the path, so the check and the reads concern the same file.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    // Drops the file type bits: 0100644 becomes 0644.
    mode = info.st_mode & 07777;
    content.clear();
    // Only a reservation; the loop reads until read returns 0, whatever size was reported.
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

bool replace_file(const std::string& target, std::string_view content, unsigned mode) {
  // Staying in the target's folder keeps both names on one file system, which rename requires.
  // mkstemp overwrites the X's in place, hence the writable, terminated copy in name.
  std::string temporary = target + ".transmold-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  temporary = name.data();
  // mkstemp creates the file with mode 0600, so the wanted mode is set explicitly. The fsync must
  // come before the rename, or a crash could leave the new name on incomplete content.
  bool ok = write_all(fd, content) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  if (ok) sync_parent_folder(target);
  return ok;
}

// When realpath fails, as for a backup that doesn't exist yet, the path comes back unchanged and
// can still serve as a target.
std::string resolved(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : path;
}

bool is_writable(const std::string& path) {
  return access(path.c_str(), W_OK) == 0;
}

std::string program_argument_line(int argc, char** argv) {
  return join_arguments(argc, argv);
}

std::string program_folder() {
  char self[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "";
  std::string folder(self, static_cast<size_t>(length));
  // Keeps the slash: "/opt/x/transmold" becomes "/opt/x/". Without a slash, npos + 1 wraps to 0
  // and everything is erased.
  folder.erase(folder.find_last_of('/') + 1);
  return folder;
}

}  // namespace transmold
