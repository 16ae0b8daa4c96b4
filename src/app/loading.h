#pragma once
// The load screen: a package's map becomes playable while the loading sound ticks and fades.
#include "world/next.h"

namespace ambiora {

class Context;

// Loads and hands over to the game (ToGame); on failure says so and returns ToMainMenu.
Next load_environment(Context& ctx, const ToLoad& request);

}  // namespace ambiora
