// File calls on Windows with the behaviour the core relies on from POSIX: shared handles (an
// open file can be renamed, replaced or deleted), positional reads and writes that leave the
// file position where it was, syncing a file opened for reading, POSIX-style deletion, and a
// tree that can be removed while files in it are still open.
#include "platform/file_io.h"

#include <io.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace ambiora {
namespace {

constexpr DWORD kChunk = 1u << 30;  // one ReadFile or WriteFile call at most

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = DWORD(offset & 0xFFFFFFFFu);
  o.OffsetHigh = DWORD(offset >> 32);
  return o;
}

// ReadFile and WriteFile with an offset move the file position of a synchronous handle; the
// position is put back, so that the next sequential call goes on where the last one ended.
class KeptPosition {
 public:
  explicit KeptPosition(HANDLE h) : h_(h) {
    LARGE_INTEGER zero{};
    kept_ = SetFilePointerEx(h_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeptPosition() {
    if (kept_) SetFilePointerEx(h_, position_, nullptr, FILE_BEGIN);
  }
  KeptPosition(const KeptPosition&) = delete;
  KeptPosition& operator=(const KeptPosition&) = delete;

 private:
  HANDLE h_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

bool is_link(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_folder(HANDLE h) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory;
}

int open_path_for_reading(const std::wstring& path, bool follow_link) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow_link) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    take_last_error();
    return -1;
  }
  int refused = 0;
  if (is_folder(h))
    refused = EISDIR;
  else if (!follow_link && is_link(h))
    refused = ELOOP;
  else if (!follow_link && GetFileType(h) != FILE_TYPE_DISK)
    refused = ENXIO;
  if (refused != 0) {
    CloseHandle(h);
    errno = refused;
    return -1;
  }
  return descriptor_of(h, true);
}

// A name in folder that no other file has, for a file on its way out.
std::wstring leaving_name(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  return (folder / (L".ambiora-deleted-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++)))
      .native();
}

// Deletes path. Where deleting only marks a file that is still open elsewhere (FAT, older
// Windows, wine), the file keeps its name until it is closed and its folder cannot go: it is
// moved to a hidden name in refuge first.
int delete_leaving(const std::filesystem::path& path, const std::filesystem::path& refuge) {
  HANDLE h = CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int error = errno_of(GetLastError());
    return error == ENOENT ? 0 : error;
  }
  int error = 0;
  if (!delete_at_once(h)) {
    const std::wstring hidden = leaving_name(refuge);
    const size_t bytes = sizeof(FILE_RENAME_INFO) + hidden.size() * sizeof(wchar_t);
    std::vector<char> buffer(bytes, 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->FileNameLength = DWORD(hidden.size() * sizeof(wchar_t));
    hidden.copy(rename->FileName, hidden.size());
    SetFileInformationByHandle(h, FileRenameInfo, rename, DWORD(bytes));
    error = mark_for_deletion(h);
  }
  CloseHandle(h);
  return error;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(wide_from_utf8(text));
}

std::string utf8_of(const std::filesystem::path& path) {
  return utf8_from_wide(path.native());
}

int open_for_reading(const std::filesystem::path& path, bool follow_link) {
  return open_path_for_reading(path.native(), follow_link);
}

int open_for_reading_in(int folder_fd, std::string_view name, bool follow_link) {
  const std::wstring path = path_in_folder(folder_fd, name);
  return path.empty() ? -1 : open_path_for_reading(path, follow_link);
}

int open_for_writing(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    take_last_error();
    return -1;
  }
  return descriptor_of(h, false);
}

std::vector<std::string> folder_entry_names(int folder_fd) {
  std::vector<std::string> names;
  const std::wstring pattern = path_in_folder(folder_fd, "*");
  if (pattern.empty()) return names;
  WIN32_FIND_DATAW found{};
  HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8_from_wide(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::optional<uint64_t> regular_file_size(int fd) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return std::nullopt;
  }
  FILE_STANDARD_INFO info{};
  if (GetFileType(h) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) || info.Directory) {
    errno = info.Directory ? EISDIR : ENXIO;
    return std::nullopt;
  }
  return uint64_t(info.EndOfFile.QuadPart);
}

