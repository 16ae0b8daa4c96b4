/*
 * Turns listed file names into package names and decides which of them may name a file.
 * package_name only strips the suffix, so its result still has to pass is_acceptable_package_name,
 * which relies on is_valid_utf8 before looking at single bytes.
 */
#include "online/package_name.h"

#include <algorithm>
#include <cstdint>

namespace ambiora {

std::string package_name(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".env";
  std::string name;
  name.reserve(file_name.size());
  // One pass from left to right: what the removals join together is not looked at again.
  for (size_t at; (at = file_name.find(kSuffix)) != std::string_view::npos;) {
    // For example, ".e.envnv" gives ".e" and then "nv", so the result is ".env".
    name += file_name.substr(0, at);
    file_name.remove_prefix(at + kSuffix.size());
  }
  name += file_name;
  return name;
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
    } else {
      // Stray continuation bytes end here, as do C0 and C1, which could only begin overlong forms.
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

bool is_acceptable_package_name(std::string_view name) {
  if (name.empty() || !is_valid_utf8(name)) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, bytes from 128 up would compare below 32 and refuse accented names.
    auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 32 || byte == 127;
  });
}

}  // namespace ambiora
