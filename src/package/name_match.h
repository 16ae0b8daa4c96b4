#pragma once
// Entry names are UTF-8 file names. Some readers compare them without regard to case, as the
// file system the packages were authored on does.
#include <string_view>

namespace ambiora {

// True when a and b are the same name up to letter case (ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic letters; other characters must match exactly). Bytes that are not UTF-8
// are compared as they are.
bool names_equal_nocase(std::string_view a, std::string_view b);

}  // namespace ambiora
