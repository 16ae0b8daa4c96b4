// Elevator panels and travel points.
#include "app/loading.h"
#include "game/movement.h"
#include "game_fixture.h"
#include "objects/panels.h"
#include "objects/signs.h"
#include "objects/travel_points.h"
#include "package/package.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// Exercises elevator panels, which open a floor menu on Enter and carry the player level by level,
// and travel points, which move the player within a map or return a Next value that leaves it.
// Menus run inside the game loop, so the elevator tests schedule their key presses ahead in
// virtual time and then play frames. The travel tests check both the returned destination and the
// emptied world, and the last one writes a real package to disk and loads it through that
// destination.
class Elevator : public ::testing::Test {
 protected:
  Elevator() : g(MapMode::ThreeD, 10, 10, 20) {
    g.w.tiles.add_3d(0, 10, 0, 10, 0, 20, "metal");
    g.sounds({"start.ogg", "ride.ogg", "floor.ogg", "arrive.ogg"});
    ElevatorPanel panel = boxed<ElevatorPanel>({0, 2, 0, 2, 0, 20});
    panel.step_time = 100;
    panel.start_sound = "start.ogg";
    panel.ride_sound = "ride.ogg";
    panel.arrive_sound = "arrive.ogg";
    panel.floor_sound = "floor.ogg";
    // Three floors of height 5 put the stops at levels 0, 5 and 10, so the player at level 0
    // starts on floor 1.
    panel.floors = 3;
    panel.floor_height = 5;
    add_panel(g.ctx, panel);
    g.place(1, 1, 0);
  }
  // Enter, then Down `downs` times and Enter in the floor menu.
  void choose(int downs) {
    // Key presses are 10 to 20 ms apart and each key is released before the next. For three downs,
    // Enter falls at 0, Down at 10, 30 and 50, and Enter at 70 ms. The first Down lands on the
    // first item, so the number of downs is the number of the item chosen.
    int64_t t = g.ctx.now();
    g.h.window().press_at(t, keys::Enter);
    g.h.window().release_at(t + 5, keys::Enter);
    for (int i = 0; i < downs; ++i) {
      g.h.window().press_at(t + 10 + 20 * i, keys::Down);
      g.h.window().release_at(t + 20 + 20 * i, keys::Down);
    }
    g.h.window().press_at(t + 10 + 20 * downs, keys::Enter);
    g.h.window().release_at(t + 20 + 20 * downs, keys::Enter);
  }
  GameWorld g;
};

TEST_F(Elevator, RideToTheThirdFloorPassesTwoFloorsThenArrives) {
  choose(3);
  std::vector<int64_t> levels;
  int64_t in_transit_frames = 0;
  g.play(2000, [&] {
    if (levels.empty() || levels.back() != g.p.z) levels.push_back(g.p.z);
    in_transit_frames += g.p.in_transit;
  });
  EXPECT_EQ(g.ctx.menu.item(3).text, "floor 3");
  EXPECT_EQ(g.ctx.menu.item(4).text, "cancel");
  EXPECT_EQ(g.p.z, 10);
  // The starting level counts too: 0 to 10 makes 11 entries.
  EXPECT_EQ(levels.size(), 11u);
  // Ten levels at 100 ms each take about 1000 ms, and the callback adds the flag once per frame of
  // about a millisecond.
  EXPECT_GT(in_transit_frames, 900);
  EXPECT_EQ(g.p.in_transit, 0);
  ASSERT_EQ(g.played("ride.ogg").size(), 1u);
  EXPECT_TRUE(g.played("ride.ogg")[0].loop);
  EXPECT_EQ(g.played("ride.ogg")[0].volume_mb, -8000);
  EXPECT_EQ(g.played("floor.ogg").size(), 2u);
  ASSERT_EQ(g.played("arrive.ogg").size(), 1u);
  // Arrival must come at least one full step after the second floor sound, not together with it.
  EXPECT_GE(g.played("arrive.ogg")[0].started_at, g.played("floor.ogg")[1].started_at + 100);
  for (const auto& [voice, info] : g.h.audio().voices())
    EXPECT_FALSE(info.name == "ride.ogg" && info.state == VoiceState::Playing);
}

TEST_F(Elevator, TheCurrentFloorAndCancelDoNothingAndASignTakesEnter) {
  // Item 1 is the floor the player is already on and item 4 is cancel; neither may start a ride.
  choose(1);
  g.play(300);
  choose(4);
  g.play(300);
  EXPECT_TRUE(g.played("start.ogg").empty());
  add_sign(g.ctx, {.x = 1, .y = 1, .has_sound = 0, .text = "Lift", .press_sound = "none"});
  g.tap(keys::Enter);
  g.play(30);
  EXPECT_TRUE(g.played("start.ogg").empty());
  EXPECT_TRUE(g.h.said("Lift"));
}

