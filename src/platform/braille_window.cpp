#include "platform/braille_window.h"

namespace ambiora {
namespace {

// The length in bytes of the UTF-8 character that starts with lead; 1 for a byte that cannot
// start one, so that damage never stops the walk.
size_t char_bytes(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t n = lead < 0x80           ? 1
             : (lead >> 5) == 0x6  ? 2
             : (lead >> 4) == 0xE  ? 3
             : (lead >> 3) == 0x1E ? 4
                                   : 1;
  if (at + n > text.size()) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

size_t braille_length(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += char_bytes(text, at)) ++count;
  return count;
}

std::string braille_window(std::string_view text, size_t offset, size_t cells) {
  std::string out;
  size_t at = 0, index = 0, taken = 0;
  while (at < text.size() && taken < cells) {
    const size_t n = char_bytes(text, at);
    if (index >= offset) {
      // A damaged byte is shown as a question mark rather than sent on as it is.
      if (n == 1 && static_cast<unsigned char>(text[at]) >= 0x80)
        out += '?';
      else
        out.append(text.substr(at, n));
      ++taken;
    }
    at += n;
    ++index;
  }
  out.append(cells - taken, ' ');
  return out;
}

size_t next_braille_window(std::string_view text, size_t offset, size_t cells) {
  return offset + cells < braille_length(text) ? offset + cells : offset;
}

size_t previous_braille_window(size_t offset, size_t cells) {
  return offset > cells ? offset - cells : 0;
}

}  // namespace ambiora
