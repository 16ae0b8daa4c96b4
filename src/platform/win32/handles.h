#pragma once
// Windows handles behind the C runtime's file descriptors, and Windows errors as POSIX errno
// values (what file_error_text and the callers of files.h understand).
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ambiora {

// Every handle shares reading, writing and deleting, so that a file can be renamed, replaced
// or deleted while it is open, as on POSIX.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The POSIX error number for a Windows error code.
int errno_of(DWORD error);
// Sets errno from GetLastError() and returns it.
int take_last_error();

// A C runtime descriptor that owns h (closed with it); -1 (h closed, errno set) on failure.
int descriptor_of(HANDLE h, bool read_only);
// The handle behind a descriptor; INVALID_HANDLE_VALUE when there is none.
HANDLE handle_of(int fd);

// The full path of the file or folder open as h ("\\?\" form); empty when it cannot be told.
std::wstring path_of_handle(HANDLE h);
// name inside the folder open as folder_fd; empty (errno set) when the folder cannot be told.
std::wstring path_in_folder(int folder_fd, std::string_view name);

// Whether the file named path (a link itself, never what it points to) is the file open as h.
bool names_open_file(const std::wstring& path, HANDLE h);
// Deletes the open file h POSIX-style: its name goes at once, while it is still open elsewhere.
// False where the system cannot (FAT, Windows before 10, wine).
bool delete_at_once(HANDLE h);
// Marks the open file h for deletion when its last handle closes. The error number.
int mark_for_deletion(HANDLE h);
// delete_at_once, else mark_for_deletion. The error number, 0 when done.
int delete_open_file(HANDLE h);
// Deletes path (a link itself): the same, after opening it. 0 also when it was not there.
int delete_path(const std::wstring& path);

}  // namespace ambiora