int64_t read_some(int fd, std::span<uint8_t> out) {
  return _read(fd, out.data(), unsigned(std::min<size_t>(out.size(), kChunk)));
}

int64_t read_at(int fd, uint64_t offset, std::span<uint8_t> out) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  KeptPosition kept(h);
  size_t done = 0;
  while (done < out.size()) {
    OVERLAPPED o = at_offset(offset + done);
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>(out.size() - done, kChunk));
    if (!ReadFile(h, out.data() + done, want, &got, &o)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      if (done > 0) break;
      take_last_error();
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return int64_t(done);
}

bool read_exact_at(int fd, uint64_t offset, std::span<uint8_t> out) {
  return read_at(fd, offset, out) == int64_t(out.size());
}

int write_all_at(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  KeptPosition kept(h);
  while (!bytes.empty()) {
    OVERLAPPED o = at_offset(offset);
    DWORD put = 0;
    const DWORD want = DWORD(std::min<size_t>(bytes.size(), kChunk));
    if (!WriteFile(h, bytes.data(), want, &put, &o)) return errno_of(GetLastError());
    if (put == 0) return ENOSPC;
    bytes = bytes.subspan(put);
    offset += put;
  }
  return 0;
}

int truncate_file(int fd, uint64_t size) {
  const HANDLE h = handle_of(fd);
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = LONGLONG(size);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &info, sizeof info))
    return errno_of(GetLastError());
  return _lseeki64(fd, int64_t(size), SEEK_SET) < 0 ? errno : 0;
}

int sync_file(int fd) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  if (FlushFileBuffers(h)) return 0;
  if (GetLastError() != ERROR_ACCESS_DENIED) return errno_of(GetLastError());
  // FlushFileBuffers needs write access, which a file opened for reading lacks: a second
  // handle to the same file has it, and the file's data is the file's, whichever handle wrote.
  HANDLE writable = ReOpenFile(h, GENERIC_WRITE, kShareAll, 0);
  if (writable == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  const int error = FlushFileBuffers(writable) ? 0 : errno_of(GetLastError());
  CloseHandle(writable);
  return error;
}

std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode) {
  return _wfopen(path.c_str(), wide_from_utf8(mode).c_str());
}

std::filesystem::path path_from_environment(const char* name) {
  const wchar_t* value = _wgetenv(wide_from_utf8(name).c_str());
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

int remove_file(const std::filesystem::path& path) {
  return delete_path(path.native());
}

int add_name(const std::filesystem::path& from, const std::filesystem::path& to) {
  return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) ? 0 : errno_of(GetLastError());
}

bool remove_tree(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(folder.c_str()) != 0
                                                   : delete_path(folder.native()) == 0;
  }
  // Files still open leave for the folder above the tree, which outlives it.
  const std::filesystem::path refuge = std::filesystem::absolute(folder).parent_path();
  bool ok = true;
  std::vector<std::filesystem::path> folders{folder};
  for (size_t i = 0; i < folders.size(); ++i) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folders[i], ec), end; !ec && it != end;
         it.increment(ec)) {
      const DWORD kind = GetFileAttributesW(it->path().c_str());
      if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) &&
          !(kind & FILE_ATTRIBUTE_REPARSE_POINT)) {
        folders.push_back(it->path());
      } else if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!RemoveDirectoryW(it->path().c_str())) ok = false;  // a junction, not its target
      } else if (delete_leaving(it->path(), refuge) != 0) {
        ok = false;
      }
    }
    if (ec) ok = false;
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    if (!RemoveDirectoryW(it->c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) ok = false;
  }
  return ok;
}

bool is_program_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  DWORD kind = 0;
  return GetBinaryTypeW(path.c_str(), &kind) != 0;
}

}  // namespace ambiora
