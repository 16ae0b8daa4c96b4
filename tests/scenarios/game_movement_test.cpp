// Walking on the headless platform: step timing, climbing, bumps, the edge echo and zones.
#include "game/movement.h"
#include "game_fixture.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// Times at which the player stepped to another (x, y) while watching.
struct StepLog {
  std::vector<int64_t> times;
  std::vector<Tile> tiles;
  std::optional<Tile> last;
  // The first call only remembers the tile, so the starting place is not logged as a step. z is
  // fixed at 0, so a change of height alone does not count either.
  void watch(GameWorld& g) {
    Tile now{g.p.x, g.p.y, 0};
    if (last && !(*last == now)) {
      times.push_back(g.ctx.now());
      tiles.push_back(now);
    }
    last = now;
  }
};

std::vector<int64_t> gaps(const std::vector<int64_t>& times) {
  std::vector<int64_t> out;
  for (size_t i = 1; i < times.size(); ++i) out.push_back(times[i] - times[i - 1]);
  return out;
}

TEST(GameMovement, DiagonalStepNeverAlsoStepsStraight) {
  GameWorld g(MapMode::ThreeD, 40, 40, 3);
  g.w.tiles.add_3d(0, 40, 0, 40, 0, 0, "grass");
  g.place(20, 20);
  StepLog log;
  log.watch(g);
  g.hold(keys::Up);
  g.hold(keys::Left);
  g.play(1000, [&] { log.watch(g); });
  ASSERT_GE(log.tiles.size(), 4u);
  // Step i must land on (19 - i, 21 + i): the first on (19, 21), the second on (18, 22). A
  // straight step in between would change one coordinate alone and shift the pairs after it.
  for (size_t i = 0; i < log.tiles.size(); ++i) {
    EXPECT_EQ(log.tiles[i].x, 20 - int64_t(i) - 1);
    EXPECT_EQ(log.tiles[i].y, 20 + int64_t(i) + 1);
  }
  for (int64_t gap : gaps(log.times)) EXPECT_EQ(gap, 240);
}

TEST(GameMovement, ControlRunsAndJumpingUsesTheAirInterval) {
  GameWorld g(MapMode::ThreeD, 100, 100, 10);
  g.w.tiles.add_3d(0, 100, 0, 100, 0, 0, "grass");
  g.place(10, 10);
  StepLog run;
  g.hold(keys::LeftControl);
  g.hold(keys::Right);
  g.play(1000, [&] { run.watch(g); });
  for (int64_t gap : gaps(run.times)) EXPECT_EQ(gap, 120);
  // Eight run intervals of 120 take 960 of the 1000 ms.
  EXPECT_GE(run.times.size(), 8u);
  g.let_go(keys::LeftControl);
  g.let_go(keys::Right);
  g.play(300);

  StepLog air;
  g.tap(keys::Space);
  ASSERT_EQ(g.p.jumping, 1);
  g.hold(keys::Right);
  // Steps are logged only while the jump lasts, because a step after landing has a ground interval
  // and would spoil the 60 ms gaps.
  g.play(600, [&] {
    if (g.p.jumping) air.watch(g);
  });
  ASSERT_GE(air.times.size(), 5u);
  for (int64_t gap : gaps(air.times)) EXPECT_EQ(gap, 60);
}

TEST(GameMovement, ClimbsIn2dAndStopsAtTheTop) {
  GameWorld g(MapMode::TwoD, 10, 10);
  g.sounds(GameWorld::tile_sounds("ladder"));
  g.w.tiles.add_2d(0, 10, 0, 0, "grass");
  // Four ladder tiles, y 1 to 4, so a full climb makes four ladder steps. Up stays held for longer
  // than that takes, which shows that the player stops at y 4.
  g.w.tiles.add_2d(5, 5, 1, 4, "ladder");
  g.place(5, 0);
  g.hold(keys::Up);
  g.play(2000);
  EXPECT_EQ(g.p.y, 4);
  EXPECT_EQ(g.p.falling, 0);
  EXPECT_EQ(g.played_prefix("ladderstep").size(), 4u);
}

TEST(GameMovement, OneBumpPerWallUntilTheNextStep) {
  GameWorld g(MapMode::TwoD, 20, 10);
  g.sounds({"stonewall.ogg"});
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  g.w.tiles.add_2d(7, 7, 0, 3, "stonewall");
  g.place(5, 0);
  g.hold(keys::Right);
  g.play(2000);
  EXPECT_EQ(g.p.x, 6);
  EXPECT_EQ(g.played("stonewall.ogg").size(), 1u);
  g.let_go(keys::Right);
  g.hold(keys::Left);
  // Releases Left once x is 5, so that the player takes a single step back. That step is what lets
  // the same wall sound a second time below.
  g.play(300, [&] {
    if (g.p.x == 5) g.let_go(keys::Left);
  });
  EXPECT_EQ(g.p.x, 5);
  g.hold(keys::Right);
  g.play(1000);
  EXPECT_EQ(g.played("stonewall.ogg").size(), 2u);
}

