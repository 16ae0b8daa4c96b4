#include "online/catalogue.h"

#include <limits>

#include "online/decimal.h"
#include "online/package_name.h"

namespace ambiora {
namespace {

// An entry's text split at its first "++": the file name, and the size (0 when unreadable).
struct EntryParts {
  std::string_view file_name;
  uint64_t size = 0;
};

EntryParts split_entry(std::string_view entry) {
  const size_t separator = entry.find("++");
  EntryParts parts{entry.substr(0, separator)};
  if (separator != std::string_view::npos)
    parts.size = leading_decimal(entry.substr(separator + 2)).value_or(0);
  return parts;
}

}  // namespace

CatalogueEntry Catalogue::entry(size_t i) const {
  const std::string_view text = text_;
  const size_t start = starts_.at(i);
  const EntryParts parts = split_entry(text.substr(start, text.find('\\', start) - start));
  return {package_name(parts.file_name), int64_t(parts.size)};
}

Catalogue parse_catalogue(std::string body) {
  Catalogue catalogue;
  if (body.size() > kMaxCatalogueBytes) {
    catalogue.usable = false;
    return catalogue;
  }
  // Calls listed(start, size) for every entry that is listed, in order.
  const std::string_view text = body;
  auto walk = [text](auto&& listed) {
    for (size_t start = 0, end; (end = text.find('\\', start)) != std::string_view::npos;
         start = end + 1) {
      const EntryParts parts = split_entry(text.substr(start, end - start));
      if (parts.size <= kMaxPackageBytes &&
          is_acceptable_package_name(package_name(parts.file_name)))
        listed(start, int64_t(parts.size));
    }
  };
  // Counted first, so that the list of starts is made once at its size.
  size_t count = 0;
  walk([&count](size_t, int64_t) { ++count; });
  catalogue.starts_.reserve(count);
  constexpr int64_t kMaxTotal = std::numeric_limits<int64_t>::max();
  walk([&catalogue](size_t start, int64_t size) {
    catalogue.total_ = catalogue.total_ > kMaxTotal - size ? kMaxTotal : catalogue.total_ + size;
    catalogue.starts_.push_back(uint32_t(start));
  });
  catalogue.text_ = std::move(body);
  // A text grown piece by piece may hold up to twice its size.
  if (catalogue.text_.capacity() > catalogue.text_.size() + catalogue.text_.size() / 4)
    catalogue.text_.shrink_to_fit();
  return catalogue;
}

}  // namespace ambiora
