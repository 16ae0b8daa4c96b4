#pragma once
// Random ambience: sounds drawn from a numbered set, played at random pauses over a box.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

struct RandomAmbienceLine {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t min_delay = 0, max_delay = 0;
  std::string prefix;
  int64_t min_index = 0, max_index = 0;
  std::string suffix;
};

// Puts the record in front of the list with last_play = now and a first pause drawn from
// min_delay..max_delay; nothing plays yet.
void add_random_ambience(Context& ctx, RandomAmbienceLine line);
// Once per frame: every record whose pause has passed draws a new pause and, with the player
// within 10 tiles of its box, plays one sound of its family spread over the box.
void update_random_ambience(Context& ctx);
void clear_random_ambience(Context& ctx);

}  // namespace ambiora
