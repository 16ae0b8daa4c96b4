#pragma once
// Applies one line of a definition file: a global key or an object declaration.
#include <cstdint>

#include "world/definition.h"

namespace ambiora {

class Context;

// The start position the loader was given; -1 lets the file decide (startx, starty, startz).
struct StartPosition {
  int64_t x = -1, y = -1, z = -1;
};

// Lines whose key is no key are ignored.
void apply_line(Context& ctx, const DefinitionLine& line, const StartPosition& start);

}  // namespace ambiora
