#pragma once
// UTF-8 inside the program, UTF-16 at the Windows calls.
#include <string>
#include <string_view>

namespace ambiora {

// Invalid UTF-8 turns into U+FFFD, an unpaired surrogate the same way back.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace ambiora
