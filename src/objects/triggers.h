#pragma once
// Triggers: boxes that fire an action on a movement event.
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Context;

// Puts the trigger in front of the list, armed, with uses remembered for re-arming.
void add_trigger(Context& ctx, Trigger trigger);
// The movement events that can fire triggers.
enum class MovementEvent { WalkingStep, RiseStep, DescentStep, SoftLanding, HardLanding, DoorStep };
// Fires the triggers holding the player whose condition the event answers, newest first.
void check_triggers(Context& ctx, MovementEvent event);
// Every trigger gets its uses back and is armed again (coming back at a checkpoint).
void reset_triggers(Context& ctx);
void clear_triggers(Context& ctx);

}  // namespace ambiora
