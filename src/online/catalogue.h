#pragma once
// The service's catalogue: a text of entries "file name++size", each ended by a backslash.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

// A larger body is not a catalogue: it is refused whole.
inline constexpr size_t kMaxCatalogueBytes = size_t(16) << 20;
// No package is larger; an entry with a size beyond this is left out.
inline constexpr uint64_t kMaxPackageBytes = uint64_t(1) << 53;

struct CatalogueEntry {
  std::string name;  // without ".env"
  int64_t size = 0;
};

// The catalogue keeps the text it was read from and where each listed entry starts in it, so
// that its memory stays within a few times the text however small the entries are: an entry is
// made when it is asked for.
class Catalogue {
 public:
  // False when the body was refused (too large); the catalogue is empty then.
  bool usable = true;

  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  CatalogueEntry entry(size_t i) const;
  // The sum of the listed sizes; it stops at INT64_MAX instead of wrapping.
  int64_t total() const { return total_; }
  // The bytes the catalogue holds.
  size_t memory_bytes() const {
    return text_.capacity() + starts_.capacity() * sizeof(uint32_t) + sizeof *this;
  }

 private:
  friend Catalogue parse_catalogue(std::string body);
  std::string text_;
  std::vector<uint32_t> starts_;
  int64_t total_ = 0;
};

// Reads a catalogue body. Text after the last backslash is not an entry. An entry's name is the
// text before its first "++" with every ".env" removed; its size is the decimal number after it
// (0 when missing or not a number). An entry whose name could not name a file in the env folder
// (is_acceptable_package_name) or whose size is beyond kMaxPackageBytes is left out, of the
// entries and of the total, and the others stay.
Catalogue parse_catalogue(std::string body);

}  // namespace ambiora
