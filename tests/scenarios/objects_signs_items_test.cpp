// Signs read on Enter, and items picked up into the inventory.
#include "game/movement.h"
#include "game_fixture.h"
#include "objects/items.h"
#include "objects/signs.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// Reads signs and picks up items at x = 3 on a strip of grass, in simulated time. Each test puts
// its signs or items on the player's tile, presses Enter or S or just lets time pass, then checks
// the spoken lines, the sounds played and the items left in the world.
class SignsAndItems : public ::testing::Test {
 protected:
  SignsAndItems() : g(MapMode::TwoD, 20, 5) {
    g.w.tiles.add_2d(0, 20, 0, 0, "grass");
    g.sounds({"signpress.ogg", "bell.ogg", "coin.ogg", "pickup.ogg"});
    g.place(3, 0);
  }
  GameWorld g;
};

TEST_F(SignsAndItems, SignTextFollowsThePressSoundByJustOver20Ms) {
  add_sign(g.ctx, {.x = 3, .text = "Welcome to the forest."});
  int64_t spoken_at = 0;
  g.hold(keys::Enter);
  g.play(100, [&] {
    // Zero means not heard yet, so only the first sighting of the text sets the time; if it is
    // never heard, the difference below cannot exceed 20.
    if (!spoken_at && g.h.said("Welcome to the forest.")) spoken_at = g.ctx.now();
  });
  ASSERT_EQ(g.played("signpress.ogg").size(), 1u);
  const int64_t pressed_at = g.played("signpress.ogg")[0].started_at;
  EXPECT_GT(spoken_at - pressed_at, 20);
  EXPECT_LE(spoken_at - pressed_at, 22);
  EXPECT_EQ(g.said_count("Welcome to the forest."), 1u);
}

TEST_F(SignsAndItems, TwoSignsOnOneTileSpeakTheLastDeclaredFirst) {
  add_sign(g.ctx, {.x = 3, .has_sound = 0, .text = "first", .press_sound = "bell.ogg"});
  add_sign(g.ctx, {.x = 3, .has_sound = 0, .text = "second", .press_sound = "none"});
  g.tap(keys::Enter);
  g.play(50);
  std::vector<std::string> said = g.h.spoken();
  auto second = std::find(said.begin(), said.end(), "second");
  auto first = std::find(said.begin(), said.end(), "first");
  ASSERT_NE(second, said.end());
  EXPECT_LT(second, first);
  EXPECT_EQ(g.played("bell.ogg").size(), 1u);
  EXPECT_TRUE(g.played("signpress.ogg").empty());  // "none" plays nothing
}

TEST_F(SignsAndItems, PressingAgainRestartsTheWaitAndSpeaksOnce) {
  add_sign(g.ctx, {.x = 3, .text = "Welcome"});
  g.tap(keys::Enter);
  g.play(10);
  g.tap(keys::Enter);
  g.play(10);
  EXPECT_EQ(g.said_count("Welcome"), 0u);
  // This covers the wait counted from the second press. A count of one shows that the first
  // press's wait was replaced, not queued beside it.
  g.play(20);
  EXPECT_EQ(g.said_count("Welcome"), 1u);
}

TEST_F(SignsAndItems, ItemsOnOneTileArePickedUpInDeclarationOrderAndStack) {
  g.tap(keys::S);
  EXPECT_EQ(g.h.last_spoken(), "no items.");
  place_item(g.ctx, {.x = 3,
                     .loop_sound = "coin.ogg",
                     .pickup_sound = "pickup.ogg",
                     .name = "key",
                     .description = "a brass key"});
  place_item(g.ctx, {.x = 3, .pickup_sound = "none", .name = "map", .description = "a torn map"});
  place_item(g.ctx,
             {.x = 3, .pickup_sound = "pickup.ogg", .name = "key", .description = "another key"});
  place_item(g.ctx,
             {.x = 9, .pickup_sound = "pickup.ogg", .name = "rope", .description = "a rope"});
  g.play(2);
  // Two keys play the sound and the map, set to "none", does not. Only the rope at x = 9 stays in
  // the world.
  EXPECT_EQ(g.played("pickup.ogg").size(), 2u);
  EXPECT_EQ(g.w.records.items.size(), 1u);
  for (const auto& [voice, info] : g.h.audio().voices())
    EXPECT_FALSE(info.name == "coin.ogg" && info.state == VoiceState::Playing);
  // The answer is 1 although two keys are held, so it tells presence, not the number; names are
  // case-sensitive.
  EXPECT_EQ(has_item(g.ctx, "key"), 1);
  EXPECT_EQ(has_item(g.ctx, "Key"), 0);
  g.tap(keys::S);
  // Stacking goes by name, and the stack keeps the description of the first key picked up.
  EXPECT_EQ(g.h.last_spoken(), "a brass key, you have 2. a torn map, you have 1. ");
}

}  // namespace
}  // namespace ambiora::testing
