#pragma once
// Which file names the service offers as packages and takes as uploads: only names that the
// program can fetch back under the same name and keep inside its env folder.
#include <string_view>

namespace ambiora {

// True for a plain file name ending in ".env" whose stem (the name without ".env") is not empty
// and holds no "/", "\", "..", control character, ".env" (the program removes every ".env" and
// would ask for another file), "++" (the catalogue's separator) or invalid UTF-8.
bool is_package_file_name(std::string_view name);

}  // namespace ambiora
