// Files on Windows, with the behaviour the core relies on from POSIX:
// - every handle shares reading, writing and deleting, so an open file can be renamed, replaced
//   or deleted as on POSIX (a reader keeps the file it opened);
// - positional reads and writes pass their offset in an OVERLAPPED; sequential reads and writes
//   keep their own position, so a positional call never moves what the next sequential call sees;
// - a file opened for reading can still be synced (FlushFileBuffers needs a writable handle);
// - a deleted file leaves its folder at once (POSIX-style deletion, Windows 10 on NTFS); where
//   deleting only marks a file that is still open elsewhere, removing a tree moves such a file
//   out of it first, so that the tree can go (its folders would never empty otherwise).
#include "platform/file.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/win32/wide.h"

namespace ambiora {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kChunk = 1u << 30;  // one ReadFile or WriteFile call at most

HANDLE native(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = DWORD(offset & 0xFFFFFFFFu);
  o.OffsetHigh = DWORD(offset >> 32);
  return o;
}

bool is_link(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The classes and flags of Windows 10's POSIX-style delete and rename, which the mingw headers
// declare only for other _WIN32_WINNT values.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1, kDispositionPosix = 0x2,
                kDispositionIgnoreReadOnly = 0x10;
struct DispositionInfoEx {
  DWORD flags;
};

// Renames an open handle's file to name, which must be on the same volume.
bool rename_handle(HANDLE h, const std::wstring& name) {
  const size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::string buffer(bytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
  name.copy(info->FileName, name.size());
  return SetFileInformationByHandle(h, FileRenameInfo, info, DWORD(bytes)) != 0;
}

// A name in folder that no other file has, for a file on its way out.
std::wstring leaving_name(const std::filesystem::path& folder) {
  static std::atomic<unsigned> counter{0};
  return (folder / (L".ambiora-deleted-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++)))
      .native();
}

// Deletes path. Where the system keeps a deleted file that is still open under its name until
// it is closed (older Windows, FAT, wine), the file is first moved to a hidden name in refuge,
// when given, so that its own folder can go at once.
bool delete_file(const std::filesystem::path& path, const std::filesystem::path& refuge) {
  HANDLE h = CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  DispositionInfoEx posix{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly};
  bool ok = SetFileInformationByHandle(h, kDispositionInfoEx, &posix, sizeof posix) != 0;
  if (!ok) {
    if (!refuge.empty()) {
      const std::wstring hidden = leaving_name(refuge);
      if (rename_handle(h, hidden)) SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    ok = SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose) != 0;
  }
  CloseHandle(h);
  return ok;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(wide_from_utf8(text));
}

std::string utf8_of(const std::filesystem::path& path) {
  return utf8_from_wide(path.native());
}

File::~File() {
  close();
}

File::File(File&& other) noexcept
    : handle_(other.handle_),
      writable_(other.writable_),
      path_(std::move(other.path_)),
      position_(other.position_) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    writable_ = other.writable_;
    path_ = std::move(other.path_);
    position_ = other.position_;
    other.handle_ = -1;
  }
  return *this;
}

File File::open_read(const std::filesystem::path& path, Links links) {
  File file;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == Links::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE h =
      CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return file;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  file.path_ = path;
  if (links == Links::Refuse && (is_link(h) || !file.regular_size())) file.close();
  return file;
}

File File::create_new(const std::filesystem::path& path) {
  File file;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return file;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  file.writable_ = true;
  file.path_ = path;
  return file;
}

bool File::is_open() const {
  return handle_ != -1;
}

std::optional<uint64_t> File::regular_size() const {
  if (handle_ == -1 || GetFileType(native(handle_)) != FILE_TYPE_DISK) return std::nullopt;
  FILE_STANDARD_INFO info{};
  if (!GetFileInformationByHandleEx(native(handle_), FileStandardInfo, &info, sizeof info) ||
      info.Directory) {
    return std::nullopt;
  }
  return uint64_t(info.EndOfFile.QuadPart);
}

int64_t File::read_at(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    OVERLAPPED o = at_offset(offset + done);
    DWORD got = 0;
    const DWORD want = DWORD(std::min<size_t>(out.size() - done, kChunk));
    if (!ReadFile(native(handle_), out.data() + done, want, &got, &o)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return done > 0 ? int64_t(done) : -1;
    }
    if (got == 0) break;
    done += got;
  }
  return int64_t(done);
}

bool File::read_exact_at(uint64_t offset, std::span<uint8_t> out) const {
  return read_at(offset, out) == int64_t(out.size());
}

int64_t File::read(std::span<uint8_t> out) {
  const int64_t got = read_at(position_, out.first(std::min<size_t>(out.size(), kChunk)));
  if (got > 0) position_ += uint64_t(got);
  return got;
}

bool File::write_all(std::span<const uint8_t> bytes) {
  if (!write_all_at(position_, bytes)) return false;
  position_ += bytes.size();
  return true;
}

bool File::write_all_at(uint64_t offset, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    OVERLAPPED o = at_offset(offset);
    DWORD put = 0;
    const DWORD want = DWORD(std::min<size_t>(bytes.size(), kChunk));
    if (!WriteFile(native(handle_), bytes.data(), want, &put, &o) || put == 0) return false;
    bytes = bytes.subspan(put);
    offset += put;
  }
  return true;
}

bool File::truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = LONGLONG(size);
  if (!SetFileInformationByHandle(native(handle_), FileEndOfFileInfo, &info, sizeof info))
    return false;
  position_ = size;
  return true;
}

bool File::sync() {
  if (handle_ == -1) return false;
  if (writable_) return FlushFileBuffers(native(handle_)) != 0;
  // FlushFileBuffers needs write access; a second handle to the same file has it.
  HANDLE h = ReOpenFile(native(handle_), GENERIC_WRITE, kShareAll, 0);
  if (h == INVALID_HANDLE_VALUE) {
    h = CreateFileW(path_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FlushFileBuffers(h) != 0;
  CloseHandle(h);
  return ok;
}

bool File::close() {
  if (handle_ == -1) return true;
  HANDLE h = native(handle_);
  handle_ = -1;
  return CloseHandle(h) != 0;
}

std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode) {
  return _wfopen(path.c_str(), wide_from_utf8(mode).c_str());
}

bool remove_file(const std::filesystem::path& path) {
  return delete_file(path, {});
}

bool remove_tree(const std::filesystem::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return delete_file(folder, {}) ||
           ((attributes & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(folder.c_str()));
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
      } else if (!delete_file(it->path(), refuge)) {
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

bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // Where an open file cannot be replaced (a package being played), it is moved aside first: the
  // reader keeps it, and the name is free for the new one.
  if (GetFileAttributesW(to.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  const std::wstring aside = leaving_name(to.parent_path());
  if (!MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    return false;
  }
  SetFileAttributesW(aside.c_str(), FILE_ATTRIBUTE_HIDDEN);
  delete_file(aside, {});
  return true;
}

bool add_name(const std::filesystem::path& from, const std::filesystem::path& to,
              bool& already_there) {
  already_there = false;
  if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return true;
  already_there = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS;
  return false;
}

bool sync_folder(const std::filesystem::path&) {
  // NTFS writes its own folder entries through its journal; Windows has no call that flushes a
  // folder.
  return true;
}

bool is_program_file(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  DWORD kind = 0;
  return GetBinaryTypeW(path.c_str(), &kind) != 0;
}

}  // namespace ambiora
