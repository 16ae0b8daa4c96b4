#include "package/layout_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace ambiora {
namespace {

constexpr std::array<uint8_t, 4> kMagic = {0x32, 0x7A, 0x6C, 0x70};     // "2zlp"
constexpr std::array<uint8_t, 4> kOldMagic = {0x31, 0x7A, 0x6C, 0x70};  // "1zlp"
constexpr uint64_t kEntryHeader = 18;                                   // sizes and name length
constexpr uint64_t kOldEntryHeader = 24;                                // and 6 unused bytes

bool pread_exact(int fd, uint8_t* out, size_t size, uint64_t offset) {
  while (size > 0) {
    ssize_t got = ::pread(fd, out, size, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= size_t(got);
    offset += uint64_t(got);
  }
  return true;
}

uint64_t load_le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

PackageLayout check_package_layout_fd(int fd, uint64_t* entry_count, uint64_t max_entries) {
  if (entry_count) *entry_count = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return PackageLayout::Unreadable;
  const uint64_t file_size = uint64_t(st.st_size);
  std::array<uint8_t, 4> magic{};
  if (file_size < magic.size()) return PackageLayout::NoMagic;
  if (!pread_exact(fd, magic.data(), magic.size(), 0)) return PackageLayout::Unreadable;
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
    if (count == max_entries) return PackageLayout::TooManyEntries;
    if (file_size - pos < header_size) return PackageLayout::EntryPastEnd;
    if (!pread_exact(fd, header.data(), size_t(header_size), pos)) return PackageLayout::Unreadable;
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PackageLayout::Unreadable;
  PackageLayout result = check_package_layout_fd(fd, entry_count, max_entries);
  ::close(fd);
  return result;
}

}  // namespace ambiora
