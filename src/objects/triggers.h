#pragma once
// Triggers: boxes that fire an action on a movement event.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

// Puts the trigger in front of the list, armed, with uses remembered for re-arming.
void add_trigger(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1,
                 int64_t z2, int64_t action, int64_t condition, std::string trigger_sound,
                 int64_t amount, int64_t uses);
// A movement event: its main code and up to two further codes (-1: none). Fires the triggers
// holding the player whose condition matches, newest first.
void check_triggers(Context& ctx, int64_t code, int64_t extra1, int64_t extra2);
// Every trigger gets its uses back and is armed again (coming back at a checkpoint).
void reset_triggers(Context& ctx);
void clear_triggers(Context& ctx);

}  // namespace ambiora
