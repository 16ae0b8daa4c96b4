#pragma once
// Definition lines, whole: the world's part of a line and the object it declares.
#include "world/apply_line.h"
#include "world/definition.h"
#include "world/records.h"

namespace ambiora {

class Session;

// Adds a declared object with its kind's add function.
void add_object(Session& ctx, ObjectLine object);
// Applies one line of a definition file: a global key, a tile or zone box, or an object.
void apply_line(Session& ctx, const DefinitionLine& line, const StartPosition& start);

}  // namespace ambiora
