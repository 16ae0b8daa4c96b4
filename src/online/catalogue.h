#pragma once
// The service's catalogue: a text of entries "file name++size", each ended by a backslash.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

// A larger body is not a catalogue: it is refused whole.
inline constexpr size_t kMaxCatalogueBytes = size_t(16) << 20;
// No package is larger; a size beyond this marks the whole catalogue as unusable.
inline constexpr uint64_t kMaxPackageBytes = uint64_t(1) << 53;

struct CatalogueEntry {
  std::string name;  // without ".env"
  int64_t size = 0;
};

struct Catalogue {
  // False when the body was refused (too large, or a size beyond kMaxPackageBytes); the entries
  // are empty then.
  bool usable = true;
  std::vector<CatalogueEntry> entries;
  // The sum of the listed sizes; it stops at INT64_MAX instead of wrapping.
  int64_t total = 0;
};

// Reads a catalogue body. Text after the last backslash is not an entry. An entry's name is the
// text before its first "++" with every ".env" removed; its size is the decimal number after it
// (0 when missing or not a number). Entries whose names could not name a file in the env folder
// (is_acceptable_package_name) are left out, of the entries and of the total.
Catalogue parse_catalogue(std::string_view body);

}  // namespace ambiora
