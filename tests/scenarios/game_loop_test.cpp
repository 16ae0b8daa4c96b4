// The game loop's commands that hand over: Escape, F5, the map builder and the environment menu.
#include "app/game_loop.h"

#include <algorithm>
#include <fstream>
#include <functional>

#include "app/loading.h"
#include "game_fixture.h"
#include "load_fixture.h"
#include "objects/hazards.h"
#include "objects/timers.h"
#include "package/compile.h"
#include "platform/file_io.h"
#include "platform/keys.h"
#include "world/geometry.h"
#include "world/loader.h"

namespace ambiora::testing {
namespace {

// An authored environment: content/<name> compiled to env/<name>.env and loaded.
// Further definition files go into the source folder beside environment.txt.
// With it, the map's start lies in a zone and the checker finds nothing to say.
const std::string kGlade = "zone\t0\t20\t0\t10\tGlade\r\n";

class AuthoredWorld : public GameWorld {
 public:
  explicit AuthoredWorld(const std::string& more = "",
                         const std::vector<std::pair<std::string, std::string>>& maps = {})
      : GameWorld(MapMode::TwoD, 20, 10) {
    const std::string name = "forest";
    source = h.dir / "content" / name;
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(h.dir / "env");
    std::ofstream(source / "environment.txt", std::ios::binary)
        << "mode\t2d\r\nmaxx\t20\r\nmaxy\t10\r\nplatform\t0\t20\t0\tgrass\r\n"
        << more;
    for (const auto& [file, text] : maps) std::ofstream(source / file, std::ios::binary) << text;
    // The sounds the map plays: the grass's steps, landing and jump, the camera over air.
    std::vector<uint8_t> sound = short_sound();
    for (const std::string& file : {"grassstep1", "grassstep2", "grassstep3", "grassstep4",
                                    "grassstep5", "grassland", "grassjump", "cameraair"})
      std::ofstream(source / (file + ".ogg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size()));
    compile_folder(source, h.dir / "env" / (name + ".env"), ctx.config.package_key, [](bool) {});
    Next loaded = load_environment(ctx, ToLoad{name + ".env"});
    EXPECT_TRUE(std::holds_alternative<ToGame>(loaded));
  }
  std::filesystem::path source;
};

TEST(GameLoop, EscapeLeavesToTheMainMenuOrEndsACommandLineStart) {
  GameWorld g(MapMode::TwoD, 20, 10);
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  // Held rather than tapped: tap() runs frames of its own and drops the Next they return, which is
  // what this test needs to see.
  g.hold(keys::Escape);
  std::optional<Next> next = g.play(10);
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<ToMainMenu>(*next));
  EXPECT_EQ(g.w.tiles.size(), 0u);
  EXPECT_EQ(g.w.current_package, "");

  GameWorld d(MapMode::TwoD, 20, 10);
  // With direct_load set, the same key ends the program and leaves the world as it was.
  d.ctx.direct_load = true;
  d.hold(keys::Escape);
  next = d.play(10);
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<ToExit>(*next));
  EXPECT_EQ(d.w.current_package, "forest.env");  // nothing is reset on the way out
}

TEST(GameLoop, TurningKeysAct3dOnly) {
  GameWorld g(MapMode::ThreeD, 20, 20, 2);
  g.w.tiles.add_3d(0, 20, 0, 20, 0, 0, "grass");
  // Both keys go down before the first frame. Facing starts at 0, so one turn of 45 degrees to the
  // left wraps to 315; had both acted, they would have cancelled out to 0. The second frame shows
  // that a held key does not turn again.
  g.hold(keys::Q);
  g.hold(keys::E);
  g.play(2);
  EXPECT_EQ(g.p.facing, 315);  // Q wins over E in the same frame
  g.let_go(keys::Q);
  g.let_go(keys::E);
  g.play(2);
  g.tap(keys::F);
  EXPECT_EQ(g.h.last_spoken(), "northwest, 315 degrees.");

  GameWorld flat(MapMode::TwoD, 20, 20);
  flat.tap(keys::E);
  EXPECT_EQ(flat.p.facing, 0);
}

TEST(GameLoop, F5RecompilesAndContinuesAtTheSamePlace) {
  AuthoredWorld g(kGlade);
  g.place(6, 0);
  g.hold(keys::F5);
  std::optional<Next> next = g.play(10);
  ASSERT_TRUE(next);
  ASSERT_TRUE(std::holds_alternative<ToLoad>(*next));
  const ToLoad& load = std::get<ToLoad>(*next);
  EXPECT_EQ(load.package, "forest.env");
  EXPECT_EQ(load.x, 6);
  EXPECT_TRUE(std::holds_alternative<ToGame>(load_environment(g.ctx, load)));
  EXPECT_EQ(g.p.x, 6);
  EXPECT_EQ(g.p.y, 0);
}

TEST(GameLoop, KeysNeedingTheSourceDoNothingWithoutIt) {
  GameWorld g(MapMode::TwoD, 20, 10);  // forest.env, but no content/forest
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  // These keys work on the files in content/forest. Without that folder the loop has to keep
  // running, and P must not start the builder.
  for (int key : {keys::F5, keys::Delete, keys::P}) g.tap(key);
  EXPECT_FALSE(g.play(10));
  EXPECT_TRUE(g.h.hp.shell.spawned.empty());
}

TEST(GameLoop, BuilderGetsItsArgumentsAndTheWindowHidesWhileItRuns) {
  AuthoredWorld g;
  g.place(3, 0);
  bool hidden_while_running = true;
  g.h.hp.shell.spawn_runs_ms = 200;
  // Runs whenever the window waits, which is how the test looks in while the game is blocked on
  // the builder. Only the first 150 of its 200 ms are sampled, leaving a margin before the window
  // comes back. Once seen visible, the flag stays false.
  g.h.window().on_wait = [&] {
    if (!g.h.hp.shell.spawned.empty() && g.ctx.now() < g.h.hp.shell.spawned.back().started_at + 150)
      hidden_while_running = hidden_while_running && !g.h.window().visible();
  };
  g.tap(keys::P);
  ASSERT_EQ(g.h.hp.shell.spawned.size(), 1u);
  const auto& run = g.h.hp.shell.spawned[0];
  EXPECT_EQ(run.program, "builder");
  // The mode, the package name without .env, the map file, then the player's x, y and z. The z is
  // passed in 2D as well.
  EXPECT_EQ(run.args, (std::vector<std::string>{"2d", "forest", "environment.txt", "3", "0", "0"}));
  EXPECT_TRUE(hidden_while_running);
  EXPECT_TRUE(g.h.window().visible());
  EXPECT_GE(g.ctx.now() - run.started_at, 200);
  EXPECT_FALSE(g.play(10));  // unchanged: the game goes on
}

TEST(GameLoop, BuilderChangesRecompileTheMap) {
  AuthoredWorld g(kGlade);
  g.place(3, 0);
  g.h.hp.shell.on_spawn = [&](const ScriptedShell::Spawned&) {
    std::ofstream(g.source / "environment.txt", std::ios::binary | std::ios::app)
        << "platform\t0\t20\t5\tgrass";
  };
  g.hold(keys::P);
  std::optional<Next> next = g.play(500);
  ASSERT_TRUE(next);
  ASSERT_TRUE(std::holds_alternative<ToLoad>(*next));
  EXPECT_EQ(std::get<ToLoad>(*next).x, 3);
}

// A failed start must also undo the hiding of the window, and the loop goes on without a Next.
TEST(GameLoop, BuilderThatCannotStartResumesTheGame) {
  AuthoredWorld g;
  g.h.hp.shell.spawn_succeeds = false;
  g.tap(keys::P);
  EXPECT_TRUE(g.h.window().visible());
  EXPECT_FALSE(g.play(10));
}

TEST(GameLoop, EnvironmentMenuMovesThePlayer) {
  AuthoredWorld g;
  // Delete, Down to "Move", Enter, then type 4,5 and Enter.
  auto& win = g.h.window();
  // Keys are scheduled on the virtual clock because the menu runs inside a single call to
  // game_frame. With presses 60 ms apart and releases after 20, the seventh press comes 365 ms
  // from now, well within the 1000 ms played.
  int64_t t = g.ctx.now() + 5;
  for (int key :
       {keys::Delete, keys::Down, keys::Enter, 5 /* 4 */, 51 /* , */, 6 /* 5 */, keys::Enter}) {
    win.press_at(t, key);
    win.release_at(t + 20, key);
    t += 60;
  }
  std::optional<Next> next = g.play(1000);
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<ToGame>(*next));
  EXPECT_EQ(g.p.x, 4);
  // The only platform is at y 0, so the move puts the player in mid-air without asking for ground.
  // The position is read as the loop is left, before another frame could start a fall.
  EXPECT_EQ(g.p.y, 5);
}

// Opens the environment menu with Delete and answers what it asks as it is said; the Next the
// game loop is left with.
std::optional<Next> with_menu(AuthoredWorld& g,
                              std::vector<std::pair<std::string, std::vector<int>>> script) {
  // Must exist before the frames run and stay alive until they end, since it supplies the keys as
  // the prompts are spoken.
  Answers answers(g.h, std::move(script));
  const int64_t t = g.ctx.now() + 5;
  g.h.window().press_at(t, keys::Delete);
  g.h.window().release_at(t + 20, keys::Delete);
  std::optional<Next> next = g.play(5000);
  // Fails when a prompt in the script was not reached, and names the last spoken line to show
  // where the dialogue stopped.
  EXPECT_TRUE(answers.done()) << "last said: " << g.h.last_spoken();
  return next;
}

// The interface sounds that menus played, in order.
std::vector<std::string> menu_sounds(const Harness& h) {
  std::vector<std::string> out;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  for (const auto& v : h.hp.audio.started)
    if (v.name.rfind("menu", 0) == 0) out.push_back(v.name);
  return out;
}

TEST(EnvironmentMenu, MoveTakesTwoOrThreeCoordinatesByMode) {
  struct Case {
    MapMode mode;
    std::string answer;
    Tile expected;
    bool no_z;
  };
  const Case cases[] = {
      {MapMode::TwoD, "4,5,9", {4, 5, 0}, false},  // z ignored
      {MapMode::TwoD, "7", {0, 0, 0}, false},      // no comma: nothing
      {MapMode::ThreeD, "4,5,2", {4, 5, 2}, false},
      {MapMode::ThreeD, "4,5", {0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    AuthoredWorld g;
    // Set after the load, so the same 2D map serves both modes and only the reading of the answer
    // differs.
    g.w.settings.mode = c.mode;
    g.place(0, 0, 0);
    std::vector<std::pair<std::string, std::vector<int>>> script{
        {"Environment Menu", {keys::Down, keys::Enter}},
        {"Enter coordinates you wish To move To", typed(c.answer)}};
    // A 3D answer without z brings up one more prompt, which needs its own Enter; the player then
    // stays at 0,0,0.
    if (c.no_z) script.push_back({"No z given.; Press enter to continue.", {keys::Enter}});
    std::optional<Next> next = with_menu(g, script);
    ASSERT_TRUE(next) << c.answer;
    EXPECT_TRUE(std::holds_alternative<ToGame>(*next)) << c.answer;
    EXPECT_EQ(player_tile(g.w), c.expected) << c.answer;
    EXPECT_EQ(g.h.said("No z given.; Press enter to continue."), c.no_z) << c.answer;
  }
}

TEST(EnvironmentMenu, FetchedItemIsPickedUpInTheNextFrameAndOnlyTheMenuClicks) {
  AuthoredWorld g("item\t9\t0\tlamp\tnone\tnone\r\nitem\t12\t0\tkey\tnone\tnone\r\n");
  // Gives the menus just these two sounds to play. The two Downs and the Enter in the environment
  // menu account for all three voices expected below, although the item menu receives the same
  // keys.
  interface_sounds(g.h, {"menuclick3.ogg", "menuenter2.ogg"});
  ASSERT_EQ(g.w.records.items.size(), 2u);
  g.place(3, 0);
  std::optional<Next> next =
      with_menu(g, {{"Environment Menu", {keys::Down, keys::Down, keys::Enter}},
                    {"pick an item.", {keys::Down, keys::Down, keys::Enter}}});
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<ToGame>(*next));
  // The environment menu clicks and chimes; the item menu is silent.
  EXPECT_EQ(menu_sounds(g.h),
            (std::vector<std::string>{"menuclick3.ogg", "menuclick3.ogg", "menuenter2.ogg"}));
  // Both items are still lying there: fetching only moves the player onto the chosen one, and the
  // pick-up is left to the game's frames.
  ASSERT_EQ(g.w.records.items.size(), 2u);
  EXPECT_EQ(player_tile(g.w), (Tile{g.w.records.items[1].x, g.w.records.items[1].y, 0}));
  // The loop was left for the menu and has to be entered again by hand, because play() calls
  // start() only the first time.
  g.start();
  g.play(5);
  ASSERT_EQ(g.w.records.inventory.size(), 1u);
  EXPECT_EQ(g.w.records.inventory[0].name, "key");
  ASSERT_EQ(g.w.records.items.size(), 1u);
  EXPECT_EQ(g.w.records.items[0].name, "lamp");
}

TEST(EnvironmentMenu, LoadMapCancelledKeepsTheMapOtherwiseLoadsTheNamedOne) {
  {
    AuthoredWorld g;
    const size_t tiles = g.w.tiles.size();
    // End and then Up lands on the entry before the last, which asks for the map's name.
    std::optional<Next> next =
        with_menu(g, {{"Environment Menu", {keys::End, keys::Up, keys::Enter}},
                      {"enter the name of the map to travel to.", {keys::Escape}}});
    ASSERT_TRUE(next);
    EXPECT_TRUE(std::holds_alternative<ToGame>(*next));
    EXPECT_EQ(g.w.current_package, "forest.env");
    EXPECT_EQ(g.w.tiles.size(), tiles);
  }
  AuthoredWorld g("", {{"cave.txt", "mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\nplatform\t0\t9\t4\tstone"}});
  std::optional<Next> next =
      with_menu(g, {{"Environment Menu", {keys::End, keys::Up, keys::Enter}},
                    {"enter the name of the map to travel to.", typed("cave.txt")}});
  ASSERT_TRUE(next);
  ASSERT_TRUE(std::holds_alternative<ToLoad>(*next));
  const ToLoad& load = std::get<ToLoad>(*next);
  // The map comes from the same package, and the coordinates of -1 show that no place is carried
  // over, unlike after F5.
  EXPECT_EQ(std::tie(load.package, load.map, load.direct, load.x, load.y, load.z),
            std::make_tuple("forest.env", "cave.txt", false, -1, -1, -1));
  EXPECT_EQ(g.w.tiles.size(), 0u);  // reset before the load
  ASSERT_TRUE(std::holds_alternative<ToGame>(load_environment(g.ctx, load)));
  // Stone at y 4 comes from cave.txt, and the empty tile at y 0 shows that the grass of the first
  // map is gone.
  EXPECT_EQ(g.w.tile_at(3, 4, 0), "stone");
  EXPECT_EQ(g.w.tile_at(3, 0, 0), "");
}

// A key whose release another screen saw counts again at its next press: the first Delete
// after leaving the menu opens it again, and Escape there leaves the menu, not the map.
TEST(EnvironmentMenu, TheFirstPressAfterTheMenuCounts) {
  AuthoredWorld g;
  for (int round = 0; round < 2; ++round) {
    // Needed in both rounds, since leaving for the menu ends the loop and play() would not enter
    // it a second time.
    g.start();
    int64_t t = g.ctx.now() + 5;
    for (int key : {keys::Delete, keys::Escape}) {
      // Delete is released 20 ms after its press, when the menu is already open, so the game loop
      // does not see the release. Escape follows 60 ms after the Delete, while the menu is still
      // up.
      g.h.window().press_at(t, key);
      g.h.window().release_at(t + 20, key);
      t += 60;
    }
    std::optional<Next> next = g.play(500);
    ASSERT_TRUE(next) << round;
    // Had the second Delete been ignored, Escape would have reached the game loop and given
    // ToMainMenu.
    EXPECT_TRUE(std::holds_alternative<ToGame>(*next)) << round;
  }
  EXPECT_EQ(g.said_count("Environment Menu"), 2u);
}

// Every key and happening that used to end in silence says what happened.
TEST(GameLoop, NoActionEndsInSilence) {
  const std::string no_source = "This package has no source folder here.";
  struct Case {
    const char* what;
    std::function<void(AuthoredWorld&)> setup;
    std::vector<std::vector<int>> presses;  // chords, one after another
    std::string said;
  };
  const auto without_source = [](AuthoredWorld& g) { remove_tree(g.h.dir / "content"); };
  const auto die_here = [](AuthoredWorld& g) {
    add_hazard(g.ctx, boxed<Hazard>({3, 3, 0, 0, 0, 0}));  // no death sound: nothing else heard
    g.place(3, 0);
  };
  const std::vector<Case> cases = {
      {"Q in a 2D map", {}, {{keys::Q}}, "Turning works only in 3D maps."},
      {"E in a 2D map", {}, {{keys::E}}, "Turning works only in 3D maps."},
      {"F in a 2D map", {}, {{keys::F}}, "Facing works only in 3D maps."},
      {"Delete, no source folder", without_source, {{keys::Delete}}, no_source},
      {"F5, no source folder", without_source, {{keys::F5}}, no_source},
      {"P, no source folder", without_source, {{keys::P}}, no_source},
      {"Delete, the source changed",
       [](AuthoredWorld& g) {
         std::ofstream(g.source / "environment.txt", std::ios::app) << "sign\t1\t0\tNew\r\n";
       },
       {{keys::Delete}},
       "This package was not compiled from its source folder as it is now. F5 compiles it."},
      {"P, no map builder",
       [](AuthoredWorld& g) { g.h.hp.shell.spawn_succeeds = false; },
       {{keys::P}},
       "No map builder is installed."},
      {"a scan that finds nothing",
       [](AuthoredWorld& g) {
         g.w.tiles.clear();
         g.w.settings.spy = 1;
       },
       {{keys::LeftShift, keys::Up}},
       "Nothing"},
      {"a death with no checkpoint", die_here, {}, "You died."},
      {"a death with a checkpoint",
       [&](AuthoredWorld& g) {
         die_here(g);
         g.p.respawn_x = 1, g.p.respawn_y = 0, g.p.respawn_z = 0;
       },
       {},
       "You died."},
  };
  for (const Case& c : cases) {
    AuthoredWorld g;
    if (c.setup) c.setup(g);
    const size_t before = g.h.spoken().size();
    g.start();
    for (const auto& chord : c.presses) {
      if (chord.size() == 1)
        g.h.window().tap(chord[0]);
      else
        g.h.window().chord({chord[0], chord[1]});
    }
    g.play(300);
    const auto said = g.h.spoken();
    EXPECT_NE(std::find(said.begin() + long(before), said.end(), c.said), said.end())
        << c.what << ": said " << ::testing::PrintToString(said);
  }
}

TEST(GameLoop, ALoadOnATileOfNoZoneSaysNoLocation) {
  AuthoredWorld plain;
  EXPECT_TRUE(plain.h.said("No location"));
  AuthoredWorld zoned(kGlade);
  EXPECT_TRUE(zoned.h.said("Glade"));
  EXPECT_FALSE(zoned.h.said("No location"));
}

TEST(GameLoop, F5OffersTheCompileFindingsBeforeTheGameGoesOn) {
  AuthoredWorld g(kGlade + "dor\t1\r\n");  // an unknown keyword: one finding
  g.h.window().idle_close_ms = 5000;
  g.start();
  int64_t t = g.ctx.now() + 5;
  // F5; Enter hears the finding; past it to the way back, and Enter.
  for (int key : {keys::F5, keys::Enter, keys::Down, keys::Down, keys::Enter}) {
    g.h.window().press_at(t, key);
    g.h.window().release_at(t + 20, key);
    t += 200;
  }
  std::optional<Next> next = g.play(2000);
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<ToLoad>(*next));  // the game goes on, reloaded
  EXPECT_TRUE(g.h.said("1 warning. Press Enter to hear it."));
  EXPECT_TRUE(g.h.said("back to the game"));
}

// Walking into a wall sounds it once; a new press against it sounds it again.
TEST(GameLoop, EachNewPressIntoAWallIsHeard) {
  GameWorld g(MapMode::TwoD, 20, 10);
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  g.w.tiles.add_2d(5, 5, 0, 3, "wall");
  g.sounds({"wall.ogg"});
  g.place(4, 0);
  g.hold(keys::Right);  // held: one bump, however long
  g.play(1000);
  g.let_go(keys::Right);
  g.play(300);
  EXPECT_EQ(g.p.x, 4);
  EXPECT_EQ(g.played("wall.ogg").size(), 1u);
  g.tap(keys::Right);
  g.play(300);
  EXPECT_EQ(g.played("wall.ogg").size(), 2u);
}

}  // namespace
}  // namespace ambiora::testing

