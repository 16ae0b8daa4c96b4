#pragma once
// Random ambience: sounds drawn from a numbered set, played at random pauses over a box.
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Session;

// Puts the record in front of the list with last_play = now and a first pause drawn from
// min_delay..max_delay; nothing plays yet.
void add_random_ambience(Session& ctx, RandomAmbience ambience);
// Once per frame: every record whose pause has passed draws a new pause and, with the player
// within 10 tiles of its box, plays one sound of its family spread over the box.
void update_random_ambience(Session& ctx);
// When the next record's pause ends (DueQueue::kNever without random ambience).
int64_t next_random_ambience_due(Session& ctx);
void clear_random_ambience(Session& ctx);

}  // namespace ambiora
