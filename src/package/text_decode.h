#pragma once
// Definition files and text entries are stored in the author's code page. We keep text as UTF-8
// inside: bytes up to the first zero byte; valid UTF-8 is taken as it is, anything else is read
// as Windows-1252 (files written on Western Windows systems).
#include <cstdint>
#include <span>
#include <string>

namespace ambiora {

std::string decode_text(std::span<const uint8_t> bytes);

}  // namespace ambiora
