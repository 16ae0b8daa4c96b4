#pragma once
// Which file names the service offers as packages and takes as uploads: only names that the
// program can fetch back under the same name and keep inside its env folder.
#include <string_view>

namespace ambiora {

// True for a plain file name of at most 255 bytes ending in ".env", without ".." anywhere and
// without a leading "-", whose stem (the name without ".env") is not empty and holds no "/",
// "\", control character, ".env" (the program removes every ".env" and would ask for another
// file), "++" (the catalogue's separator), invalid UTF-8 or a character that changes the
// direction of the text around it (a right-to-left override makes "vne.exe" look like another
// name).
bool is_package_file_name(std::string_view name);

}  // namespace ambiora
