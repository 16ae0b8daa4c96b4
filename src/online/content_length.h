#pragma once
// The size a server announces in the header block of its answer.
#include <cstdint>
#include <string_view>

namespace ambiora {

// The block is split into lines at "\n" and each line at its first ": " into a name and a value.
// The first line named "Content-Length" in any letter case (HTTP/2 writes header names in lower
// case) gives the decimal number
// its value starts with; characters after the digits, such as the CR, are ignored. 0 when no line
// has that name, or when its value is no number or does not fit 63 bits.
int64_t content_length(std::string_view header_block);

}  // namespace ambiora
