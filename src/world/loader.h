#pragma once
// Turns one definition file of one package into a playable map.
#include <cstdint>
#include <string_view>

#include "app/next.h"

namespace ambiora {

class Context;

// Loads and hands over to the game (ToGame); on failure says so and returns ToMainMenu.
Next load_environment(Context& ctx, const ToLoad& request);
// 1 when the player is the author of the loaded package (see the source folder rules).
int own_source(Context& ctx, std::string_view package, int with_hash);

}  // namespace ambiora
