// files.h on Windows. The locks that tell a running program's files from what a killed one
// left are LockFileEx locks on one byte far past any content (a Windows lock keeps other
// handles from the bytes it covers). A folder descriptor is a descriptor over the folder's own
// handle; names inside it are reached through its full path.
#define _CRT_RAND_S
#include "platform/files.h"

#include <io.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace ambiora {
namespace {

// How often a name is drawn anew before creating a file gives up.
constexpr int kNameAttempts = 100;

// Locks the byte the locks of this program agree on; EWOULDBLOCK when another holds it.
int lock(HANDLE h, bool wait) {
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFEu;
  where.OffsetHigh = 0x7FFFFFFFu;
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(h, flags, 0, 1, 0, &where)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK : errno_of(error);
}

// Eight hexadecimal digits nobody can foresee: names of one process differ by them.
std::string random_hex() {
  unsigned value = 0;
  if (rand_s(&value) != 0) value = unsigned(GetTickCount64()) ^ unsigned(uintptr_t(&value));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[size_t(i)] = kHex[value & 15];
  return text;
}

// Opens name in the folder for reading and writing (and deleting), never through a link.
HANDLE open_named(const std::wstring& path, DWORD disposition) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Renames from over to. Where a file that is open cannot be replaced (a package being played),
// it is moved aside first: its reader keeps it, and the name is free for the new one.
int rename_over(const std::wstring& from, const std::wstring& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const DWORD error = GetLastError();
  if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
      GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return errno_of(error);
  }
  const std::wstring aside = to + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             wide_from_utf8(random_hex()) + L".old";
  if (!MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return errno_of(error);
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const int failed = errno_of(GetLastError());
    MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    return failed;
  }
  SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_HIDDEN);
  delete_path(aside);
  return 0;
}

}  // namespace

UniqueFd open_folder(const std::filesystem::path& folder, bool follow_link) {
  const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    take_last_error();
    return UniqueFd();
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  int refused = 0;
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag))
    refused = EIO;
  else if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    refused = ENOTDIR;
  else if (!follow_link && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    refused = ELOOP;
  if (refused != 0) {
    CloseHandle(h);
    errno = refused;
    return UniqueFd();
  }
  return UniqueFd(descriptor_of(h, true));
}

FileStatus create_new_file(const std::filesystem::path& path, mode_t) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {errno_of(GetLastError())};
  return {CloseHandle(h) ? 0 : errno_of(GetLastError())};
}

FileStatus sync_folder(int) {
  // A folder's entries are kept by the file system's own journal; Windows has no call that
  // flushes a folder.
  return {};
}

TempFile TempFile::create(int folder_fd, std::string_view target_name, std::string_view suffix,
                          mode_t, FileStatus* status) {
  FileStatus ignored;
  FileStatus& result = status ? *status : ignored;
  TempFile temp;
  temp.folder_ = UniqueFd(_dup(folder_fd));
  if (!temp.folder_) {
    result = {errno};
    return {};
  }
  const std::string prefix =
      std::string(target_name) + "." + std::to_string(GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = prefix + random_hex() + std::string(suffix);
    const std::wstring path = path_in_folder(temp.folder_.get(), name);
    if (path.empty()) {
      result = {errno};
      return {};
    }
    HANDLE h = open_named(path, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE) {
      const int error = errno_of(GetLastError());
      if (error == EEXIST) continue;
      result = {error};
      return {};
    }
    if (int error = lock(h, true); error != 0) {
      delete_open_file(h);
      CloseHandle(h);
      result = {error};
      return {};
    }
    // Another program's clean-up may have taken the lock first and removed the file before it
    // was ours: then another name is drawn.
    if (!names_open_file(path, h)) {
      CloseHandle(h);
      continue;
    }
    temp.fd_ = UniqueFd(descriptor_of(h, false));
    if (!temp.fd_) {
      result = {errno};
      return {};
    }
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
  const std::wstring from = path_in_folder(folder_.get(), name_);
  const std::wstring to = path_in_folder(folder_.get(), target_name);
  if (from.empty() || to.empty())
    status = {errno};
  else if (int error = sync_file(fd_.get()); error != 0)
    status = {error};
  else if (!names_open_file(from, handle_of(fd_.get())))
    status = {ESTALE};
  else
    status = {rename_over(from, to)};
  if (!status) {
    discard();
    return status;
  }
  fd_.reset();
  return status;
}

void TempFile::discard() {
  if (!fd_) return;
  const std::wstring path = path_in_folder(folder_.get(), name_);
  const HANDLE h = handle_of(fd_.get());
  if (!path.empty() && names_open_file(path, h)) delete_open_file(h);
  fd_.reset();
}

FileStatus replace_file_in(int folder_fd, std::string_view name, std::string_view bytes) {
  FileStatus status;
  TempFile temp = TempFile::create(folder_fd, name, ".new", 0644, &status);
  if (!temp) return status;
  if (status = write_all(temp.fd(), bytes); !status) return status;
  return temp.publish(name);
}

void remove_abandoned(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view name)>& abandoned,
                      bool follow_link) {
  UniqueFd folder_fd = open_folder(folder, follow_link);
  if (!folder_fd) return;
  for (const std::string& name : folder_entry_names(folder_fd.get())) {
    if (!abandoned(name)) continue;
    const std::wstring path = path_in_folder(folder_fd.get(), name);
    HANDLE h = path.empty() ? INVALID_HANDLE_VALUE : open_named(path, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) continue;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    const bool regular =
        GetFileType(h) == FILE_TYPE_DISK &&
        GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        !(tag.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    // A free lock: the program that wrote it has ended. Its name still has to be this very
    // file, or it would be another's.
    if (regular && lock(h, false) == 0 && names_open_file(path, h)) delete_open_file(h);
    CloseHandle(h);
  }
}

NameClaim NameClaim::take(const std::filesystem::path& lock_path, FileStatus* status) {
  FileStatus ignored;
  FileStatus& result = status ? *status : ignored;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    HANDLE h = open_named(lock_path.native(), OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) {
      result = {errno_of(GetLastError())};
      return {};
    }
    if (int error = lock(h, false); error != 0) {
      CloseHandle(h);
      result = {error};
      return {};
    }
    // The holder before us removes the file as it lets go: a lock on a removed file is none.
    if (!names_open_file(lock_path.native(), h)) {
      CloseHandle(h);
      continue;
    }
    NameClaim claim;
    claim.path_ = lock_path;
    claim.fd_ = UniqueFd(descriptor_of(h, false));
    if (!claim.fd_) {
      result = {errno};
      return {};
    }
    result = {};
    return claim;
  }
  result = {EWOULDBLOCK};
  return {};
}

void NameClaim::release() {
  if (!fd_) return;
  const HANDLE h = handle_of(fd_.get());
  if (names_open_file(path_.native(), h)) delete_open_file(h);
  fd_.reset();
}

}  // namespace ambiora
