#pragma once
// How long the game loop may rest between two frames. While anything moves, runs down or waits
// for the next millisecond (a walk, a jump, a door on its way, a belt under the player, a key
// held, or a frame that changed what the next one acts on), frames come every millisecond as
// ever; at rest the loop waits for the next window event or for the next timer or random
// ambience that is due, so no frame is ever later than the time at which it has work.
#include <cstdint>

namespace ambiora {

class Session;

// The clock reading by which the next frame must run (Session::kNothingDue when nothing is due
// at all); the time of this frame's wait plus one when it must come in a millisecond.
int64_t next_frame_due(Session& ctx);

}  // namespace ambiora
