#pragma once
// Definition files and text entries are stored in the author's code page. We keep text as UTF-8
// inside: bytes up to the first zero byte; valid UTF-8 is taken as it is, anything else is read
// as Windows-1252 (files written on Western Windows systems).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "package/entry_bytes.h"

namespace ambiora {

std::string decode_text(std::span<const uint8_t> bytes);

// The same for bytes that are given up to it: text that is valid UTF-8 (nearly all) is read
// where it lies, without a copy.
class DecodedText {
 public:
  DecodedText() = default;
  explicit DecodedText(EntryBytes bytes);
  std::string_view view() const;
  // Lets the memory of the text before offset go (see release_read_part); the caller has done
  // with it.
  void release_before(size_t offset);

 private:
  EntryBytes bytes_;       // the text itself when it was UTF-8
  size_t length_ = 0;      // of the text in bytes_ (up to the first zero byte)
  std::string converted_;  // the text otherwise
  bool in_bytes_ = true;
};

}  // namespace ambiora
