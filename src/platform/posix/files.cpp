#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace ambiora {
namespace {

// How often a name is drawn anew before creating a file gives up.
constexpr int kNameAttempts = 100;

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in folder_fd (not followed when it is a link) is the file open as fd.
bool names_open_file(int folder_fd, const char* name, int fd) {
  struct stat named {
  }, open{};
  return ::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         same_file(named, open);
}

int lock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// Eight hexadecimal digits nobody can foresee: names of one process differ by them.
std::string random_hex() {
  uint32_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != ssize_t(sizeof value)) {
    // No entropy yet (very early boot): the address of a local and the time still differ
    // between attempts.
    value = uint32_t(reinterpret_cast<uintptr_t>(&value)) ^ uint32_t(::time(nullptr)) ^
            uint32_t(::clock());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[size_t(i)] = kHex[value & 15];
  return text;
}

}  // namespace

UniqueFd open_folder(const std::filesystem::path& folder, bool follow_link) {
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!follow_link) flags |= O_NOFOLLOW;
  UniqueFd fd(::open(name.c_str(), flags));
  // A link met with O_DIRECTORY reads as "not a folder": said as what it is.
  struct stat st {};
  if (!fd && errno == ENOTDIR && !follow_link && ::lstat(name.c_str(), &st) == 0 &&
      S_ISLNK(st.st_mode))
    errno = ELOOP;
  return fd;
}

FileStatus create_new_file(const std::filesystem::path& path, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return {errno};
  return fd.close();
}

FileStatus sync_folder(int folder_fd) {
  return {::fsync(folder_fd) == 0 ? 0 : errno};
}

TempFile TempFile::create(int folder_fd, std::string_view target_name, std::string_view suffix,
                          mode_t mode, FileStatus* status) {
  FileStatus ignored;
  FileStatus& result = status ? *status : ignored;
  TempFile temp;
  temp.folder_ = UniqueFd(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!temp.folder_) {
    result = {errno};
    return {};
  }
  const std::string prefix = std::string(target_name) + "." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = prefix + random_hex() + std::string(suffix);
    UniqueFd fd(::openat(temp.folder_.get(), name.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd) {
      if (errno == EEXIST) continue;
      result = {errno};
      return {};
    }
    if (int error = lock(fd.get(), LOCK_EX); error != 0) {
      ::unlinkat(temp.folder_.get(), name.c_str(), 0);
      result = {error};
      return {};
    }
    // Another program's clean-up may have taken the lock first and removed the file before it
    // was ours: then it is no file of any folder, and another name is drawn.
    if (!names_open_file(temp.folder_.get(), name.c_str(), fd.get())) continue;
    if (::fchmod(fd.get(), mode) != 0) {
      result = {errno};
      ::unlinkat(temp.folder_.get(), name.c_str(), 0);
      return {};
    }
    temp.fd_ = std::move(fd);
    temp.name_ = std::move(name);
    result = {};
    return temp;
  }
  result = {EEXIST};
  return {};
}

FileStatus TempFile::publish(std::string_view target_name) {
  if (!fd_) return {EBADF};
  FileStatus status;
  const std::string target(target_name);
  if (::fsync(fd_.get()) != 0)
    status = {errno};
  else if (!names_open_file(folder_.get(), name_.c_str(), fd_.get()))
    status = {ESTALE};
  else if (::renameat(folder_.get(), name_.c_str(), folder_.get(), target.c_str()) != 0)
    status = {errno};
  if (!status) {
    discard();
    return status;
  }
  // The content is on the disk; the rename is once the folder is.
  sync_folder(folder_.get());
  fd_.reset();
  return status;
}

void TempFile::discard() {
  if (!fd_) return;
  if (names_open_file(folder_.get(), name_.c_str(), fd_.get()))
    ::unlinkat(folder_.get(), name_.c_str(), 0);
  fd_.reset();
}

FileStatus replace_file_in(int folder_fd, std::string_view name, std::string_view bytes) {
  const std::string target(name);
  mode_t mode = 0644;
  struct stat old {};
  if (::fstatat(folder_fd, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
    mode = old.st_mode & 07777;
  FileStatus status;
  TempFile temp = TempFile::create(folder_fd, name, ".new", mode, &status);
  if (!temp) return status;
  if (status = write_all(temp.fd(), bytes); !status) return status;
  return temp.publish(name);
}

void remove_abandoned(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view name)>& abandoned,
                      bool follow_link) {
  UniqueFd folder_fd = open_folder(folder, follow_link);
  if (!folder_fd) return;
  std::vector<std::string> names;
  if (DIR* listing = ::fdopendir(::fcntl(folder_fd.get(), F_DUPFD_CLOEXEC, 0))) {
    while (const dirent* entry = ::readdir(listing))
      if (abandoned(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(listing);
  }
  for (const std::string& name : names) {
    UniqueFd fd(
        ::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A free lock: the program that wrote it has ended. Its name still has to be this very
    // file, or it would be another's.
    if (lock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (names_open_file(folder_fd.get(), name.c_str(), fd.get()))
      ::unlinkat(folder_fd.get(), name.c_str(), 0);
  }
}

NameClaim NameClaim::take(const std::filesystem::path& lock_path, FileStatus* status) {
  FileStatus ignored;
  FileStatus& result = status ? *status : ignored;
  UniqueFd folder = open_folder(lock_path.parent_path());
  if (!folder) {
    result = {errno};
    return {};
  }
  const std::string name = lock_path.filename().string();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    UniqueFd fd(
        ::openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
      result = {errno};
      return {};
    }
    if (int error = lock(fd.get(), LOCK_EX | LOCK_NB); error != 0) {
      result = {error};
      return {};
    }
    // The holder before us removes the file as it lets go: a lock on a removed file is none.
    if (!names_open_file(folder.get(), name.c_str(), fd.get())) continue;
    NameClaim claim;
    claim.path_ = lock_path;
    claim.fd_ = std::move(fd);
    result = {};
    return claim;
  }
  result = {EWOULDBLOCK};
  return {};
}

void NameClaim::release() {
  if (!fd_) return;
  UniqueFd folder = open_folder(path_.parent_path());
  const std::string name = path_.filename().string();
  if (folder && names_open_file(folder.get(), name.c_str(), fd_.get()))
    ::unlinkat(folder.get(), name.c_str(), 0);
  fd_.reset();
}

}  // namespace ambiora
