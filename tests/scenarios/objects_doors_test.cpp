// Doors: opening by Enter or by standing on them, locks and keys, steps towards the end tile.
#include "game/movement.h"
#include "game_fixture.h"
#include "objects/doors.h"
#include "objects/items.h"
#include "objects/triggers.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// Drives doors through Enter taps, automatic opening and played frames, and checks the player's
// tile, the transit flag and the sounds. make_door fills in the two end tiles, the step time and a
// distinct file for each of the five sounds, so a test can tell from the file name which event
// took place; tests then set locks, keys or auto_open on the result before add_door. The fixture
// registers those files and lays grass over the whole 3D map, so every door has floor at both
// ends.
Door make_door(Tile from, Tile to, int64_t step_time) {
  Door d;
  d.x1 = from.x, d.y1 = from.y, d.z1 = from.z;
  d.x2 = to.x, d.y2 = to.y, d.z2 = to.z;
  d.step_time = step_time;
  d.open_sound = "open.ogg";
  d.arrive_sound = "arrive.ogg";
  d.travel_sound = "travel.ogg";
  d.unlock_sound = "unlock.ogg";
  d.locked_sound = "locked.ogg";
  return d;
}

bool playing(GameWorld& g, std::string_view file) {
  // Looks at the present state of each voice, whereas played() also reports sounds that have since
  // stopped.
  for (const auto& [voice, info] : g.h.audio().voices())
    if (info.name == file && info.state == VoiceState::Playing) return true;
  return false;
}

class Doors : public ::testing::Test {
 protected:
  Doors() : g(MapMode::ThreeD, 20, 20, 3) {
    g.w.tiles.add_3d(0, 20, 0, 20, 0, 3, "grass");
    g.sounds({"open.ogg", "arrive.ogg", "travel.ogg", "unlock.ogg", "locked.ogg"});
  }
  GameWorld g;
};

TEST_F(Doors, StepTimeMinusOneArrivesInTheFirstStepWithOneDoorStepEvent) {
  // With a step time of -1 the seven columns and two levels are crossed at once. Moving tile by
  // tile would raise health from 100 to 107 through the trigger below; one event gives 101.
  Door d = make_door({2, 0, 0}, {9, 0, 2}, -1);
  d.auto_open = 1;
  add_door(g.ctx, d);
  // Heals 1 per door-step event.
  add_trigger(g.ctx, make_trigger({0, 20, 0, 20, 0, 3}, TriggerAction::GainHealth,
                                  TriggerCondition::AnyMovement, "none", 1, -1));
  g.p.health = 100;
  g.place(2, 0, 0);
  g.play(5);
  EXPECT_EQ(player_tile(g.w), (Tile{9, 0, 2}));
  EXPECT_EQ(g.p.health, 101);
  EXPECT_EQ(g.p.in_transit, 0);
  EXPECT_EQ(g.played("open.ogg").size(), 1u);
  ASSERT_EQ(g.played("arrive.ogg").size(), 1u);
  EXPECT_EQ(g.played("arrive.ogg")[0].pan, 0);  // at the player's own tile
  ASSERT_EQ(g.played("travel.ogg").size(), 1u);
  // The loop is started even for this instant trip, so arrival must also stop it.
  EXPECT_TRUE(g.played("travel.ogg")[0].loop);
  EXPECT_FALSE(playing(g, "travel.ogg"));
}

