/*
 * Checks map layers built from named boxes, where a lookup returns the name from the newest box
 * covering the point, and the World functions that read those layers. Most tests use small maps
 * with known answers; the random test compares the indexed lookup at() with the plain scan().
 */
#include "world/tile_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "world/world.h"

namespace ambiora {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The constructor flag decides whether "air" means an empty tile.
TEST(TileGrid, EmptyLayerAnswersNothing) {
  TileGrid grid(true);
  EXPECT_EQ(grid.at(0, 0, 0), "");
  EXPECT_EQ(grid.at(kMin, kMax, 5), "");
}

TEST(TileGrid, NewestBoxWinsAndBoundsAreInclusive) {
  TileGrid grid;
  grid.add_2d(0, 10, 0, 0, "stone");
  grid.add_2d(2, 4, 0, 0, "wood");
  EXPECT_EQ(grid.at(1, 0, 0), "stone");
  EXPECT_EQ(grid.at(2, 0, 0), "wood");
  EXPECT_EQ(grid.at(4, 0, 0), "wood");
  EXPECT_EQ(grid.at(5, 0, 0), "stone");
  EXPECT_EQ(grid.at(11, 0, 0), "");
}

// Air hides the older floor beneath it, yet a still newer box can fill part of the hole again.
// Without the flag, it is a name like others.
TEST(TileGrid, AirPunchesHolesInTheTileLayerOnly) {
  TileGrid tiles(true), zones(false);
  for (TileGrid* g : {&tiles, &zones}) {
    g->add_2d(0, 9, 0, 0, "floor");
    g->add_2d(3, 5, 0, 0, "air");
  }
  EXPECT_EQ(tiles.at(4, 0, 0), "");
  EXPECT_EQ(zones.at(4, 0, 0), "air");
  tiles.add_2d(4, 4, 0, 0, "floor");
  EXPECT_EQ(tiles.at(4, 0, 0), "floor");
  EXPECT_EQ(tiles.at(3, 0, 0), "");
}

TEST(TileGrid, NameIsCutAtTheFirstEquals) {
  TileGrid grid(true);
  grid.add_2d(0, 0, 0, 0, "stone=red=blue");
  // The cut comes before the air check, so this counts as air.
  grid.add_2d(1, 1, 0, 0, "air=x");
  EXPECT_EQ(grid.at(0, 0, 0), "stone");
  EXPECT_EQ(grid.at(1, 0, 0), "");
}

// Reversed bounds are not swapped: if they were, x = 3 would fall within 1 to 5 and z = 3 within 2
// to 4.
TEST(TileGrid, BoxWithMinAboveMaxNeverMatches) {
  TileGrid grid;
  grid.add_2d(0, 9, 0, 9, "under");
  grid.add_2d(5, 1, 0, 9, "reversed");
  grid.add_3d(0, 9, 0, 9, 4, 2, "flat");
  EXPECT_EQ(grid.at(3, 3, 3), "under");
}

// wall_at() returns the tile's name if it contains the wall sound, matching case, so "stonewall"
// counts and "Wall" does not.
TEST(World, TwoDimensionalLookupsIgnoreZAndWallsFollowWallsound) {
  World world;
  world.tiles.add_2d(0, 5, 0, 0, "stonewall");
  world.tiles.add_2d(6, 6, 0, 0, "Wall");
  EXPECT_EQ(world.tile_at(1, 0, 7), world.tile_at(1, 0, 0));
  EXPECT_EQ(world.wall_at(1, 0, 0), "stonewall");
  EXPECT_EQ(world.wall_at(6, 0, 0), "");
  EXPECT_EQ(world.wall_at(9, 0, 0), "");
  // Read at each lookup, so tiles already placed change their role at once.
  world.settings.wall_sound = "rock";
  world.tiles.add_2d(7, 7, 0, 0, "rocky ground");
  EXPECT_EQ(world.wall_at(7, 0, 0), "rocky ground");
  EXPECT_EQ(world.wall_at(1, 0, 0), "");

  world.settings.mode = MapMode::ThreeD;
  world.tiles.add_3d(0, 0, 0, 0, 2, 3, "box");
  EXPECT_EQ(world.tile_at(0, 0, 2), "box");
  EXPECT_EQ(world.tile_at(0, 0, 4), "stonewall");  // 2D boxes cover every height
  world.zones.add_3d(0, 9, 0, 9, 0, 0, "hall");
  EXPECT_EQ(world.zone_at(1, 1, 0), "hall");
  EXPECT_EQ(world.zone_at(1, 1, 1), "");
}

// The index must give exactly the plain newest-first scan's answer on any map.
TEST(TileGrid, IndexAgreesWithScanOnRandomMaps) {
  // The fixed seed repeats the same maps in each run.
  std::mt19937_64 rng(1234);
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  const int64_t extremes[] = {kMin, kMin + 1, -1, 0, 1, kMax - 1, kMax};
  for (int map = 0; map < 60; ++map) {
    TileGrid grid(map % 2 == 0);
    const int count = int(pick(1, map < 30 ? 40 : 600));
    const int64_t range = map % 3 == 0 ? 50 : 5000;
    for (int i = 0; i < count; ++i) {
      int64_t b[6];
      for (int k = 0; k < 6; k += 2) {
        b[k] = pick(-range, range);
        // Each pair is a minimum and a maximum.
        b[k + 1] = b[k] + pick(-3, range / 4);  // sometimes min > max
      }
      // Now and then one bound is moved to an extreme, where careless arithmetic would overflow.
      if (pick(0, 20) == 0) b[pick(0, 5)] = extremes[pick(0, 6)];
      const char* names[] = {"stone", "air", "wall", "grass=x"};
      // The suffix turns "air" into names such as "air0", which are ordinary; real air comes from
      // the 2D branch below.
      const std::string name = names[pick(0, 3)] + std::to_string(i % 3);
      if (pick(0, 1))
        grid.add_2d(b[0], b[1], b[2], b[3], pick(0, 3) == 0 ? "air" : name);
      else
        grid.add_3d(b[0], b[1], b[2], b[3], b[4], b[5], name);
      if (pick(0, 50) == 0) (void)grid.at(0, 0, 0);  // lookups between adds rebuild the index
    }
    for (int q = 0; q < 2000; ++q) {
      int64_t p[3];
      for (int64_t& v : p)
        v = pick(0, 30) == 0 ? extremes[pick(0, 6)] : pick(-range - 5, range * 2);
      ASSERT_EQ(grid.at(p[0], p[1], p[2]), grid.scan(p[0], p[1], p[2]))
          << "map " << map << " at " << p[0] << "," << p[1] << "," << p[2];
    }
  }
}

// The lookup before clear() makes sure that an index built earlier does not survive it.
TEST(TileGrid, ClearEmptiesTheLayer) {
  TileGrid grid;
  grid.add_2d(0, 0, 0, 0, "a");
  EXPECT_EQ(grid.at(0, 0, 0), "a");
  grid.clear();
  EXPECT_EQ(grid.size(), 0u);
  EXPECT_EQ(grid.at(0, 0, 0), "");
}

}  // namespace
}  // namespace ambiora
