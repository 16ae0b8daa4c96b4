#pragma once
// The author's menu in the game (Delete): teleport, fetch an item, load another map.
#include <cstdint>
#include <string_view>

#include "app/next.h"

namespace ambiora {

class Context;

// ToGame to go on playing, or ToLoad for another map of the same package.
Next environmentmenu(Context& ctx);
// The integer value of a text: blanks and TABs skipped, a sign, then decimal digits ("$" hex,
// "%" binary) up to the first other character; 0 without digits. Saturates instead of wrapping.
int64_t textint(std::string_view text);

}  // namespace ambiora
