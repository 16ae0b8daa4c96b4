#pragma once
// The Options menu of the main menu: the two volumes, the spatial mode and braille, each changed
// with Left and Right and heard (or said) at once.
#include "world/next.h"

namespace ambiora {

class Context;

Next options_menu(Context& ctx);

}  // namespace ambiora
