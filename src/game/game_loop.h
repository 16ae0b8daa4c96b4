#pragma once
// While an environment is loaded, this loop is the program.
#include <optional>

#include "app/next.h"

namespace ambiora {

class Context;

// Runs frames until the loop is left; returns what comes next.
Next gameloop(Context& ctx);
// The steps done once each time the loop is entered.
void enterloop(Context& ctx);
// One frame of the loop; a Next when the loop is to be left.
std::optional<Next> gameframe(Context& ctx);

}  // namespace ambiora
