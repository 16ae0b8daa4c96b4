#pragma once
// Timers: boxes that tick at an interval.
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Session;

// Puts the timer in front of the list; its first tick is one interval from now.
void add_timer(Session& ctx, Timer timer);
// The first work of every frame: every timer whose interval has passed ticks over its box and,
// with the player inside, plays its inside sound and changes health (not while in transit).
void update_timers(Session& ctx);
// When the next timer ticks (DueQueue::kNever without timers).
int64_t next_timer_due(Session& ctx);
void clear_timers(Session& ctx);

}  // namespace ambiora
