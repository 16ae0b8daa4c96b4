/*
 * Turns the service's text into entries and a total in one pass, cutting each entry off the front
 * of the body.
 */
#include "online/catalogue.h"

#include <limits>

#include "online/decimal.h"
#include "online/package_name.h"

namespace ambiora {

Catalogue parse_catalogue(std::string_view body) {
  Catalogue catalogue;
  Catalogue refused;
  refused.usable = false;
  if (body.size() > kMaxCatalogueBytes) return refused;
  constexpr int64_t kMaxTotal = std::numeric_limits<int64_t>::max();
  for (size_t end; (end = body.find('\\')) != std::string_view::npos;) {
    std::string_view entry = body.substr(0, end);
    body.remove_prefix(end + 1);
    size_t separator = entry.find("++");
    uint64_t size = 0;
    // Without a "++" the whole entry is the name and the size stays 0.
    if (separator != std::string_view::npos)
      size = leading_decimal(entry.substr(separator + 2)).value_or(0);
    // Tested before the name, so an oversized entry refuses the catalogue even if its name would
    // be skipped.
    if (size > kMaxPackageBytes) return refused;
    std::string name = package_name(entry.substr(0, separator));
    if (!is_acceptable_package_name(name)) continue;
    // Compares before adding, because the signed sum must not overflow.
    catalogue.total =
        catalogue.total > kMaxTotal - int64_t(size) ? kMaxTotal : catalogue.total + int64_t(size);
    catalogue.entries.push_back({std::move(name), int64_t(size)});
  }
  return catalogue;
}

}  // namespace ambiora
