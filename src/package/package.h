#pragma once
// Environment packages: a magic ("2zlp", or the older "1zlp" when reading) and entries back to
// back, each enciphered (AES-128-CBC with ciphertext stealing) and then packed with BriefLZ.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "package/entry_bytes.h"
#include "platform/files.h"

namespace ambiora {

// The entry cipher's fixed key and the fixed first half of its IV. Settings with defaults; every
// writer and reader of packages (and of sounds.dat) must use the same values.
struct PackageKey {
  std::array<uint8_t, 16> key;
  std::array<uint8_t, 8> iv_prefix;
  static PackageKey defaults();
};

// Reads a key from the settings file: 32 and 16 hexadecimal digits. False (out untouched) when
// either is malformed.
bool parse_package_key(std::string_view hex_key, std::string_view hex_iv_prefix, PackageKey& out);

class Package {
 public:
  struct Entry {
    std::string name;
    uint64_t size = 0;    // content size after unpacking
    uint64_t stored = 0;  // bytes stored after the name
    uint64_t offset = 0;  // file offset of the stored bytes
  };

  // nullptr when the file cannot be read or does not start with a package magic. Entries that
  // run past the end of the file end the entry list.
  static std::unique_ptr<Package> open(const std::string& path, const PackageKey& key);
  ~Package();

  const std::vector<Entry>& entries() const { return entries_; }
  // Unpacked, then deciphered content; nullopt when the entry is damaged.
  std::optional<EntryBytes> read(const Entry& entry) const;
  // The first entry whose name equals name exactly (case counts), or nullptr.
  const Entry* find_exact(std::string_view name) const;
  // The last entry whose name equals name without regard to case, or nullptr.
  const Entry* find_nocase(std::string_view name) const;
  const std::string& path() const { return path_; }

 private:
  Package() = default;
  std::string path_;
  PackageKey key_{};
  int fd_ = -1;
  uint64_t file_size_ = 0;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> first_by_name_;  // exact name -> first entry
};

// The text of the named entry (found without regard to case, last match wins), decoded as a
// definition file is; "" when missing, empty or damaged.
std::string read_package_entry(const Package& package, std::string_view name);
// Whether the package has an entry whose name equals name exactly.
bool package_has_entry(std::string_view name, const Package& package);

class PackageWriter {
 public:
  explicit PackageWriter(const PackageKey& key);
  ~PackageWriter();
  // Starts the file and writes the magic. The package is written beside path, under a name of
  // this program's own, and takes its place on close(), so a failed write never spoils an older
  // package (nor one being read), and another program writing the same package spoils neither.
  bool create(const std::string& path);
  // Enciphers, packs (or stores, when packing does not shrink it) and appends one entry.
  bool add(std::string_view name, std::span<const uint8_t> content);
  // The same without a copy: content is enciphered where it lies and is left so.
  bool add_in_place(std::string_view name, std::vector<uint8_t>& content);
  // Makes the file durable and puts it in place; false when anything failed to write, and the
  // package is then left as it was. size() is the file size.
  bool close();
  uint64_t size() const { return size_; }
  // Why creating, writing or closing failed (ENOMEM when memory ran out); ok() while all went
  // well.
  FileStatus status() const { return status_; }

 private:
  bool write_all(std::span<const uint8_t> bytes);
  PackageKey key_;
  std::string target_name_;
  TempFile temp_;
  uint64_t size_ = 0;
  FileStatus status_;
};

// The SHA3-256 digest as 64 lower-case hexadecimal characters.
std::string sha3_256_hex(std::span<const uint8_t> data);

}  // namespace ambiora