namespace ambiora::testing {
namespace {

// Standing still, the game waits for what is due instead of running a frame every millisecond:
// a timer still ticks on its millisecond, and a key pressed meanwhile is answered in the frame
// right after it.
TEST(GameRest, StandingStillTheLoopWaitsForWhatIsDue) {
  GameWorld g(MapMode::TwoD, 20, 10);
  g.sounds({"tick.ogg"});
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  g.place(2, 0);
  Timer timer = boxed<Timer>({10, 12, 0, 0, 0, 0});
  timer.interval = 700;
  timer.kind = TimerKind::Harm;
  timer.tick_sound = "tick.ogg";
  timer.inside_sound = "none";
  add_timer(g.ctx, timer);
  const int64_t added = g.ctx.now();
  const int64_t press = added + 3'000;
  g.h.window().press_at(press, keys::H);
  g.h.window().release_at(press + 30, keys::H);
  const int64_t waits_before = g.h.window().waits();
  std::vector<int64_t> heard;
  size_t said = g.h.spoken().size(), ticks = 0;
  int64_t health_said_at = -1;
  g.play(7'100, [&] {
    for (; ticks < g.played("tick.ogg").size(); ++ticks)
      heard.push_back(g.played("tick.ogg")[ticks].started_at);
    if (g.h.spoken().size() > said && health_said_at < 0) health_said_at = g.ctx.now();
  });
  ASSERT_EQ(heard.size(), 10u);
  for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], added + 700 * int64_t(i + 1));
  EXPECT_EQ(health_said_at, press + 1);
  // Seven seconds: a few rests a second and a few frames around each tick and the key, not
  // seven thousand frames.
  EXPECT_LT(g.h.window().waits() - waits_before, 400) << g.h.window().waits() - waits_before;
}

}  // namespace
}  // namespace ambiora::testing