TEST_F(Doors, EnterOpensAndTheDoorStepsDiagonallyOneTilePerStepTime) {
  add_door(g.ctx, make_door({1, 1, 0}, {4, 2, 0}, 100));
  g.place(1, 1, 0);
  std::vector<Tile> path;
  std::vector<int64_t> times;
  g.hold(keys::Enter);
  g.play(1000, [&] {
    // Records a tile only when it changes: the first entry is compared with the starting tile,
    // later ones with the last entry.
    if (path.empty() ? player_tile(g.w) != Tile{1, 1, 0} : player_tile(g.w) != path.back()) {
      path.push_back(player_tile(g.w));
      times.push_back(g.ctx.now());
    }
  });
  // The trip is 3 tiles in x and 1 in y: the first step moves both, to (2, 2), and the rest move x
  // alone.
  EXPECT_EQ(path, (std::vector<Tile>{{2, 2, 0}, {3, 2, 0}, {4, 2, 0}}));
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[2] - times[1], 100);
  EXPECT_EQ(g.played("arrive.ogg").size(), 1u);
  EXPECT_EQ(g.p.in_transit, 0);
}

TEST_F(Doors, LockedDoorNeedsTheKeyAndWaitsOutTheUnlockDelay) {
  Door d = make_door({1, 1, 0}, {5, 1, 0}, 50);
  d.locked = 1;
  d.key_item = "brass key";
  d.unlock_delay = 500;
  add_door(g.ctx, d);
  g.place(1, 1, 0);
  g.tap(keys::Enter);
  g.tap(keys::Enter);
  EXPECT_EQ(g.played("locked.ogg").size(), 2u);
  EXPECT_TRUE(g.played("unlock.ogg").empty());

  add_to_inventory(g.ctx, "brass key", "a brass key");
  g.tap(keys::Enter);
  EXPECT_EQ(g.played("unlock.ogg").size(), 1u);
  // Only 200 of the 500 ms have passed at the next tap, which must give neither an open nor a
  // locked sound. The 400 ms after it go past the delay, so the third tap opens the door.
  g.play(200);
  g.tap(keys::Enter);  // still unlocking: nothing
  EXPECT_TRUE(g.played("open.ogg").empty());
  EXPECT_EQ(g.played("locked.ogg").size(), 2u);
  g.play(400);
  g.tap(keys::Enter);
  EXPECT_EQ(g.played("open.ogg").size(), 1u);
  // Four tiles at 50 ms each take about 200 ms, so 500 ms is ample.
  g.play(500);
  EXPECT_EQ(player_tile(g.w), (Tile{5, 1, 0}));
}

TEST_F(Doors, AutomaticLockedDoorIsSilentWithoutKeyAndOpensItselfAfterTheDelay) {
  Door d = make_door({1, 1, 0}, {3, 1, 0}, 50);
  d.auto_open = 1;
  d.locked = 1;
  d.key_item = "brass key";
  d.unlock_delay = 300;
  add_door(g.ctx, d);
  g.place(1, 1, 0);
  g.play(200);
  EXPECT_TRUE(g.h.audio().started.empty());
  add_to_inventory(g.ctx, "brass key", "a brass key");
  g.play(2);
  EXPECT_EQ(g.played("unlock.ogg").size(), 1u);
  // About 292 ms after the unlock the door must still be shut; 20 ms more crosses the 300 ms delay
  // and it opens with no key press.
  g.play(290);
  EXPECT_TRUE(g.played("open.ogg").empty());
  g.play(20);
  EXPECT_EQ(g.played("open.ogg").size(), 1u);
  g.play(200);
  EXPECT_EQ(player_tile(g.w), (Tile{3, 1, 0}));
}

TEST_F(Doors, TwoDoorsOnOneTileTheLastDeclaredCarries) {
  add_door(g.ctx, make_door({1, 1, 0}, {1, 8, 0}, 10));
  add_door(g.ctx, make_door({1, 1, 0}, {8, 1, 0}, 10));
  g.place(1, 1, 0);
  g.tap(keys::Enter);
  // Either door would need about 70 ms for its seven tiles, so the end tile shows which one
  // carried the player.
  g.play(300);
  EXPECT_EQ(player_tile(g.w), (Tile{8, 1, 0}));
  EXPECT_EQ(g.played("open.ogg").size(), 1u);
}

}  // namespace
}  // namespace ambiora::testing
