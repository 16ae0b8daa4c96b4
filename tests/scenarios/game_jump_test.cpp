// Jumps, falls and landings on the headless platform.
#include "game/jumping.h"
#include "game_fixture.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

TEST(GameJump, JumpInPlaceLandsSoftlyOnItsTile) {
  GameWorld g(MapMode::TwoD, 20, 20);
  g.sounds(GameWorld::tile_sounds("grass"));
  g.w.tiles.add_2d(0, 20, 2, 2, "grass");
  g.place(5, 2);
  int64_t highest = 0;
  g.tap(keys::Space);
  g.play(2000, [&] { highest = std::max(highest, g.p.y); });
  EXPECT_EQ(highest, 7);  // 2 + jumpheight
  EXPECT_EQ(g.p.y, 2);
  EXPECT_EQ(g.p.jumping, 0);
  EXPECT_EQ(g.p.falling, 0);
  EXPECT_EQ(g.played("grassjump.ogg").size(), 1u);  // the package has the tile's own jump
  EXPECT_EQ(g.played("grassland.ogg").size(), 1u);
  EXPECT_TRUE(g.played("grasshardland.ogg").empty());
  EXPECT_EQ(g.p.health, 5000);
  EXPECT_EQ(g.w.settings.echo, 1);  // restored after the landing
}

TEST(GameJump, JumpOverAGapTurnsIntoAFall) {
  GameWorld g(MapMode::TwoD, 20, 20);
  g.sounds(GameWorld::tile_sounds("stone"));
  g.w.tiles.add_2d(0, 4, 5, 5, "grass");
  g.w.tiles.add_2d(0, 20, 0, 0, "stone");
  g.place(4, 5);
  bool fell = false;
  g.tap(keys::Space);
  g.hold(keys::Right);
  g.play(300);
  g.let_go(keys::Right);
  g.play(3000, [&] { fell = fell || g.p.falling == 1; });
  EXPECT_TRUE(fell);
  EXPECT_GT(g.p.x, 4);
  EXPECT_EQ(g.p.y, 0);
  EXPECT_EQ(g.played("stoneland.ogg").size(), 1u);  // five tiles: soft
  EXPECT_TRUE(g.played("fall.ogg").empty());        // ground within reach
  EXPECT_EQ(g.p.health, 5000);
}

// Falls from a given height onto stone: the fall sound, the landing and its cost.
TEST(GameJump, FallsByHeight) {
  struct Case {
    int64_t height;
    bool fall_sound;
    bool hard;
    int64_t health;
  };
  for (Case c :
       {Case{3, false, false, 5000}, Case{6, false, false, 5000}, Case{7, true, false, 5000},
        Case{9, true, false, 5000}, Case{15, true, true, 5000 - 360}}) {
    SCOPED_TRACE(c.height);
    GameWorld g(MapMode::TwoD, 20, 40);
    std::vector<std::string> names = GameWorld::tile_sounds("stone");
    names.push_back("fall.ogg");
    g.sounds(names);
    g.w.tiles.add_2d(0, 20, 0, 0, "stone");
    g.place(5, c.height);
    g.play(4000);
    EXPECT_EQ(g.p.y, 0);
    EXPECT_EQ(g.p.falling, 0);
    EXPECT_EQ(g.played("fall.ogg").size(), c.fall_sound ? 1u : 0u);
    EXPECT_EQ(g.played("stonehardland.ogg").size(), c.hard ? 1u : 0u);
    EXPECT_EQ(g.played("stoneland.ogg").size(), c.hard ? 0u : 1u);
    EXPECT_EQ(g.p.health, c.health);
  }
}

TEST(GameJump, NoJumpWhenForbiddenUnlessAZoneGrantsIt) {
  GameWorld g(MapMode::TwoD, 20, 20);
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  g.w.settings.can_jump = 0;
  g.place(2, 0);
  g.tap(keys::Space);
  EXPECT_EQ(g.p.jumping, 0);
  g.w.records.walk_speeds.push_front(WalkSpeed{2, 2, 0, 0, 0, 0, 240, 1});
  g.tap(keys::Space);
  EXPECT_EQ(g.p.jumping, 1);
}

TEST(GameJump, AbsurdJumpHeightsAndFallsStayBounded) {
  GameWorld g(MapMode::TwoD, 20, INT64_MAX);
  g.w.tiles.add_2d(0, 20, 0, 0, "stone");
  g.w.settings.jump_height = INT64_MAX;
  g.place(5, INT64_MAX - 2);
  g.play(50);  // the fall starts; the ground search must not walk the whole column
  EXPECT_EQ(g.p.falling, 1);
  g.p.fall_distance = INT64_MAX - 1;
  g.place(5, 1);
  // That landing kills, and without a checkpoint the visit ends.
  std::optional<Next> next = g.play(1000);
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<ToMainMenu>(*next));
  GameWorld hard(MapMode::TwoD, 20, 20);
  hard.w.tiles.add_2d(0, 20, 0, 0, "stone");
  land(hard.ctx, INT64_MAX);
  EXPECT_EQ(hard.p.health, 5000 - INT64_MAX);  // the damage saturates instead of wrapping

  GameWorld z(MapMode::TwoD, 20, 20);
  z.w.tiles.add_2d(0, 20, 0, 0, "stone");
  z.w.settings.jump_height = 0;
  z.place(5, 0);
  z.tap(keys::Space);
  z.play(2000);
  EXPECT_EQ(z.p.jumping, 0);
  EXPECT_EQ(z.p.y, 0);
}

TEST(GameJump, GroundSearchOverBoxesMatchesThePointLookup) {
  GameWorld g(MapMode::TwoD, 20, 400);
  g.w.tiles.add_2d(0, 20, 10, 10, "stone");
  g.w.tiles.add_2d(5, 5, 0, 300, "air");
  g.w.tiles.add_2d(5, 5, 100, 100, "ledge");
  g.place(5, 300);
  EXPECT_FALSE(ground_within(g.w, 199));  // 101..299 below: nothing
  EXPECT_TRUE(ground_within(g.w, 200));   // reaches the ledge at 100
  g.place(5, 99);
  EXPECT_FALSE(ground_within(g.w, 99));  // the stone at 10 is punched out by the air box
  g.place(6, 99);
  EXPECT_TRUE(ground_within(g.w, 89));
  EXPECT_FALSE(ground_within(g.w, 88));
}

}  // namespace
}  // namespace ambiora::testing
