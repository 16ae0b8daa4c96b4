// What files.h offers that is the same on every system; posix/files.cpp and win32/files.cpp
// hold the rest.
#include "platform/files.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace ambiora {
namespace {

// An empty text is refused, so a name with nothing before or after its dash does not pass
// is_temp_name().
bool all_of(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!accept(c)) return false;
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Capital letters are not accepted.
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f');
}

}  // namespace

// Each text is a clause without a capital or a full stop, so that it can follow other words in a
// message.
std::string file_error_text(int error_number) {
  switch (error_number) {
    case 0:
      return "it worked";
    case ENOSPC:
      return "the disk is full";
#ifdef EDQUOT
    case EDQUOT:
      return "the disk quota is used up";
#endif
    case EFBIG:
      return "the file is too large for the disk";
    case EROFS:
      return "the disk is read-only";
    case EACCES:
    case EPERM:
      return "permission was denied";
    case ELOOP:
      return "it is a symbolic link";
    case ENOENT:
      return "it does not exist";
    case ENOTDIR:
      return "a part of its path is not a folder";
    case EISDIR:
      return "it is a folder";
    case EEXIST:
      return "it already exists";
    case EINVAL:
      return "the name is not allowed";
    case EIO:
      return "the disk reported an error";
    case ENAMETOOLONG:
      return "the name is too long";
    case EMFILE:
    case ENFILE:
      return "too many files are open";
    case ENOMEM:
      return "there is not enough memory";
    // This is the error NameClaim::take() gives when another program holds the lock.
    case EWOULDBLOCK:
      return "another program is writing it";
    case ESTALE:
      return "another program removed it meanwhile";
    default: {
      std::string text = std::strerror(error_number);
      // Lowers the first letter to match the texts above: "Broken pipe" becomes "broken pipe".
      // Only A to Z are changed, so a first byte outside ASCII stays whole.
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
      return text;
    }
  }
}

// Reads the name from its end, so dots and dashes in the target's own name do no harm. With the
// suffix ".new", "my-talk.zip.4120-1a.new" splits at the last dash and the last dot before it into
// "4120" and "1a", and is accepted.
bool is_temp_name(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return false;
  const size_t dot = name.rfind('.', dash);
  // A dot at the very start would mean an empty target name.
  if (dot == std::string_view::npos || dot == 0) return false;
  return all_of(name.substr(dot + 1, dash - dot - 1), is_digit) &&
         all_of(name.substr(dash + 1), is_hex_digit);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, or it would leak; the check above keeps
    // self-assignment from closing the one being kept.
    reset();
    fd_ = other.release();
  }
  return *this;
}

// Hands the descriptor to the caller, who must close it from then on.
int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  // An error from close() is dropped here; callers that need it use close() instead.
  if (fd_ >= 0) ::close(release());
}

FileStatus UniqueFd::close() {
  if (fd_ < 0) return {EBADF};
  // Linux (and the Windows C runtime) close the descriptor even when close() reports an error:
  // it is never retried.
  return {::close(release()) == 0 ? 0 : errno};
}

// One call may take only part of the bytes: if 4 of 10 are written, the loop goes on with the
// other 6. After a failure the part already written stays in the file. Empty input succeeds
// without a system call.
FileStatus write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error is a full disk in all but name.
    if (put <= 0) return {put < 0 ? errno : ENOSPC};
    bytes.remove_prefix(size_t(put));
  }
  return {};
}

FileStatus sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd = open_folder(folder);
  if (!fd) return {errno};
  FileStatus synced = sync_folder(fd.get());
  FileStatus closed = fd.close();
  // A failed sync is reported ahead of a failed close, since it came first.
  return synced ? closed : synced;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // A file not yet published is removed before the members that describe it are overwritten.
    discard();
    folder_ = std::move(other.folder_);
    fd_ = std::move(other.fd_);
    name_ = std::move(other.name_);
  }
  return *this;
}

TempFile TempFile::create_beside(const std::filesystem::path& target, std::string_view suffix,
                                 mode_t mode, FileStatus* status) {
  UniqueFd folder = open_folder(target.parent_path());
  if (!folder) {
    if (status) *status = {errno};
    return {};
  }
  // The folder closes when this returns, which is fine because create() does not need folder_fd to
  // outlive its result.
  return create(folder.get(), utf8_of(target.filename()), suffix, mode, status);
}

FileStatus replace_file(const std::filesystem::path& target, std::string_view bytes) {
  UniqueFd folder = open_folder(target.parent_path());
  if (!folder) return {errno};
  return replace_file_in(folder.get(), utf8_of(target.filename()), bytes);
}

NameClaim& NameClaim::operator=(NameClaim&& other) noexcept {
  if (this != &other) {
    // Gives up the present claim while path_ and fd_ still belong together; the moved-from object
    // then holds none.
    release();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

}  // namespace ambiora