TEST_F(Elevator, ResetPanelsEndsTheRide) {
  choose(2);
  // A ride to floor 2 takes five steps of 100 ms, so 250 ms is in the middle of it. The assertion
  // below makes sure there is a ride to end.
  g.play(250);
  ASSERT_EQ(g.p.in_transit, 1);
  reset_panels(g.ctx);
  EXPECT_EQ(g.p.in_transit, 0);
  EXPECT_EQ(g.w.records.panels.front().riding, 0);
  for (const auto& [voice, info] : g.h.audio().voices())
    EXPECT_FALSE(info.name == "ride.ogg" && info.state == VoiceState::Playing);
}

// A second panel over the first one's box: its menu comes next when the first one's menu
// starts no ride, and never after a ride has started.
TEST_F(Elevator, OverlappingPanelsOfferTheirMenusInListOrderUntilARideStarts) {
  g.sounds({"start.ogg", "ride.ogg", "floor.ogg", "arrive.ogg", "start2.ogg"});
  // This box covers just the player's column, and its two floors lie at levels 0 and 3, so the
  // final level tells which panel carried the player.
  ElevatorPanel second = boxed<ElevatorPanel>({1, 1, 1, 1, 0, 20});
  second.step_time = 100;
  second.start_sound = "start2.ogg";
  second.floors = 2;
  second.floor_height = 3;
  add_panel(g.ctx, second);
  g.h.window().idle_close_ms = 5'000;  // a menu left waiting ends the test
  struct Case {
    std::vector<int> keys;  // after Enter, in the menus
    size_t menus;
    std::string start;  // the start sound heard, if any
    int64_t z;
  };
  // In the first case Escape leaves the first menu and floor 2 of the second leads to level 3. In
  // the second, floor 2 of the first panel leads to level 5 and the second menu must not open. In
  // the third, floor 1 is the current floor, and End then Enter cancels the second menu.
  const Case cases[] = {
      {{keys::Escape, keys::Down, keys::Down, keys::Enter}, 2, "start2.ogg", 3},
      {{keys::Down, keys::Down, keys::Enter}, 1, "start.ogg", 5},
      {{keys::Down, keys::Enter, keys::End, keys::Enter}, 2, "", 0},  // same floor, cancel
  };
  for (const Case& c : cases) {
    // The cases share one world, so the ride, the position and the started sounds are reset each
    // time; spoken text is kept, which is why menus are counted as a difference.
    reset_panels(g.ctx);
    g.place(1, 1, 0);
    g.h.hp.audio.started.clear();
    const size_t menus_before = g.said_count("Select a floor.");
    int64_t t = g.ctx.now() + 5;
    std::vector<int> pressed{keys::Enter};
    pressed.insert(pressed.end(), c.keys.begin(), c.keys.end());
    for (int key : pressed) {
      g.h.window().press_at(t, key);
      g.h.window().release_at(t + 10, key);
      t += 20;
    }
    g.play(1500);
    EXPECT_EQ(g.said_count("Select a floor.") - menus_before, c.menus) << c.z;
    EXPECT_EQ(g.played("start.ogg").size(), c.start == "start.ogg" ? 1u : 0u);
    EXPECT_EQ(g.played("start2.ogg").size(), c.start == "start2.ogg" ? 1u : 0u);
    EXPECT_EQ(g.p.z, c.z);
  }
}

// The fields are filled by position: own tile, destination tile, spoken text, map, package,
// automatic flag. The package is the same for each point built here.
TravelPoint point(Tile at, std::string map, Tile dest, int64_t auto_travel = 0) {
  return TravelPoint{
      at.x,           at.y,         at.z,       dest.x, dest.y, dest.z, "Through the gate.",
      std::move(map), "forest.env", auto_travel};
}

TEST(TravelPoints, EnterOnTheSameMapMovesAndKeepsTheLevelWithDestzMinusOne) {
  GameWorld g(MapMode::ThreeD, 20, 20, 5);
  g.w.tiles.add_3d(0, 20, 0, 20, 0, 5, "grass");
  // A destination level of -1 keeps the current one, so (7, 8, -1) reached from level 2 becomes
  // (7, 8, 2).
  add_travel_point(g.ctx, point({3, 3, 2}, "environment.txt", {7, 8, -1}), "");
  g.place(3, 3, 2);
  g.tap(keys::Enter);
  EXPECT_EQ(player_tile(g.w), (Tile{7, 8, 2}));
  EXPECT_TRUE(g.h.said("Through the gate."));
  EXPECT_EQ(g.w.records.travel_points.size(), 1u);  // nothing reloaded
}

