#pragma once
// The new-environment wizard: name, map mode and size, then a source folder with a template.
#include <string>

#include "world/next.h"

namespace ambiora {

class Context;

Next new_environment(Context& ctx);
// "2d", "3d" or "" (Escape).
std::string choose_map_mode(Context& ctx);

}  // namespace ambiora
