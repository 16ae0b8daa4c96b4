/*
 * Reads and writes package files. Opening one walks its headers into an entry list and a name
 * index, and contents are fetched from the open descriptor only when an entry is read. Writing
 * runs create, then add for each entry, then close; content is enciphered first and packed second,
 * so reading undoes the packing first. The writer works on a temporary file and keeps its first
 * failure in a status that stops later steps.
 */
#include "package/package.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "package/brieflz.h"
#include "package/cipher.h"
#include "package/name_match.h"
#include "package/text_decode.h"
#include "platform/file_io.h"
#include "platform/files.h"

namespace ambiora {
namespace {

constexpr std::array<uint8_t, 4> kMagic = {0x32, 0x7A, 0x6C, 0x70};     // "2zlp"
constexpr std::array<uint8_t, 4> kOldMagic = {0x31, 0x7A, 0x6C, 0x70};  // "1zlp"
constexpr size_t kEntryHeader = 18;     // content size, stored size, name length
constexpr size_t kOldEntryHeader = 24;  // the same and 6 bytes of nothing
constexpr size_t kMaxNameLength = 0xFFFF;

uint64_t load_le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// The inverse of load_le: the lowest byte goes first, so 0x1234 in two bytes becomes 34 12.
void append_le(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text must have exactly two digits per byte; "4f" gives 4 * 16 + 15 = 79. A bad digit midway
// leaves out partly overwritten, which is why parse_package_key parses into a local key and copies
// it only when both parts succeed.
template <size_t N>
bool parse_hex(std::string_view hex, std::array<uint8_t, N>& out) {
  if (hex.size() != 2 * N) return false;
  for (size_t i = 0; i < N; ++i) {
    int hi = hex_digit(hex[2 * i]);
    int lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi * 16 + lo);
  }
  return true;
}

}  // namespace

PackageKey PackageKey::defaults() {
  return PackageKey{
      {0x41, 0x6D, 0x62, 0x69, 0x6F, 0x72, 0x61, 0x2D, 0x50, 0x61, 0x63, 0x6B, 0x61, 0x67, 0x65,
       0x31},
      {0x45, 0x6E, 0x76, 0x69, 0x72, 0x6F, 0x6E, 0x73},
  };
}

bool parse_package_key(std::string_view hex_key, std::string_view hex_iv_prefix, PackageKey& out) {
  PackageKey parsed{};
  if (!parse_hex(hex_key, parsed.key) || !parse_hex(hex_iv_prefix, parsed.iv_prefix)) return false;
  out = parsed;
  return true;
}

// -----------------------------------------------------------------------------------------------
// Reading

std::unique_ptr<Package> Package::open(const std::string& path, const PackageKey& key) {
  int fd = open_for_reading(path_from_utf8(path));
  if (fd < 0) return nullptr;
  std::unique_ptr<Package> package(new Package());
  package->fd_ = fd;  // closed by the destructor from here on
  package->path_ = path;
  package->key_ = key;

  const std::optional<uint64_t> size = regular_file_size(fd);
  if (!size || *size < 4) return nullptr;
  const uint64_t file_size = *size;
  package->file_size_ = file_size;

  std::array<uint8_t, 4> magic{};
  if (!read_exact_at(fd, 0, magic)) return nullptr;
  size_t header_size;
  if (magic == kMagic) {
    header_size = kEntryHeader;
  } else if (magic == kOldMagic) {
    header_size = kOldEntryHeader;
  } else {
    return nullptr;
  }

  // Walk the entries; one read takes a header and, usually, its name. Every size is checked
  // against what is left of the file before it is used, so nothing here can overflow.
  std::vector<uint8_t> buffer(kOldEntryHeader + 512);
  uint64_t pos = 4;
  // pos never passes file_size, so the subtraction cannot wrap. A tail shorter than a header ends
  // the walk quietly, and the break statements below likewise keep the entries found so far
  // instead of failing the open.
  while (file_size - pos >= header_size) {
    const size_t chunk = size_t(std::min<uint64_t>(buffer.size(), file_size - pos));
    if (!read_exact_at(fd, pos, std::span(buffer).first(chunk))) break;
    Entry entry;
    entry.size = load_le(buffer.data(), 8);
    entry.stored = load_le(buffer.data() + 8, 8);
    const size_t name_length = size_t(load_le(buffer.data() + 16, 2));
    const uint64_t name_at = pos + header_size;
    if (file_size - name_at < name_length) break;
    // With the 18-byte header and a full chunk of 536 bytes, names of up to 518 bytes are taken
    // from the buffer; longer ones, or names cut off by a short chunk, need a second read.
    if (header_size + name_length <= chunk) {
      entry.name.assign(reinterpret_cast<const char*>(buffer.data() + header_size), name_length);
    } else {
      entry.name.resize(name_length);
      if (!read_exact_at(fd, name_at,
                         {reinterpret_cast<uint8_t*>(entry.name.data()), size_t(name_length)})) {
        break;
      }
    }
    entry.offset = name_at + name_length;
    if (entry.stored > file_size - entry.offset) break;
    // The index takes entries_.size() before the push, which is the position this entry will get.
    // try_emplace ignores a name already there, so the first of several duplicates stays the one
    // found by exact name.
    pos = entry.offset + entry.stored;
    package->first_by_name_.try_emplace(entry.name, package->entries_.size());
    package->entries_.push_back(std::move(entry));
  }
  return package;
}

Package::~Package() {
  UniqueFd closed(fd_);
}

std::optional<EntryBytes> Package::read(const Entry& entry) const {
  // Entry is a plain public struct, so its range is checked again here. The offset is compared
  // first, because otherwise file_size_ - entry.offset could wrap.
  if (entry.offset < 4 || entry.offset > file_size_ || entry.stored > file_size_ - entry.offset) {
    return std::nullopt;
  }
  // Too short to have been enciphered: such an entry has no content.
  if (entry.size < kCipherMinSize) return EntryBytes{};

  EntryBytes data;
  try {
    data.resize(size_t(entry.stored));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // Equal sizes are the only mark of an unpacked entry; the format has no flag for it. The writer
  // therefore never keeps a packed stream as long as its content.
  if (entry.stored == entry.size) {
    // Stored as it is: each piece is deciphered as soon as it is read, while it is in the cache.
    const bool read = decipher_entry_as_read(data, key_, [&](size_t from, std::span<uint8_t> into) {
      return read_exact_at(fd_, entry.offset + from, into);
    });
    if (!read) return std::nullopt;
    return data;
  }
  if (!read_exact_at(fd_, entry.offset, data)) return std::nullopt;
  auto unpacked = brieflz::unpack_stream_as<EntryBytes>(data, entry.size);
  if (!unpacked) return std::nullopt;
  if (!decipher_entry(*unpacked, key_)) return std::nullopt;
  return unpacked;
}

// The pointer leads into entries_, so it must not outlive the package.
const Package::Entry* Package::find_exact(std::string_view name) const {
  auto it = first_by_name_.find(std::string(name));
  return it == first_by_name_.end() ? nullptr : &entries_[it->second];
}

const Package::Entry* Package::find_nocase(std::string_view name) const {
  // Searches from the back so that a later entry overrides an earlier one, the opposite of
  // find_exact. With "A.txt" followed by "a.txt", looking up "A.txt" gives the second here and the
  // first there. Each lookup is a linear scan.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (names_equal_nocase(it->name, name)) return &*it;
  }
  return nullptr;
}

std::string read_package_entry(const Package& package, std::string_view name) {
  const Package::Entry* entry = package.find_nocase(name);
  if (!entry || entry->size == 0) return "";
  auto content = package.read(*entry);
  if (!content) return "";
  return decode_text(*content);
}

bool package_has_entry(std::string_view name, const Package& package) {
  return package.find_exact(name) != nullptr;
}

// -----------------------------------------------------------------------------------------------
// Writing

PackageWriter::PackageWriter(const PackageKey& key) : key_(key) {}

PackageWriter::~PackageWriter() = default;

bool PackageWriter::create(const std::string& path) {
  // A writer can be used again: any unfinished temporary file is dropped, and size and status
  // start afresh before the magic is written.
  temp_.discard();
  target_name_ = utf8_of(path_from_utf8(path).filename());
  size_ = 0;
  status_ = {};
  temp_ = TempFile::create_beside(path_from_utf8(path), ".part", 0644, &status_);
  if (!temp_) return false;
  return write_all(kMagic);
}

bool PackageWriter::write_all(std::span<const uint8_t> bytes) {
  // After one failure nothing more is written. size_ grows only by complete writes, so
  // add_in_place can use it as the offset where the next bytes go.
  if (!status_) return false;
  status_ = ambiora::write_all(
      temp_.fd(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!status_) return false;
  size_ += bytes.size();
  return true;
}

bool PackageWriter::add(std::string_view name, std::span<const uint8_t> content) {
  if (!temp_ || !status_) return false;
  std::vector<uint8_t> data;
  try {
    // Enciphering overwrites its input, so the caller's read-only bytes are copied first.
    data.assign(content.begin(), content.end());
  } catch (const std::bad_alloc&) {
    status_ = {ENOMEM};
    return false;
  }
  return add_in_place(name, data);
}

bool PackageWriter::add_in_place(std::string_view name, std::vector<uint8_t>& content) {
  if (!temp_ || !status_) return false;
  // The length field has two bytes. A longer name is refused before anything is written and
  // without touching status_, so the writer can go on with other entries.
  if (name.size() > kMaxNameLength) return false;
  if (!encipher_entry(content, key_)) {
    status_ = {ENOMEM};
    return false;
  }
  // The header goes first with the stored size still open; the packed stream follows straight to
  // the file. Only a stream shorter than the content is kept (equal sizes mean "stored as it
  // is"): once it reaches the content's size, the content is written in its place.
  std::vector<uint8_t> header;
  header.reserve(kEntryHeader + name.size());
  append_le(header, content.size(), 8);
  append_le(header, 0, 8);
  append_le(header, name.size(), 2);
  header.insert(header.end(), name.begin(), name.end());
  const uint64_t header_at = size_;
  if (!write_all(header)) return false;
  const uint64_t body_at = size_;
  bool packed = false;
  try {
    packed = brieflz::pack_stream_to(content, 0, [&](std::span<const uint8_t> piece) {
      // For 1000 bytes of content, pieces of 600 and 300 are written, but a further 100 would
      // reach 1000 and is refused, which ends the packing.
      return size_ - body_at + piece.size() < content.size() && write_all(piece);
    });
  } catch (const std::bad_alloc&) {
    status_ = {ENOMEM};
    return false;
  }
  // A refused piece can mean either no gain or a failed write. Only the first may fall back to
  // storing the content, so the status is tested before packed.
  if (!status_) return false;
  if (!packed) {
    const int fd = temp_.fd();
    // Removes the packed bytes already written; size_ must go back as well, or the stored size
    // worked out below would include them.
    if (int error = truncate_file(fd, body_at); error != 0) {
      status_ = {error};
      return false;
    }
    size_ = body_at;
    if (!write_all(content)) return false;
  }
  std::vector<uint8_t> stored;
  append_le(stored, size_ - body_at, 8);
  // Fills in the size left as 0, 8 bytes into the header, after the content size. These bytes were
  // counted when the header was written, so size_ stays as it is.
  if (int error = write_all_at(temp_.fd(), header_at + 8, stored); error != 0) {
    status_ = {error};
    return false;
  }
  return true;
}

bool PackageWriter::close() {
  if (!temp_) {
    // Closing without an open file is an error in itself, but an earlier cause of failure is kept.
    if (status_) status_ = {EBADF};
    return false;
  }
  // Publishing is skipped after any earlier failure, so an incomplete package never takes the
  // target name.
  if (status_) status_ = temp_.publish(target_name_);
  temp_.discard();
  return status_.ok();
}

}  // namespace ambiora
