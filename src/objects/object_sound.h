#pragma once
// What the object kinds share: boxes, and sounds in pool 0 that are either
// fixed (unplaced) or placed on the map and heard from the player's tile.
#include <cstdint>
#include <string_view>
#include <vector>

#include "world/world.h"

namespace ambiora {

class Session;

// Whether a point lies in a record's inclusive box (x1..x2, y1..y2, z1..z2).
template <typename Box>
bool in_box(const Box& box, int64_t x, int64_t y, int64_t z) {
  return box.x1 <= x && x <= box.x2 && box.y1 <= y && y <= box.y2 && box.z1 <= z && z <= box.z2;
}
template <typename Box>
bool player_in_box(const Box& box, const Player& player) {
  return in_box(box, player.x, player.y, player.z);
}
// Whether a point record stands on the player's tile.
template <typename Point>
bool on_player_tile(const Point& point, const Player& player) {
  return point.x == player.x && point.y == player.y && point.z == player.z;
}

// The positions, in list order, of the records whose box holds the tile (x, y, z); the index
// is built first when the list changed. The answer stays until the next look in this index.
template <typename List>
const std::vector<uint32_t>& boxes_at(TileIndex& index, const List& list, int64_t x, int64_t y,
                                      int64_t z) {
  if (index.stale(list.size())) {
    index.boxes.build(list.size(), [&](size_t i) {
      return IndexedBox{list[i].x1, list[i].x2, list[i].y1, list[i].y2};
    });
    index.built = true;
  }
  index.boxes.candidates(x, y, index.found);
  std::erase_if(index.found, [&](uint32_t i) { return !in_box(list[i], x, y, z); });
  return index.found;
}
// The same for records that stand on one tile.
template <typename List>
const std::vector<uint32_t>& points_at(TileIndex& index, const List& list, int64_t x, int64_t y,
                                       int64_t z) {
  if (index.stale(list.size())) {
    index.boxes.build(list.size(), [&](size_t i) {
      return IndexedBox{list[i].x, list[i].x, list[i].y, list[i].y};
    });
    index.built = true;
  }
  index.boxes.candidates(x, y, index.found);
  std::erase_if(index.found,
                [&](uint32_t i) { return list[i].x != x || list[i].y != y || list[i].z != z; });
  return index.found;
}

struct PlacedSound {
  std::string_view file;
  int64_t x = 0, y = 0, z = 0;
  double heading = 0;
  float volume = 0;
  float pitch = 100;
  double start = 0;
};
// Starts a looping sound at the given tile, heard from the player's tile: play_3d in a 3D map
// (or when always_3d is set), play_2d in a 2D map. The slot, or -1.
int start_loop(Session& ctx, const PlacedSound& sound, bool always_3d = false);
// The same as a one-shot.
int play_placed(Session& ctx, const PlacedSound& sound, bool always_3d = false);
// Plays an unplaced one-shot (pan 0, volume 0, pitch 100) unless the name means no sound. The
// slot, or -1.
int play_fixed(Session& ctx, std::string_view file);

}  // namespace ambiora
