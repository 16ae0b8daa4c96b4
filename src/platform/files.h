#pragma once
// File work that holds when several programs share one folder, or when a link, a full disk or
// a kill gets in the way:
//   - a file is written under a name of its own (TARGET.<process id>-<n><suffix>), created so
//     that nothing already there, a link included, is written through, and locked for as long
//     as it is open, so that another program's start-up leaves it alone;
//   - what a killed program left behind is recognised by its lock being free;
//   - one name among several programs is claimed with a lock file, so that two programs never
//     write the same package at once;
//   - folders an author names are entered without following a link.
// Failures come back as the system's error number (a POSIX errno value on Windows too), and as
// a few words fit to be spoken. posix/files.cpp and win32/files.cpp hold what differs.
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#ifndef ESTALE
// Windows' C runtime has no number for a file that another program removed meanwhile.
#define ESTALE 116
#endif

namespace ambiora {

// Why a file operation failed, in a few words: "the disk is full", "permission was denied".
std::string file_error_text(int error_number);

// The outcome of a file operation: the system's error number, 0 when it worked.
struct FileStatus {
  int error = 0;
  bool ok() const { return error == 0; }
  explicit operator bool() const { return ok(); }
  std::string reason() const { return file_error_text(error); }
};

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();
  // Closes it now; the error a deferred write reports at close, if any.
  FileStatus close();

 private:
  int fd_ = -1;
};

// Opens a folder to work inside it. With follow_link false, a folder that is a symbolic link
// is refused (ELOOP): an author's folder must not lead elsewhere. Invalid (and errno set) when
// it cannot be opened.
UniqueFd open_folder(const std::filesystem::path& folder, bool follow_link = true);

// Creates an empty file where no file (and no link) is; one already there is left alone.
FileStatus create_new_file(const std::filesystem::path& path, mode_t mode);

// Writes all of bytes, or says why not.
FileStatus write_all(int fd, std::string_view bytes);

// Makes a folder's own entries (names created, removed or renamed) durable.
FileStatus sync_folder(int folder_fd);
FileStatus sync_folder(const std::filesystem::path& folder);

// A file being written in a folder before it takes the place of target_name there. Its name is
// target_name + "." + process id + "-" + a number + suffix, created with O_CREAT | O_EXCL |
// O_NOFOLLOW and locked while it is open. Unless published, it is removed with its owner.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { discard(); }
  TempFile(TempFile&& other) noexcept = default;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // In the open folder folder_fd (which need not outlive the result). mode is applied exactly,
  // whatever the umask. Invalid, with status saying why, when it cannot be made.
  static TempFile create(int folder_fd, std::string_view target_name, std::string_view suffix,
                         mode_t mode, FileStatus* status);
  // The same beside target, in target's folder.
  static TempFile create_beside(const std::filesystem::path& target, std::string_view suffix,
                                mode_t mode, FileStatus* status);

  explicit operator bool() const { return bool(fd_); }
  // Open for reading and writing.
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }

  // Makes the content durable and renames the file over target_name in its folder, then makes
  // the rename durable. Refused when the name no longer holds this very file (another program
  // removed or replaced it). The file is gone from its temporary name afterwards either way.
  FileStatus publish(std::string_view target_name);
  // Removes the file; does nothing once published or discarded.
  void discard();

 private:
  UniqueFd folder_;
  UniqueFd fd_;
  std::string name_;
};

// Replaces folder/name with bytes so that a crash or a power cut leaves the old or the whole new
// content: through a TempFile (suffix ".new") that is published over it. The new file keeps the
// permission bits of the one it replaces (0644 for a new one).
FileStatus replace_file_in(int folder_fd, std::string_view name, std::string_view bytes);
// The same for a path, in its folder.
FileStatus replace_file(const std::filesystem::path& target, std::string_view bytes);

// Whether a file name is one that TempFile gives: target + ".<digits>-<digits>" + suffix.
bool is_temp_name(std::string_view name, std::string_view suffix);

// Removes the regular files of folder whose names `abandoned` accepts and that no running
// program holds (their lock is free): what a killed program left. A file whose lock is held,
// a link, a folder, anything else is left alone; so is the whole folder when it is a link and
// follow_link is false.
void remove_abandoned(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view name)>& abandoned,
                      bool follow_link = true);

// A claim on one name among the programs sharing a folder: the lock of the file lock_path,
// taken without waiting. Released with its owner, which also removes the lock file.
class NameClaim {
 public:
  NameClaim() = default;
  ~NameClaim() { release(); }
  NameClaim(NameClaim&& other) noexcept = default;
  NameClaim& operator=(NameClaim&& other) noexcept;
  NameClaim(const NameClaim&) = delete;
  NameClaim& operator=(const NameClaim&) = delete;

  // Held, or not held with status saying why: EWOULDBLOCK when another program holds it.
  static NameClaim take(const std::filesystem::path& lock_path, FileStatus* status);
  explicit operator bool() const { return bool(fd_); }
  void release();

 private:
  std::filesystem::path path_;
  UniqueFd fd_;
};

}  // namespace ambiora
