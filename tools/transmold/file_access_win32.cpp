// The porter's file access on Windows: UTF-8 paths through the wide calls, a file replaced in
// one step by MoveFileExW once its new content is on the disk.
#include <windows.h>
// windows.h first: the shell header builds on it.
#include <shellapi.h>

#include <atomic>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "file_access.h"

namespace transmold {
namespace {

// The first call measures and the second converts, both with an explicit length, so the result's
// size counts no terminator. If measuring fails, the result is an empty string.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
  return out;
}

// The reverse of wide, also with an explicit length. It therefore accepts views into larger
// buffers, such as the path buffers in resolved and program_folder.
std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

// Lets other programs read, write, rename or delete a file while a handle here is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool write_all(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    DWORD put = 0;
    // WriteFile takes a 32-bit count, so large content goes out in pieces of at most 1 GiB: 2.5
    // GiB takes at least three calls.
    const DWORD want = DWORD(content.size() < (1u << 30) ? content.size() : (1u << 30));
    if (!WriteFile(file, content.data(), want, &put, nullptr) || put == 0) return false;
    content.remove_prefix(put);
  }
  return true;
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& content, unsigned& mode) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILE_STANDARD_INFO info{};
  // Turns away consoles and pipes as well as folders, for which reading to an end or reserving by
  // size makes no sense.
  bool ok = GetFileType(file) == FILE_TYPE_DISK &&
            GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
            !info.Directory;
  if (ok) {
    mode = 0644;
    content.clear();
    content.reserve(size_t(info.EndOfFile.QuadPart));
    char buffer[1 << 16];
    for (;;) {
      DWORD got = 0;
      // A successful read of 0 bytes marks the end of the file; a failed one clears ok, and both
      // leave the loop.
      if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) ok = false;
      if (!ok || got == 0) break;
      content.append(buffer, got);
    }
  }
  CloseHandle(file);
  return ok;
}

// The mode is unused here. The steps run in a fixed order: write, flush, close, then move, so the
// target's name never points at partly written content.
bool replace_file(const std::string& target, std::string_view content, unsigned) {
  static std::atomic<unsigned> counter{0};
  const std::wstring goal = wide(target);
  // The process id separates running copies and the counter separates calls within one: process
  // 1234 first writes "a.txt.transmold-1234-0" for "a.txt". CREATE_NEW fails if the name is taken,
  // so an existing file isn't overwritten.
  const std::wstring temporary = goal + L".transmold-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(counter++);
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = write_all(file, content) && FlushFileBuffers(file);
  // CloseHandle comes first so that the handle is closed even after a failed write.
  ok = CloseHandle(file) && ok;
  if (ok) {
    ok = MoveFileExW(temporary.c_str(), goal.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  }
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

std::string resolved(const std::string& path) {
  // Access 0 suffices to ask for the name, and FILE_FLAG_BACKUP_SEMANTICS allows folders to be
  // opened too. The open follows a symbolic link, so the handle's final path is that of the file
  // behind it. A path that can't be opened is returned as given.
  HANDLE file = CreateFileW(wide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::vector<wchar_t> name(32768);
  const DWORD length = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()), 0);
  CloseHandle(file);
  // On a short buffer the call returns the size it needs, so a length at or above the buffer's
  // size means there is no usable name.
  if (length == 0 || length >= name.size()) return path;
  return utf8(std::wstring_view(name.data(), length));
}

bool is_writable(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it is tested separately; a missing file counts as
  // not writable.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

std::string program_argument_line(int, char**) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> texts;
  // If the split failed, words is null, the loop doesn't run, and join_arguments gets a count of
  // 0.
  for (int i = 0; words && i < count; ++i) texts.push_back(utf8(words[i]));
  LocalFree(words);
  std::vector<const char*> pointers;
  // Pointers are collected only once texts is complete: growing the vector could move its strings
  // and leave earlier pointers dangling.
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  return join_arguments(int(pointers.size()), pointers.data());
}

std::string program_folder() {
  std::vector<wchar_t> name(32768);
  const DWORD length = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
  // A truncated name is reported as the full buffer size, so it is refused here instead of
  // yielding a wrong folder.
  if (length == 0 || length >= name.size()) return "";
  std::string folder = utf8(std::wstring_view(name.data(), length));
  folder.erase(folder.find_last_of("\\/") + 1);
  return folder;
}

}  // namespace transmold
