/*
 * Walks a package file's entry headers without reading names or contents, and reports the first
 * way in which the layout fails. The path version opens the file and hands the descriptor to the
 * other one, which picks a header size from the magic and steps from entry to entry. Good is
 * returned when an entry ends exactly where the file does.
 */
#include "package/layout_check.h"

#include <array>

#include "platform/file_io.h"
#include "platform/files.h"

namespace ambiora {
namespace {

constexpr std::array<uint8_t, 4> kMagic = {0x32, 0x7A, 0x6C, 0x70};     // "2zlp"
constexpr std::array<uint8_t, 4> kOldMagic = {0x31, 0x7A, 0x6C, 0x70};  // "1zlp"
constexpr uint64_t kEntryHeader = 18;                                   // sizes and name length
constexpr uint64_t kOldEntryHeader = 24;                                // and 6 unused bytes

// Little-endian: starts at the highest byte, so 34 12 gives 0x1234.
uint64_t load_le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

PackageLayout check_package_layout_fd(int fd, uint64_t* entry_count, uint64_t max_entries) {
  // Stays 0 for every result but Good, since the count is stored only after the whole walk.
  if (entry_count) *entry_count = 0;
  const std::optional<uint64_t> size = regular_file_size(fd);
  if (!size) return PackageLayout::Unreadable;
  const uint64_t file_size = *size;
  std::array<uint8_t, 4> magic{};
  if (file_size < magic.size()) return PackageLayout::NoMagic;
  if (!read_exact_at(fd, 0, magic)) return PackageLayout::Unreadable;
  uint64_t header_size;
  if (magic == kMagic) {
    header_size = kEntryHeader;
  } else if (magic == kOldMagic) {
    header_size = kOldEntryHeader;
  } else {
    return PackageLayout::NoMagic;
  }
  if (file_size == magic.size()) return PackageLayout::NoEntries;

  // Every size read below is compared with what is left of the file before it moves the
  // position, so the walk cannot overflow and always ends.
  std::array<uint8_t, kOldEntryHeader> header{};
  uint64_t pos = magic.size();
  uint64_t count = 0;
  while (pos < file_size) {
    // Tested only while bytes remain, so exactly max_entries entries still pass.
    if (count == max_entries) return PackageLayout::TooManyEntries;
    if (file_size - pos < header_size) return PackageLayout::EntryPastEnd;
    if (!read_exact_at(fd, pos, std::span(header).first(size_t(header_size))))
      return PackageLayout::Unreadable;
    // The content size in bytes 0 to 7 is skipped, as the walk depends only on stored bytes: a
    // 5-byte name and 100 stored bytes after an 18-byte header advance pos by 123.
    const uint64_t stored = load_le(header.data() + 8, 8);
    const uint64_t name_length = load_le(header.data() + 16, 2);
    pos += header_size;
    if (file_size - pos < name_length) return PackageLayout::EntryPastEnd;
    pos += name_length;
    if (file_size - pos < stored) return PackageLayout::EntryPastEnd;
    pos += stored;
    ++count;
  }
  if (entry_count) *entry_count = count;
  return PackageLayout::Good;
}

PackageLayout check_package_layout(const std::string& path, uint64_t* entry_count,
                                   uint64_t max_entries) {
  if (entry_count) *entry_count = 0;
  const UniqueFd fd(open_for_reading(path_from_utf8(path)));
  if (!fd) return PackageLayout::Unreadable;
  return check_package_layout_fd(fd.get(), entry_count, max_entries);
}

}  // namespace ambiora