TEST(TravelPoints, LeavingTheMapResetsAndLoadsOrShowsTheMainMenu) {
  struct Case {
    std::string map;
    int64_t auto_travel;
    bool main_menu;
  };
  // Maps ".." and "none" lead to the main menu. With direct_load set, "environment.txt" gives a
  // load here, unlike the move within the map in the test above.
  for (const Case& c : {Case{"..", 0, true}, Case{"none", 1, true}, Case{"cave.txt", 0, false},
                        Case{"environment.txt", 1, false}}) {
    GameWorld g(MapMode::TwoD, 20, 5);
    g.w.tiles.add_2d(0, 20, 0, 0, "grass");
    g.ctx.direct_load = true;
    add_travel_point(g.ctx, point({3, 0, 0}, c.map, {7, 0, -1}, c.auto_travel), "");
    g.place(3, 0);
    g.hold(keys::Enter);
    std::optional<Next> next = g.play(5);
    ASSERT_TRUE(next) << c.map;
    EXPECT_TRUE(g.h.said("Through the gate."));
    // The world is already empty when play returns, so ToLoad has to carry everything the loader
    // needs.
    EXPECT_TRUE(g.w.records.travel_points.empty());
    EXPECT_EQ(g.w.tiles.size(), 0u);
    if (c.main_menu) {
      EXPECT_TRUE(std::holds_alternative<ToMainMenu>(*next)) << c.map;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ToLoad>(*next)) << c.map;
    const ToLoad& load = std::get<ToLoad>(*next);
    EXPECT_EQ(load.package, "forest.env");
    EXPECT_EQ(load.map, c.map);
    EXPECT_TRUE(load.direct);
    EXPECT_EQ(load.x, 7);
    // The -1 is passed on unchanged, not turned into a level here.
    EXPECT_EQ(load.z, -1);
  }
}

// Another environment is reached by any path that stays in env/, sub-folders included, when the
// code matches; a path that leaves env/ is dropped, and an empty one leads to the main menu.
TEST(TravelPoints, TargetsInsideTheEnvFolderAreKeptThoseLeavingItDropped) {
  GameWorld g(MapMode::TwoD, 20, 5);
  const std::filesystem::path deep = g.h.dir / "env" / "sub" / "deep.env";
  std::filesystem::create_directories(deep.parent_path());
  // Fields are separated by tabs and lines by CRLF. The platform line lays stone on row 2 from x =
  // 0 to 9, which the loaded map is checked for at the end.
  const std::string text =
      "envpassword\tpw\r\nmode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\nplatform\t0\t9\t2\tstone";
  PackageWriter writer(g.ctx.config.package_key);
  ASSERT_TRUE(writer.create(deep.string()));
  ASSERT_TRUE(writer.add("environment.txt",
                         std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  // The package must be complete on disk before add_travel_point checks a code against it and
  // before it is copied below.
  ASSERT_TRUE(writer.close());

  struct Case {
    std::string environment, code;
    bool kept;
  };
  // Paths are judged as written, not by where they end up: "sub/../sub/deep.env" and the absolute
  // path both name the real package and are still dropped, while a leading "./" is accepted. The
  // value ".." is kept with an empty code but dropped with "pw".
  const Case cases[] = {
      {"sub/deep.env", "pw", true},
      {"sub/deep.env", "wrong", false},
      {"./sub/deep.env", "pw", true},
      {"sub/../sub/deep.env", "pw", false},
      {"../env/sub/deep.env", "pw", false},
      {deep.string(), "pw", false},
      {"", "", true},
      {"..", "", true},
      {"none", "", true},
      {"..", "pw", false},
  };
  for (const Case& c : cases) {
    // Clearing first means the count afterwards is 0 or 1 for this case alone.
    clear_travel_points(g.ctx);
    TravelPoint tp{3, 0, 0, 1, 2, 0, "Off we go.", "environment.txt", c.environment, 0};
    add_travel_point(g.ctx, tp, c.code);
    EXPECT_EQ(g.w.records.travel_points.size(), c.kept ? 1u : 0u) << c.environment;
  }

  for (const std::string environment : {"sub/deep.env", "", ".."}) {
    GameWorld t(MapMode::TwoD, 20, 5);
    // Each world has its own folder, so the package is copied in before the travel point that
    // refers to it is added.
    std::filesystem::create_directories(t.h.dir / "env" / "sub");
    std::filesystem::copy_file(deep, t.h.dir / "env" / "sub" / "deep.env");
    add_travel_point(t.ctx, {3, 0, 0, 1, 2, 0, "Off we go.", "environment.txt", environment, 0},
                     environment == "sub/deep.env" ? "pw" : "");
    t.place(3, 0);
    t.hold(keys::Enter);
    std::optional<Next> next = t.play(5);
    ASSERT_TRUE(next) << environment;
    if (environment != "sub/deep.env") {
      EXPECT_TRUE(std::holds_alternative<ToMainMenu>(*next));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ToLoad>(*next));
    // Carries the returned destination through the real loader; the stone at (5, 2) and the player
    // at (1, 2) show that both the map and the arrival tile were applied.
    ASSERT_TRUE(std::holds_alternative<ToGame>(load_environment(t.ctx, std::get<ToLoad>(*next))));
    EXPECT_EQ(t.w.tile_at(5, 2, 0), "stone");
    EXPECT_EQ(player_tile(t.w), (Tile{1, 2, 0}));
  }
}

}  // namespace
}  // namespace ambiora::testing