TEST(GameMovement, EchoComesFromTheLastFloorTile) {
  GameWorld g(MapMode::TwoD, 20, 10);
  g.sounds(GameWorld::tile_sounds("grass"));
  // The floor ends at x 8. After the step to x 5 the last floor tile is 8 - 5 = 3 tiles away,
  // which gives pan 3 * 22 = 66 and volume 3 * -100 = -300.
  g.w.tiles.add_2d(0, 8, 3, 3, "grass");
  g.place(4, 3);
  g.tap(keys::Right);
  g.play(100);
  ASSERT_EQ(g.p.x, 5);
  auto steps = g.played_prefix("grassstep");
  ASSERT_EQ(steps.size(), 2u);  // the footstep, then its echo
  EXPECT_EQ(steps[0].pan, 0);
  EXPECT_EQ(steps[1].pan, 66);  // three tiles to the right at 22 per tile
  EXPECT_EQ(steps[1].volume_mb, -300);
  EXPECT_EQ(steps[1].name, steps[0].name);  // the same step variant
}

TEST(GameMovement, WallBeforeTheEdgeHidesTheEcho) {
  GameWorld g(MapMode::TwoD, 20, 10);
  g.sounds(GameWorld::tile_sounds("grass"));
  g.w.tiles.add_2d(0, 8, 3, 3, "grass");
  g.w.tiles.add_2d(7, 7, 3, 3, "StoneWall");  // the echo ignores case
  g.place(4, 3);
  g.tap(keys::Right);
  g.play(100);
  EXPECT_EQ(g.played_prefix("grassstep").size(), 1u);
  EXPECT_EQ(g.p.echo_pending, 0);
}

TEST(GameMovement, ZonesAreEnteredChangedAndLeft) {
  GameWorld g(MapMode::TwoD, 20, 10);
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  g.w.zones.add_2d(3, 5, 0, 5, "Kitchen");
  g.w.zones.add_2d(6, 8, 0, 5, "Hall");
  g.place(1, 0);
  g.hold(keys::Right);
  g.play(240 * 9);
  EXPECT_GE(g.p.x, 9);
  std::vector<std::string> heard;
  for (const std::string& s : g.h.spoken())
    if (s.find("Kitchen") != std::string::npos || s.find("Hall") != std::string::npos)
      heard.push_back(s);
  // The zones touch at x 5 and 6, so going from one to the other speaks only the new name; the
  // leaving text comes when no zone follows.
  EXPECT_EQ(heard, (std::vector<std::string>{"Kitchen", "Hall", "Leaving Hall"}));
  g.tap(keys::B);
  EXPECT_EQ(g.h.last_spoken(), "No location");
}

TEST(GameMovement, EdgesOfTheCoordinateRangeDoNotOverflow) {
  GameWorld g(MapMode::ThreeD, INT64_MAX, INT64_MAX, INT64_MAX);
  // The floor is the last two tiles of x and y, so a step left from the corner still lands on
  // grass. A step right or up would need INT64_MAX + 1, which is undefined for signed integers.
  g.w.tiles.add_3d(INT64_MAX - 1, INT64_MAX, INT64_MAX - 1, INT64_MAX, 0, 0, "grass");
  g.place(INT64_MAX, INT64_MAX, 0);
  g.w.settings.walk_time = g.w.settings.base_walk_time = -50;  // a step every frame
  g.hold(keys::Right);
  g.hold(keys::Up);
  g.play(50);
  EXPECT_EQ(g.p.x, INT64_MAX);
  EXPECT_EQ(g.p.y, INT64_MAX);
  g.let_go(keys::Right);
  g.let_go(keys::Up);
  g.hold(keys::Left);
  g.play(5);
  EXPECT_LT(g.p.x, INT64_MAX);
}

// The interval after each step is the answer of the tile it ended on: the newest box first
// (also over a tile record), then the tile name compared exactly, then the base walk time.
TEST(SpeedZones, EachStepTakesTheIntervalOfTheTileItEndedOn) {
  GameWorld g(MapMode::ThreeD, 40, 40, 3);
  g.w.tiles.add_3d(0, 40, 0, 40, 0, 0, "grass");
  g.w.tiles.add_3d(12, 15, 10, 10, 0, 0, "ice");
  // push_front puts the latest declaration first. The two boxes share x 10 and 11, where the newer
  // 400 wins.
  g.w.records.walk_speeds.push_front(WalkSpeed{{8, 11, 0, 40, 0, 3}, 100, -1});
  g.w.records.walk_speeds.push_front(WalkSpeed{{10, 13, 0, 40, 0, 3}, 400, -1});  // declared later
  g.w.records.tile_speeds.push_front(TileSpeed{"ice", 80, -1});
  g.w.records.tile_speeds.push_front(TileSpeed{"Ice", 30, -1});
  g.place(0, 10);
  StepLog log;
  log.watch(g);
  g.hold(keys::Right);
  g.play(5000, [&] { log.watch(g); });
  // Entry i is the wait after reaching x i + 1, since the first gap runs from the step onto x 1 to
  // the step onto x 2. The ice at 12 and 13 lies under the newer box and waits 400, not 80. The
  // sum is 4120 ms, which fits in the 5000 played.
  const std::vector<int64_t> expected{240, 240, 240, 240, 240, 240, 240,  // x 1..7: grass
                                      100, 100,                           // 8, 9: the first box
                                      400, 400, 400, 400,                 // 10..13: the newer box
                                      80,  80,                            // 14, 15: ice
                                      240, 240};                          // off the ice again
  std::vector<int64_t> measured = gaps(log.times);
  // Checked first, because resize would fill a short vector with zeros; a longer one is cut to the
  // part compared.
  ASSERT_GE(measured.size(), expected.size());
  measured.resize(expected.size());
  EXPECT_EQ(measured, expected);
}

}  // namespace
}  // namespace ambiora::testing
