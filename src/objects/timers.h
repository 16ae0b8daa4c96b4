#pragma once
// Timers: boxes that tick at an interval.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

// Puts the timer in front of the list; its first tick is one interval from now.
void add_timer(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1, int64_t z2,
               int64_t interval, int64_t kind, std::string tick_sound, std::string inside_sound,
               int64_t amount);
// The first work of every frame: every timer whose interval has passed ticks over its box and,
// with the player inside, plays its inside sound and changes health (not while in transit).
void update_timers(Context& ctx);
void clear_timers(Context& ctx);

}  // namespace ambiora
