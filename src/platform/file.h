#pragma once
// Files as the core uses them, the same on every system: positional reads and writes that leave
// the file position alone, syncing to the disk, creating a file only where no name stands, and
// replacing a file in one step. A file is opened so that it may be renamed, replaced or deleted
// while it is open (readers keep what they opened). Paths are std::filesystem paths; a path held
// as text is UTF-8 (path_from_utf8, utf8_of).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

class File {
 public:
  // How the last part of a path is taken when it is a symbolic link (or a junction).
  enum class Links { Follow, Refuse };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // An existing file, for reading; not open when it cannot be opened. With Links::Refuse a link
  // is not opened at all, and neither is anything that is not a plain file (a folder, a pipe, a
  // device): opening never waits.
  static File open_read(const std::filesystem::path& path, Links links = Links::Follow);
  // A new file, for writing (and reading); not open when anything already has the name, a link
  // included, which is never followed.
  static File create_new(const std::filesystem::path& path);

  bool is_open() const;
  // The size of a regular file; nullopt for anything else or when it cannot be told.
  std::optional<uint64_t> regular_size() const;

  // Up to out.size() bytes at offset, without moving the file position: how many were read
  // (fewer at the end of the file), or -1 on an error.
  int64_t read_at(uint64_t offset, std::span<uint8_t> out) const;
  // Exactly out.size() bytes at offset; false on any shortfall.
  bool read_exact_at(uint64_t offset, std::span<uint8_t> out) const;
  // From the file position on; the position moves past what was read. -1 on an error.
  int64_t read(std::span<uint8_t> out);
  // All of bytes at the file position, which moves past them.
  bool write_all(std::span<const uint8_t> bytes);
  // All of bytes at offset; the file position stays where it was.
  bool write_all_at(uint64_t offset, std::span<const uint8_t> bytes);
  // Cuts (or extends) the file to size and moves the file position there.
  bool truncate(uint64_t size);
  // Puts the content on the disk, for a file opened for reading too.
  bool sync();
  // False when the system reports that written content may be lost.
  bool close();

 private:
  // A POSIX descriptor or a Windows HANDLE, -1 when not open.
  intptr_t handle_ = -1;
  bool writable_ = false;
  std::filesystem::path path_;  // kept for syncing a file opened for reading on Windows
  uint64_t position_ = 0;       // Windows: where the next sequential read or write goes
};

// std::fopen for a path (on Windows through the wide call, so any name can be opened).
std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode);

// Removes a file (a link itself, never what it points to). True when it is gone, also when it
// was not there; a file that is still open elsewhere disappears from its folder at once.
bool remove_file(const std::filesystem::path& path);
// Removes a folder and everything in it (links themselves, never what they point to); true when
// it is gone, also when it was not there. Files still open elsewhere leave with it.
bool remove_tree(const std::filesystem::path& folder);
// Renames from over to in one step: to names either its old file or the new one, never nothing.
bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
// Gives the file at from the second name to, which must not exist yet (nothing is replaced); the
// file keeps its first name too. False with already_there set when to exists.
bool add_name(const std::filesystem::path& from, const std::filesystem::path& to,
              bool& already_there);
// Flushes the folder's own entries (names created, removed or renamed) to the disk.
bool sync_folder(const std::filesystem::path& folder);
// Whether path names a program this system can start.
bool is_program_file(const std::filesystem::path& path);

}  // namespace ambiora
