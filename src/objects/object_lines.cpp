/*
 * Hands a definition line to the world's keys first; a line that declares an object passes it on
 * to its kind's add function.
 */
#include "objects/object_lines.h"

#include <utility>

#include "objects/object_kinds.h"

namespace ambiora {

void add_object(Session& ctx, ObjectLine object) {
  kind_of(object).add.add(ctx, std::move(object));
}

void apply_line(Session& ctx, const DefinitionLine& line, const StartPosition& start) {
  if (std::optional<ObjectLine> object = apply_world_line(definition_keys(), ctx, line, start))
    add_object(ctx, std::move(*object));
}

}  // namespace ambiora
