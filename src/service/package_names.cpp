#include "service/package_names.h"

#include <cstdint>

namespace ambiora {
namespace {

constexpr std::string_view kSuffix = ".env";
constexpr size_t kMaxNameBytes = 255;  // what a Linux file system takes as one name

// Characters that reorder or hide the text around them, so that a name reads as another: the
// bidirectional embeddings, overrides and isolates, and the direction marks.
bool is_direction_control(uint32_t code) {
  return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
         code == 0x200E || code == 0x200F || code == 0x061C;
}

// Well-formed UTF-8 (no stray continuation bytes, no overlong forms, no surrogates, at most
// U+10FFFF) without direction controls.
bool is_plain_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        is_direction_control(code)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

bool is_package_file_name(std::string_view name) {
  if (name.size() <= kSuffix.size() || name.size() > kMaxNameBytes || !name.ends_with(kSuffix)) {
    return false;
  }
  // "..env" and "a..env" would be fetched back by a name that holds ".."; a leading "-" reads
  // as an option to the operator's commands.
  if (name.find("..") != std::string_view::npos || name.front() == '-') return false;
  const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  for (char c : stem) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  for (std::string_view bad : {"..", ".env", "++"}) {
    if (stem.find(bad) != std::string_view::npos) return false;
  }
  return is_plain_utf8(stem);
}

}  // namespace ambiora
