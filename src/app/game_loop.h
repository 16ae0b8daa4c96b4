#pragma once
// While an environment is loaded, this loop is the program.
#include <optional>
#include <string>
#include <vector>

#include "world/next.h"

namespace ambiora {

class Context;

// Runs frames until the loop is left; returns what comes next.
Next game_loop(Context& ctx);
// The steps done once each time the loop is entered.
void enter_loop(Context& ctx);
// One frame of the loop; a Next when the loop is to be left.
std::optional<Next> game_frame(Context& ctx);
// What F1 says in the game: every key, in the order the frame handles them, then the keys that
// every screen shares and the volume keys.
std::vector<std::string> game_key_help();

}  // namespace ambiora
