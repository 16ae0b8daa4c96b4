#pragma once
// Turns one definition file of one package into a playable map.
#include <cstdint>
#include <string_view>

#include "app/next.h"

namespace ambiora {

class Context;

// Loads and hands over to the game (ToGame); on failure says so and returns ToMainMenu.
Next loadenvironment(Context& ctx, const ToLoad& request);
// 1 when the player is the author of the loaded package (see the source folder rules).
int ownsource(Context& ctx, std::string_view package, int withhash);

}  // namespace ambiora
