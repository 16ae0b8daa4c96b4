#pragma once
// The author's menu in the game (Delete): teleport, fetch an item, load another map.
#include <cstdint>
#include <string_view>

#include "world/next.h"

namespace ambiora {

class Context;

// ToGame to go on playing, or ToLoad for another map of the same package.
Next environment_menu(Context& ctx);

}  // namespace ambiora
