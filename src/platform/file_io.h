#pragma once
// The system's file calls as the core uses them, the same on every system. Files are open file
// descriptors (on Windows, C runtime descriptors over handles opened by CreateFileW), opened so
// that they may be renamed, replaced or deleted while open: a reader keeps what it opened.
// Positional reads and writes leave the file position alone, as pread and pwrite do. Paths are
// std::filesystem paths; a path held as text is UTF-8 (path_from_utf8, utf8_of). Failures set
// errno to the POSIX error number, also on Windows.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

// What separates the folders of a path written as text (and a drive, on Windows).
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\:";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// A path from UTF-8 text, and back (on Windows a narrow path would mean the ANSI code page).
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

// An existing file, opened for reading; -1 when it cannot be. With follow_link false a link is
// refused (ELOOP), and so is anything that is not a regular file (ENXIO, EISDIR): opening
// never waits for a pipe's writer.
int open_for_reading(const std::filesystem::path& path, bool follow_link = true);
// The same for name inside the open folder folder_fd (open_folder in files.h).
int open_for_reading_in(int folder_fd, std::string_view name, bool follow_link);
// The names of the entries directly in the open folder folder_fd, "." and ".." left out.
std::vector<std::string> folder_entry_names(int folder_fd);

// A file opened for writing (and reading), emptied, or created when it is missing; -1 when it
// cannot be.
int open_for_writing(const std::filesystem::path& path);

// The size of a regular file; nullopt (errno set) for anything else or when it cannot be told.
std::optional<uint64_t> regular_file_size(int fd);
// Up to out.size() bytes from the file position on, which moves past them; -1 on an error.
int64_t read_some(int fd, std::span<uint8_t> out);
// Up to out.size() bytes at offset, without moving the file position: how many were read
// (fewer at the end of the file), or -1 on an error.
int64_t read_at(int fd, uint64_t offset, std::span<uint8_t> out);
// Exactly out.size() bytes at offset; false on any shortfall.
bool read_exact_at(int fd, uint64_t offset, std::span<uint8_t> out);
// All of bytes at offset; the file position stays where it was. The error number, 0 when done.
int write_all_at(int fd, uint64_t offset, std::span<const uint8_t> bytes);
// Cuts (or extends) the file to size and moves the file position there. The error number.
int truncate_file(int fd, uint64_t size);
// Puts the file's content on the disk, for a file opened for reading too. The error number.
int sync_file(int fd);

// std::fopen for a path (on Windows through the wide call, so that any name can be opened).
std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode);
// The path an environment variable names (on Windows read wide, so that any name comes through
// whole); empty when the variable is unset or empty.
std::filesystem::path path_from_environment(const char* name);
// Removes a file (a link itself, never what it points to); the error number, 0 also when it
// was not there. Where the system can, the name disappears at once even while the file is open.
int remove_file(const std::filesystem::path& path);
// Gives the file at from the second name to, which must not exist yet (EEXIST): nothing is
// replaced, and the file keeps its first name too. The error number.
int add_name(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a folder and everything in it (links themselves, never what they point to); true
// when it is gone, also when it was not there. Files still open elsewhere leave with it.
bool remove_tree(const std::filesystem::path& folder);
// Whether path names a program this system can start.
bool is_program_file(const std::filesystem::path& path);

}  // namespace ambiora
