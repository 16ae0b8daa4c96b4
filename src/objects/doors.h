#pragma once
// Doors: a start tile that carries the player to an end tile.
#include <cstdint>

#include "world/records.h"

namespace ambiora {

class Context;

// Puts the door in front of the list (not moving, not unlocking) and starts its door sound at
// the start tile with a random offset of 0..100 ms, so that doors sharing a sound are not in step.
void add_door(Context& ctx, Door door);
// Once per frame: unlock timers, automatic opening, and one step of a moving door.
void update_doors(Context& ctx);
// Enter on a start tile: a locked door sounds locked or starts unlocking, an open one opens.
void use_door(Context& ctx);
// What door_at looks for on a tile.
enum class DoorQuery {
  AnyDoor,            // any door starting there
  OpenAutomaticDoor,  // one that opens by itself when stepped on (auto_open 1, not locked)
};
bool door_at(Context& ctx, int64_t x, int64_t y, int64_t z, DoorQuery query);
void clear_doors(Context& ctx);

}  // namespace ambiora
