#pragma once
// Ambience: looping sounds that play all the time, over a box (amb) or from a point (pannable).
// They start all but silent while the map loads, and all at once at their own volume when it
// has loaded (start_ambience, world/loader.h).
#include "world/records.h"

namespace ambiora {

class Session;

// Registers the sound for the start when loading ends (unless its volume is -105), then starts it
// looping, placed at the box's low corner and heard over the box (a pannable sound stays a point).
void add_ambience(Session& ctx, AmbienceLine ambience);
// Forgets the ambience registered for the start.
void clear_ambience(Session& ctx);

}  // namespace ambiora
