#include "package/text_decode.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ambiora {
namespace {

// Windows-1252 0x80..0x9F; the five code points it leaves undefined map to the C1 controls of
// the same number, as the system's converter does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The bytes before the first zero byte.
std::span<const uint8_t> up_to_zero(std::span<const uint8_t> bytes) {
  const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
  return zero ? bytes.first(size_t(static_cast<const uint8_t*>(zero) - bytes.data())) : bytes;
}

bool valid_utf8(std::span<const uint8_t> s) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  size_t i = 0;
  while (i < s.size()) {
    // Plain ASCII, which nearly all of a definition file is, eight bytes at a time.
    uint64_t word;
    while (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & kHighBits) == 0))
      i += 8;
    if (i == s.size()) break;
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t c = s[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

// Three bytes are enough for the values passed here, the largest being 0x2122, which becomes E2 84
// A2.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 text as UTF-8.
std::string from_cp1252(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (uint8_t b : bytes) {
    if (b >= 0x80 && b < 0xA0) {
      append_utf8(out, kCp1252High[b - 0x80]);
    } else {
      append_utf8(out, b);
    }
  }
  return out;
}

}  // namespace

std::string decode_text(std::span<const uint8_t> bytes) {
  bytes = up_to_zero(bytes);
  if (valid_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
  return from_cp1252(bytes);
}

DecodedText::DecodedText(EntryBytes bytes) : bytes_(std::move(bytes)) {
  const std::span<const uint8_t> text = up_to_zero(bytes_);
  if (valid_utf8(text)) {
    length_ = text.size();
    return;
  }
  converted_ = from_cp1252(text);
  in_bytes_ = false;
  bytes_ = {};
}

void DecodedText::release_before(size_t offset) {
  if (in_bytes_) release_read_part(bytes_, offset);
}

std::string_view DecodedText::view() const {
  if (!in_bytes_) return converted_;
  return {reinterpret_cast<const char*>(bytes_.data()), length_};
}

}  // namespace ambiora
