/*
 * Wraps one POSIX descriptor in a movable owner and adds free functions that work on paths.
 * handle_ is negative when no file is held, and an opener that fails returns a File that is not
 * open. Reads and writes start again after EINTR, and all but read also go on after a short
 * transfer. Syncing, closing, renaming and syncing the folder are separate steps, so the caller
 * decides their order.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ambiora {
namespace {

int fd_of(intptr_t handle) {
  return static_cast<int>(handle);
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string utf8_of(const std::filesystem::path& path) {
  return path.string();
}

File::~File() {
  close();
}

File::File(File&& other) noexcept
    : handle_(other.handle_), writable_(other.writable_), path_(std::move(other.path_)) {
  // Without this both objects would close the same number, which may belong to another file by
  // then.
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // A self-move would otherwise close the very file it has to keep.
  if (this != &other) {
    close();
    handle_ = other.handle_;
    writable_ = other.writable_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

File File::open_read(const std::filesystem::path& path, Links links) {
  File file;
  int flags = O_RDONLY | O_CLOEXEC;
  // O_NONBLOCK: opening a pipe must not wait for a writer; a regular file reads as usual.
  if (links == Links::Refuse) flags |= O_NOFOLLOW | O_NONBLOCK;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return file;
  file.handle_ = fd;
  file.path_ = path;
  // The check is made on the open descriptor, not the path, so the name cannot come to mean
  // something else in between. A folder, pipe or device ends up as a File that is not open.
  if (links == Links::Refuse && !file.regular_size()) file.close();
  return file;
}

File File::create_new(const std::filesystem::path& path) {
  File file;
  // O_EXCL makes the call fail when the name exists, even as a dangling link, so nothing is
  // overwritten.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return file;
  file.handle_ = fd;
  file.writable_ = true;
  file.path_ = path;
  return file;
}

bool File::is_open() const {
  return handle_ >= 0;
}

std::optional<uint64_t> File::regular_size() const {
  struct stat st {};
  if (handle_ < 0 || ::fstat(fd_of(handle_), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return uint64_t(st.st_size);
}

// Returns fewer bytes than asked at the end of the file or when an error follows a partial read;
// -1 means that nothing was read. Ten bytes asked at offset 4 of a 9-byte file: pread gives 5,
// then 0, and the result is 5. The file position used by read stays where it is.
int64_t File::read_at(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        ::pread(fd_of(handle_), out.data() + done, out.size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? int64_t(done) : -1;
    if (got == 0) break;
    done += size_t(got);
  }
  return int64_t(done);
}

bool File::read_exact_at(uint64_t offset, std::span<uint8_t> out) const {
  return read_at(offset, out) == int64_t(out.size());
}

// Makes one successful call at the current position, so a short count is normal and 0 for a
// non-empty buffer means the end.
int64_t File::read(std::span<uint8_t> out) {
  while (true) {
    const ssize_t got = ::read(fd_of(handle_), out.data(), out.size());
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// On false, a first part of bytes may already be in the file and the position has moved past it.
bool File::write_all(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_of(handle_), bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes = bytes.subspan(size_t(put));
  }
  return true;
}

bool File::write_all_at(uint64_t offset, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd_of(handle_), bytes.data(), bytes.size(), off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could spin without progress.
    if (put <= 0) return false;
    bytes = bytes.subspan(size_t(put));
    offset += uint64_t(put);
  }
  return true;
}

// ftruncate leaves the position alone. After cutting 100 bytes to 40, a write_all without the seek
// would start at 100 and leave zeros from 40 on.
bool File::truncate(uint64_t size) {
  return ::ftruncate(fd_of(handle_), off_t(size)) == 0 &&
         ::lseek(fd_of(handle_), off_t(size), SEEK_SET) >= 0;
}

bool File::sync() {
  return handle_ >= 0 && ::fsync(fd_of(handle_)) == 0;
}

bool File::close() {
  if (handle_ < 0) return true;
  const int fd = fd_of(handle_);
  // Cleared before the call, so a failed close is not tried again on a number that may have been
  // reused; a second close just returns true.
  handle_ = -1;
  return ::close(fd) == 0;
}

std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool remove_file(const std::filesystem::path& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool remove_tree(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return !ec;
}

bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool add_name(const std::filesystem::path& from, const std::filesystem::path& to,
              bool& already_there) {
  already_there = false;
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  // link never replaces an existing name, so EEXIST tells a taken name from a real failure.
  already_there = errno == EEXIST;
  return false;
}

bool sync_folder(const std::filesystem::path& folder) {
  // The parent path of a bare file name is empty and stands for the current folder.
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  // close comes first in the expression so that it also runs when fsync failed.
  return ::close(fd) == 0 && ok;
}

bool is_program_file(const std::filesystem::path& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace ambiora
