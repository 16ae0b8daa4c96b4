#pragma once
// While an environment is loaded, this loop is the program.
#include "app/next.h"

namespace ambiora {

class Context;

// Runs frames until the loop is left; returns what comes next.
Next gameloop(Context& ctx);

}  // namespace ambiora
