/*
 * Answers how fast the player walks and whether they may jump, from the records that apply at
 * their position. Both questions share one search, which tries the boxes first and then the name
 * of the tile underfoot, and each falls back to its own default when nothing applies.
 */
#include "game/speed_zones.h"

#include "objects/object_sound.h"
#include "world/session.h"

namespace ambiora {

namespace {

struct SpeedAnswer {
  int64_t walk_time;
  int64_t can_jump;
};

// The box first, then the tile name; nullptr-like answer when no record applies.
bool find_speed(const Session& ctx, SpeedAnswer& answer) {
  const World& world = ctx.world;
  const Player& player = world.player;
  const RecordList<WalkSpeed>& walk_speeds = world.records.walk_speeds;
  const std::vector<uint32_t>& holding =
      boxes_at(world.index.walk_speeds, walk_speeds, player.x, player.y, player.z);
  // A box beats any tile record: with 200 from the box and 400 from the tile, the answer is 200.
  // Among overlapping boxes, the front one decides.
  if (!holding.empty()) {
    const WalkSpeed& speed = walk_speeds[holding.front()];
    answer = {speed.walk_time, speed.can_jump};
    return true;
  }
  const RecordList<TileSpeed>& tile_speeds = world.records.tile_speeds;
  if (tile_speeds.empty()) return false;
  // The first record naming the tile, looked up by name.
  FirstByName& first = world.index.tile_speeds;
  // The name index is filled on demand, so this lookup may write to it although ctx is const. It
  // holds positions, not copies, and has to be rebuilt when records move.
  if (first.stale(tile_speeds.size())) {
    first.first.clear();
    // try_emplace leaves an existing entry alone, so if records 0 and 3 name the same tile, 0
    // stays the answer.
    for (size_t i = 0; i < tile_speeds.size(); ++i)
      first.first.try_emplace(tile_speeds[i].tile, uint32_t(i));
    first.built = true;
    first.records = tile_speeds.size();
  }
  const auto found = first.first.find(world.tile_at(player.x, player.y, player.z));
  if (found == first.first.end()) return false;
  const TileSpeed& speed = tile_speeds[found->second];
  answer = {speed.walk_time, speed.can_jump};
  return true;
}

}  // namespace

int64_t speed_at(const Session& ctx) {
  SpeedAnswer a{};
  return find_speed(ctx, a) ? a.walk_time : ctx.world.settings.base_walk_time;
}

int64_t jump_at(const Session& ctx) {
  SpeedAnswer a{};
  return find_speed(ctx, a) ? a.can_jump : 0;
}

}  // namespace ambiora
