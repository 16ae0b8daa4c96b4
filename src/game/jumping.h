#pragma once
// Gravity, jumps and landings in tile steps driven by the millisecond clock. The vertical axis
// is y in a 2D map and z in a 3D one; height 0 is solid ground even without a tile.
#include <cstdint>

namespace ambiora {

class Context;
struct World;

inline constexpr int64_t kRiseInterval = 50;
inline constexpr int64_t kFirstDescentInterval = 200;
inline constexpr int64_t kFirstFallInterval = 200;
inline constexpr int64_t kHardLandingDamage = 24;  // health per tile fallen

void start_jump(Context& ctx);
// At most one rise step and at most one descent step.
void jump_arc(Context& ctx);
// Starts a fall over nothing and takes at most one fall step.
void gravity_tick(Context& ctx);
void start_fall(Context& ctx);
void land_check(Context& ctx);
void land(Context& ctx, int64_t distance);
void wall_check(Context& ctx);

// The player's height: y in 2D, z in 3D.
int64_t& player_height(World& world);
// Whether any of the reach tiles straight below the player holds a tile.
bool ground_within(const World& world, int64_t reach);

}  // namespace ambiora
