#pragma once
// The size of a package as the catalogue speaks it: "2.00 KB", "10.00 B".
#include <cstdint>
#include <string>

namespace ambiora {

// Computed in single precision, as the catalogue always has: the byte count is divided by 1024
// while it is at least 1024, up to gigabytes, and written with two decimals and its unit (" B",
// " KB", " MB", " GB"). 1024 GB and more give the empty text.
std::string size_text(int64_t bytes);

}  // namespace ambiora
