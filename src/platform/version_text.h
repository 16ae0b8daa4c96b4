#pragma once
// The program's version line, for the desktop backends.
#include <string>

namespace ambiora {

// "Ambiora 1.1 (YYYY-MM-DD)": the version and the build date; the window's title until the first
// screen names itself.
std::string version_text();

}  // namespace ambiora
