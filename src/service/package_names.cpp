/*
 * Decides whether a name may stand for a package file: it must end in .env, and the part before
 * that must be valid UTF-8 without path separators, control characters or certain sequences.
 */
#include "service/package_names.h"

#include <cstdint>

namespace ambiora {
namespace {

constexpr std::string_view kSuffix = ".env";

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, at most
// U+10FFFF.
bool is_utf8(std::string_view text) {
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
    // Needs the lead byte and all its continuation bytes, so a sequence cut off at the end is
    // refused before it is read.
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Indexed by extra, this catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that
    // two bytes must reach.
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

bool is_package_file_name(std::string_view name) {
  // The bare suffix has no stem and is refused.
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return false;
  const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
  for (char c : stem) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  // Searched in the stem alone, so "a.env" passes but "a.env.env" does not.
  for (std::string_view bad : {"..", ".env", "++"}) {
    if (stem.find(bad) != std::string_view::npos) return false;
  }
  return is_utf8(stem);
}

}  // namespace ambiora
