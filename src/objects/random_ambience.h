#pragma once
// Random ambience: sounds drawn from a numbered set, played at random pauses over a box.
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Context;

// Puts the record in front of the list with last_play = now and a first pause drawn from
// min_delay..max_delay; nothing plays yet.
void add_random_ambience(Context& ctx, RandomAmbience ambience);
// Once per frame: every record whose pause has passed draws a new pause and, with the player
// within 10 tiles of its box, plays one sound of its family spread over the box.
void update_random_ambience(Context& ctx);
void clear_random_ambience(Context& ctx);

}  // namespace ambiora
