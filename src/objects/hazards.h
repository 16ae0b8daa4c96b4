#pragma once
// Hazards: deadly boxes, heard over their whole extent; and the player's life: health, death
// and coming back at the last checkpoint reached.
#include <cstdint>
#include <string>

#include "world/records.h"

namespace ambiora {

class Context;

// Puts the hazard in front of the list; its loop sound (volume -6, pitch 90..110) is spread over
// the box.
void add_hazard(Context& ctx, Hazard hazard);
// Once per frame: a hazard holding the player (not in transit) plays its death sound, waiting
// for it unless Enter cuts it short, then the player comes back.
void update_hazards(Context& ctx);
// Caps health at the starting health; no health left means death.
void check_health(Context& ctx);
// Back at the respawn point with full health; without one the environment is reset and the
// game loop leaves for the main menu.
void respawn(Context& ctx);
// The camera hazard sound at the camera's tile, once for every hazard box holding it.
void check_camera_hazard(Context& ctx, int64_t cx, int64_t cy, int64_t cz);
void clear_hazards(Context& ctx);

}  // namespace ambiora
