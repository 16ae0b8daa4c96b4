#pragma once
// The menu of the packages in env/.
#include <string>
#include <string_view>

#include "world/next.h"

namespace ambiora {

class Context;

// "2D environment", "3D environment" or "Uh oh..." for the text of a package's
// environment.txt.
std::string_view environment_label(std::string_view definition);
// Lists env/*.env; a choice hands over to the loader, anything else back to the main menu.
Next load_menu(Context& ctx);

}  // namespace ambiora
