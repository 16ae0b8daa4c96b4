/*
 * Translates between C runtime descriptors, Windows handles and POSIX error numbers, and builds
 * path and deletion helpers on top. Callers keep a descriptor; path_in_folder asks the system for
 * the folder's path at each call, so a folder renamed while open is still found. Deletion acts on
 * an open handle rather than a name, which lets a caller confirm with names_open_file that the
 * name still belongs to the file it holds.
 */
#include "platform/win32/handles.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <vector>

#include "platform/win32/wide.h"

namespace ambiora {
namespace {

// Windows 10's POSIX-style deletion (the name goes while the file is still open elsewhere);
// the mingw headers declare its class and flags only for other _WIN32_WINNT values.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1, kDispositionPosix = 0x2,
                kDispositionIgnoreReadOnly = 0x10;
struct DispositionInfoEx {
  DWORD flags;
};

}  // namespace

// Several Windows codes share one errno, so the original cannot be recovered from the result: a
// sharing violation and a denied access both give EACCES. A code not listed becomes EIO, so an
// unknown failure never reads as 0.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_LOCK_VIOLATION:
      return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
  }
  return EIO;
}

int take_last_error() {
  errno = errno_of(GetLastError());
  return errno;
}

int descriptor_of(HANDLE h, bool read_only) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), read_only ? _O_RDONLY : 0);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

HANDLE handle_of(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::wstring path_of_handle(HANDLE h) {
  std::vector<wchar_t> name(MAX_PATH);
  while (true) {
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed. From 260 characters, an answer of 300 grows the buffer to 301 and asks again, in a
    // loop because a rename in between can lengthen the path.
    const DWORD length = GetFinalPathNameByHandleW(h, name.data(), DWORD(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < name.size()) return std::wstring(name.data(), length);
    name.resize(length + 1);
  }
}

std::wstring path_in_folder(int folder_fd, std::string_view name) {
  const HANDLE folder = handle_of(folder_fd);
  if (folder == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return {};
  }
  std::wstring path = path_of_handle(folder);
  if (path.empty()) {
    take_last_error();
    return {};
  }
  // A drive's root already ends in a backslash, other folders do not.
  if (path.back() != L'\\') path += L'\\';
  return path + wide_from_utf8(name);
}

bool names_open_file(const std::wstring& path, HANDLE h) {
  // Backup semantics let a folder be opened as well as a file.
  HANDLE named = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  // A file index is unique only within its volume, so the serial number has to match too. If
  // either query fails, the answer is false and callers treat the name as not theirs.
  const bool same = GetFileInformationByHandle(named, &a) && GetFileInformationByHandle(h, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

bool delete_at_once(HANDLE h) {
  DispositionInfoEx posix{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly};
  return SetFileInformationByHandle(h, kDispositionInfoEx, &posix, sizeof posix) != 0;
}

int mark_for_deletion(HANDLE h) {
  FILE_DISPOSITION_INFO dispose{};
  dispose.DeleteFile = TRUE;
  if (SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose)) return 0;
  return errno_of(GetLastError());
}

int delete_open_file(HANDLE h) {
  return delete_at_once(h) ? 0 : mark_for_deletion(h);
}

int delete_path(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int error = errno_of(GetLastError());
    return error == ENOENT ? 0 : error;
  }
  const int error = delete_open_file(h);
  // After the fallback to mark_for_deletion, the file goes only once its handles are closed, so
  // this close is part of the deletion.
  CloseHandle(h);
  return error;
}

}  // namespace ambiora
