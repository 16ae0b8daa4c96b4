#pragma once
// While an environment is loaded, this loop is the program.
#include <optional>

#include "world/next.h"

namespace ambiora {

class Context;

// Runs frames until the loop is left; returns what comes next.
Next game_loop(Context& ctx);
// The steps done once each time the loop is entered.
void enter_loop(Context& ctx);
// One frame of the loop; a Next when the loop is to be left.
std::optional<Next> game_frame(Context& ctx);

}  // namespace ambiora
