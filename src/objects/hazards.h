#pragma once
// Hazards: deadly boxes, heard over their whole extent; and the player's life: health, death
// and coming back at the last checkpoint reached.
#include <cstdint>
#include <string>
#include <vector>

#include "world/records.h"

namespace ambiora {

class Session;

// Puts the hazard in front of the list; its loop sound (volume -6, pitch 90..110) is spread over
// the box.
void add_hazard(Session& ctx, Hazard hazard);
// Once per frame: a hazard holding the player (not in transit) plays its death sound, waiting
// for it unless Enter cuts it short, then the player comes back.
void update_hazards(Session& ctx);
// Caps health at the starting health; no health left means death.
void check_health(Session& ctx);
// Back at the respawn point with full health; without one the environment is reset and the
// game loop leaves for the main menu.
void respawn(Session& ctx);
// The camera hazard sound at the camera's tile, once for every hazard box holding it.
void check_camera_hazard(Session& ctx, int64_t cx, int64_t cy, int64_t cz);
// The positions, in list order, of the hazards whose box holds the tile.
const std::vector<uint32_t>& hazards_at(Session& ctx, int64_t x, int64_t y, int64_t z);
void clear_hazards(Session& ctx);

}  // namespace ambiora
