#pragma once
// Doors: a start tile that carries the player to an end tile.
#include <cstdint>
#include <vector>

#include "world/records.h"

namespace ambiora {

class Session;

// Puts the door in front of the list (not moving, not unlocking) and starts its door sound at
// the start tile with a random offset of 0..100 ms, so that doors sharing a sound are not in step.
void add_door(Session& ctx, Door door);
// Once per frame: unlock timers, automatic opening, and one step of a moving door.
void update_doors(Session& ctx);
// Enter on a start tile: a locked door sounds locked or starts unlocking, an open one opens.
void use_door(Session& ctx);
// What door_at looks for on a tile.
enum class DoorQuery {
  AnyDoor,            // any door starting there
  OpenAutomaticDoor,  // one that opens by itself when stepped on (auto_open 1, not locked)
};
bool door_at(Session& ctx, int64_t x, int64_t y, int64_t z, DoorQuery query);
// The positions, in list order, of the doors that start on the tile.
const std::vector<uint32_t>& doors_at(Session& ctx, int64_t x, int64_t y, int64_t z);
// Whether a door is on its way or unlocking (the frame that follows it is due soon).
bool doors_active(Session& ctx);
void clear_doors(Session& ctx);

}  // namespace ambiora
