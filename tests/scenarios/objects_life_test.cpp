// Hazards, checkpoints and health: dying, coming back, and leaving when there is nowhere to go.
#include "game/movement.h"
#include "game_fixture.h"
#include "objects/checkpoints.h"
#include "objects/hazards.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// Follows the player through death and return on a one-row 2D map with lava on tiles 6 to 8 and a
// checkpoint at tile 2. Standing on the checkpoint for a couple of frames stores the respawn
// point; entering lava or reaching zero health then sends the player back there with full health.
// If no checkpoint was reached first, the same death ends the game loop with a Next value. Tests
// therefore visit the checkpoint before they place the player in danger.
class Life : public ::testing::Test {
 protected:
  Life() : g(MapMode::TwoD, 20, 5) {
    g.w.tiles.add_2d(0, 20, 0, 0, "grass");
    g.sounds({"death.ogg", "reach.ogg", "respawn.ogg", "flag.ogg", "lava.ogg"});
    Hazard lava = boxed<Hazard>({6, 8, 0, 0, 0, 0});
    lava.death_sound = "death.ogg";
    lava.loop_sound = "lava.ogg";
    add_hazard(g.ctx, lava);
    add_checkpoint(g.ctx, {.x = 2,
                           .loop_sound = "flag.ogg",
                           .reach_sound = "reach.ogg",
                           .respawn_sound = "respawn.ogg"});
  }
  GameWorld g;
};

TEST_F(Life, HazardKillsAfterItsDeathSoundAndTheCheckpointBringsTheplayerBack) {
  g.place(2, 0);
  g.play(2);
  EXPECT_EQ(g.p.respawn_x, 2);
  EXPECT_EQ(g.played("reach.ogg").size(), 1u);
  // These values all differ from the ones expected after death, so the checks below prove a reset:
  // jump height 9 to 5, walk times 90 to 240, health 300 to 5000.
  g.w.settings.jump_height = 9;
  g.w.settings.walk_time = g.w.settings.base_walk_time = 90;
  g.p.health = 300;
  g.place(7, 0);
  const int64_t before = g.ctx.now();
  // An empty result means the game goes on. The single frame lasts 100 ms or more because the
  // death sound is waited out inside it.
  EXPECT_FALSE(g.play(1));
  EXPECT_GE(g.ctx.now() - before, 100);  // the whole death sound
  EXPECT_EQ(player_tile(g.w), (Tile{2, 0, 0}));
  EXPECT_EQ(g.p.health, 5000);
  EXPECT_EQ(g.w.settings.jump_height, 5);
  EXPECT_EQ(g.w.settings.walk_time, 240);
  EXPECT_EQ(g.w.settings.base_walk_time, 240);
  EXPECT_EQ(g.played("death.ogg").size(), 1u);
  EXPECT_EQ(g.played("respawn.ogg").size(), 1u);
}

TEST_F(Life, EnterCutsTheDeathSoundShort) {
  add_checkpoint(g.ctx, {.x = 1, .reach_sound = "none"});
  g.place(1, 0);
  g.play(2);
  g.place(7, 0);
  const int64_t before = g.ctx.now();
  // The key is scheduled beforehand because the wait happens inside play(1); pressed at 20 ms, it
  // must end the wait before 40 ms.
  g.h.window().press_at(before + 20, keys::Enter);
  g.h.window().release_at(before + 40, keys::Enter);
  g.play(1);
  EXPECT_LT(g.ctx.now() - before, 40);
  EXPECT_EQ(player_tile(g.w), (Tile{1, 0, 0}));
}

TEST_F(Life, DyingWithoutCheckpointResetsAndLeavesForTheMainMenu) {
  g.place(8, 0);
  // No checkpoint was touched, so play returns early with a destination, and the world has already
  // been emptied by then.
  std::optional<Next> next = g.play(500);
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<ToMainMenu>(*next));
  EXPECT_TRUE(g.w.records.hazards.empty());
  EXPECT_EQ(g.w.tiles.size(), 0u);
}

TEST_F(Life, CheckpointIsUsedOnce) {
  g.place(2, 0);
  g.play(2);
  // Stepping off and back on would sound the checkpoint again if it were still active.
  g.place(3, 0);
  g.play(2);
  g.place(2, 0);
  g.play(2);
  EXPECT_EQ(g.played("reach.ogg").size(), 1u);
  for (const auto& [voice, info] : g.h.audio().voices())
    EXPECT_FALSE(info.name == "flag.ogg" && info.state == VoiceState::Playing);
}

TEST_F(Life, HealthIsCappedAndZeroKills) {
  g.place(2, 0);
  g.play(2);
  // Tile 4 has neither lava nor a checkpoint, so only the health rules act here.
  g.place(4, 0);
  g.p.health = 7000;
  g.play(1);
  EXPECT_EQ(g.p.health, 5000);
  g.p.health = 0;
  g.play(1);
  EXPECT_EQ(player_tile(g.w), (Tile{2, 0, 0}));
  EXPECT_EQ(g.p.health, 5000);
}

TEST_F(Life, NoHazardActsWhileThePlayerIsCarried) {
  g.place(7, 0);
  // The flag is set by hand to stand on lava as if carried, with no door or lift involved.
  g.p.in_transit = 1;
  EXPECT_FALSE(g.play(50));
  EXPECT_TRUE(g.played("death.ogg").empty());
}

}  // namespace
}  // namespace ambiora::testing
