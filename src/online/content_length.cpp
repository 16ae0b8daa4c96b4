/*
 * Reads the announced body size out of raw header text. The first line with the right name decides
 * the result, even when its value is unusable.
 */
#include "online/content_length.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "online/decimal.h"

namespace ambiora {

int64_t content_length(std::string_view header_block) {
  constexpr std::string_view kName = "Content-Length";
  constexpr std::string_view kSeparator = ": ";
  while (!header_block.empty()) {
    size_t end = header_block.find('\n');
    std::string_view line = header_block.substr(0, end);
    // Taken off before the line is examined, so that continue moves on; an unterminated last line
    // empties the block.
    header_block.remove_prefix(end == std::string_view::npos ? header_block.size() : end + 1);
    size_t split = line.find(kSeparator);
    // Header names have no letter case: HTTP/2 writes them in lower case.
    const std::string_view name = line.substr(0, split);
    if (name.size() != kName.size() ||
        !std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      continue;
    // Without a separator, npos plus 2 would wrap round to 1 and the name itself would be parsed.
    if (split == std::string_view::npos) return 0;
    uint64_t value = leading_decimal(line.substr(split + kSeparator.size())).value_or(0);
    return value > uint64_t(std::numeric_limits<int64_t>::max()) ? 0 : int64_t(value);
  }
  return 0;
}

}  // namespace ambiora
