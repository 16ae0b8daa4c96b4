#pragma once
// The program's version line, for the desktop backends.
#include <string>

namespace ambiora {

// "Ambiora 1.1 (YYYY-MM-DD)": the version and the build date. The window's title until the first
// screen names itself, and its accessible description for good.
std::string version_text();

}  // namespace ambiora
