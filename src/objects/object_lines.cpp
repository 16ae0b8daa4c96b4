/*
 * Hands each declared object to the module that keeps its kind. apply_line lets apply_world_line
 * deal with the line first, and add_object dispatches whatever object comes back.
 */
#include "objects/object_lines.h"

#include <utility>
#include <variant>

#include "objects/belts.h"
#include "objects/checkpoints.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/panels.h"
#include "objects/random_ambience.h"
#include "objects/signs.h"
#include "objects/timers.h"
#include "objects/travel_points.h"
#include "objects/triggers.h"
#include "world/session.h"

namespace ambiora {

void add_object(Session& ctx, ObjectLine object) {
  // std::visit needs a callable overload for every alternative, so a new object kind without one
  // here fails to compile.
  struct Add {
    Session& ctx;
    void operator()(Door& d) { add_door(ctx, std::move(d)); }
    void operator()(Timer& t) { add_timer(ctx, std::move(t)); }
    void operator()(Trigger& t) { add_trigger(ctx, std::move(t)); }
    void operator()(ElevatorPanel& p) { add_panel(ctx, std::move(p)); }
    void operator()(SignLine& s) { add_sign(ctx, std::move(s)); }
    // The code travels apart from the point because it is only compared when adding, not stored.
    void operator()(TravelPointLine& t) { add_travel_point(ctx, std::move(t.point), t.code); }
    void operator()(Checkpoint& c) { add_checkpoint(ctx, std::move(c)); }
    void operator()(Item& i) { place_item(ctx, std::move(i)); }
    void operator()(BeltLine& b) { add_belt(ctx, std::move(b)); }
    void operator()(RandomAmbience& r) { add_random_ambience(ctx, std::move(r)); }
    void operator()(Hazard& h) { add_hazard(ctx, std::move(h)); }
  };
  // Visited as an lvalue, so the overloads can take plain references and move out of this
  // function's own copy.
  std::visit(Add{ctx}, object);
}

void apply_line(Session& ctx, const DefinitionLine& line, const StartPosition& start) {
  if (std::optional<ObjectLine> object = apply_world_line(ctx, line, start))
    add_object(ctx, std::move(*object));
}

}  // namespace ambiora
