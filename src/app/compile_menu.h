#pragma once
// The menu of the source folders in content/.
#include "world/next.h"

namespace ambiora {

class Context;

// Lists the folders of content/ and compiles the chosen one; then the main menu.
Next compile_menu(Context& ctx);

}  // namespace ambiora
