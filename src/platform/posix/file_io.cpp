/*
 * Gives file access on bare descriptors, which the caller owns and has to close. Openers return -1
 * with errno set, while the functions that write, truncate, sync, remove or link return 0 or the
 * error number itself. Both openers for reading pass through regular_only, so refusing links also
 * refuses whatever is not a regular file. Positioned transfers repeat after EINTR and short
 * counts.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ambiora {
namespace {

int reading_flags(bool follow_link) {
  // O_NONBLOCK: opening a pipe must not wait for a writer; a regular file reads as usual.
  return O_RDONLY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW | O_NONBLOCK);
}

// A descriptor opened without following links is kept only for a regular file.
int regular_only(int fd, bool follow_link) {
  if (fd < 0 || follow_link) return fd;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  // When fstat itself failed, st is normally still zeroed, so this gives ENXIO.
  const int error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  ::close(fd);
  // close may change errno, so the reason is put back for the caller.
  errno = error;
  return -1;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string utf8_of(const std::filesystem::path& path) {
  return path.string();
}

int open_for_reading(const std::filesystem::path& path, bool follow_link) {
  return regular_only(::open(path.c_str(), reading_flags(follow_link)), follow_link);
}

int open_for_reading_in(int folder_fd, std::string_view name, bool follow_link) {
  // openat needs a terminated string, which a string_view does not promise.
  const std::string text(name);
  return regular_only(::openat(folder_fd, text.c_str(), reading_flags(follow_link)), follow_link);
}

// Unlike an exclusive create, this empties an existing file and follows a link to its target.
int open_for_writing(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

std::vector<std::string> folder_entry_names(int folder_fd) {
  std::vector<std::string> names;
  // closedir also closes the descriptor it was given, so a duplicate is handed over and folder_fd
  // stays open for the caller. A failure here gives an empty list, just as an empty folder does.
  if (DIR* listing = ::fdopendir(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0))) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
  }
  return names;
}

std::optional<uint64_t> regular_file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    return std::nullopt;
  }
  return uint64_t(st.st_size);
}

int64_t read_some(int fd, std::span<uint8_t> out) {
  while (true) {
    const ssize_t got = ::read(fd, out.data(), out.size());
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// An error after some bytes returns their count, so -1 means that nothing was read; an offset past
// the end gives 0.
int64_t read_at(int fd, uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? int64_t(done) : -1;
    if (got == 0) break;
    done += size_t(got);
  }
  return int64_t(done);
}

bool read_exact_at(int fd, uint64_t offset, std::span<uint8_t> out) {
  // Neither -1 nor a short count equals the size; an empty out succeeds without touching the file.
  return read_at(fd, offset, out) == int64_t(out.size());
}

// After an error, the bytes written before it remain in the file.
int write_all_at(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error is a full disk in all but name.
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    bytes = bytes.subspan(size_t(put));
    offset += uint64_t(put);
  }
  return 0;
}

int truncate_file(int fd, uint64_t size) {
  // The seek keeps later writes at the current position from leaving a gap past the new end.
  if (::ftruncate(fd, off_t(size)) != 0 || ::lseek(fd, off_t(size), SEEK_SET) < 0) return errno;
  return 0;
}

int sync_file(int fd) {
  return ::fsync(fd) == 0 ? 0 : errno;
}

std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::filesystem::path path_from_environment(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is not set and one set to nothing both give an empty path.
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

int remove_file(const std::filesystem::path& path) {
  // A name that is already gone counts as removed.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int add_name(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool remove_tree(const std::filesystem::path& folder) {
  std::error_code ec;
  // With ec, failures are reported rather than thrown as filesystem errors, and a missing folder
  // is not an error.
  std::filesystem::remove_all(folder, ec);
  return !ec;
}

bool is_program_file(const std::filesystem::path& path) {
  struct stat st {};
  // access alone would also accept a folder, where the execute bit means permission to enter.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace ambiora
