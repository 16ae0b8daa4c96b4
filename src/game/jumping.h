#pragma once
// Gravity, jumps and landings in tile steps driven by the millisecond clock. The vertical axis
// is y in a 2D map and z in a 3D one; height 0 is solid ground even without a tile.
#include <cstdint>

namespace ambiora {

class Session;
struct World;

inline constexpr int64_t kRiseInterval = 50;
inline constexpr int64_t kFirstDescentInterval = 200;
inline constexpr int64_t kFirstFallInterval = 200;
inline constexpr int64_t kHardLandingDamage = 24;  // health per tile fallen

void start_jump(Session& ctx);
// At most one rise step and at most one descent step.
void jump_arc(Session& ctx);
// Starts a fall over nothing and takes at most one fall step.
void gravity_tick(Session& ctx);
void start_fall(Session& ctx);
void land_check(Session& ctx);
void land(Session& ctx, int64_t distance);
void wall_check(Session& ctx);

// The player's height: y in 2D, z in 3D.
int64_t& player_height(World& world);
// Whether any of the reach tiles straight below the player holds a tile.
bool ground_within(const World& world, int64_t reach);

}  // namespace ambiora
