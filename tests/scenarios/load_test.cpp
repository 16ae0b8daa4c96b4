// Loading compiled environments on the headless platform: records, sounds, messages.
#include <algorithm>
#include <tuple>

#include "app/game_loop.h"
#include "app/loading.h"
#include "load_fixture.h"
#include "objects/reset.h"
#include "package/compile.h"
#include "world/loader.h"

namespace ambiora::testing {
namespace {

// Tests share one pattern: environment() writes a source folder and compiles it into env/, load()
// runs the loader on that package, and the checks then read the world and what the headless audio
// recorded. The loader blocks until it has finished, so keys and window callbacks a test relies on
// must be set up before load().
class Loading : public ::testing::Test {
 protected:
  Loading() {
    // 2^40 ms is about 35 years of test time, so the idle close cannot cut a long load short.
    h.window().idle_close_ms = int64_t(1) << 40;
    interface_sounds(h);
  }

  // Writes content/<name> with the definition and sounds, and compiles it into env/.
  void environment(const std::string& name, const std::string& definition,
                   const std::vector<std::pair<std::string, int>>& sounds = {}) {
    const auto source = h.dir / "content" / name;
    write_file(source / "environment.txt", definition);
    for (const auto& [file, ms] : sounds) write_file(source / file, wav(ms));
    std::filesystem::create_directories(h.dir / "env");
    // The package is written with the key in the harness's own config, the same context that
    // load() later hands to the loader.
    const CompileResult r =
        compile_folder(source, h.dir / "env" / (name + ".env"), h.ctx.config.package_key, {});
    // A failed ASSERT leaves only this helper: the test is marked as failed, but its next line
    // still runs.
    ASSERT_TRUE(r.written());
  }

  Next load(ToLoad request) { return load_environment(h.ctx, request); }

  // Copies of the voices in the order they were started, holding the values they had at the start;
  // later volume changes show only through live(). The wind, for instance, reads -8400 here and
  // -1000 there.
  std::vector<HeadlessAudio::VoiceInfo> started(std::string_view file) const {
    std::vector<HeadlessAudio::VoiceInfo> out;
    for (const auto& v : h.hp.audio.started)
      if (v.name == file) out.push_back(v);
    return out;
  }
  // Returns the first voice of that name as it is now, or nullptr when there is none, so a caller
  // has to check before it reads the state.
  const HeadlessAudio::VoiceInfo* live(std::string_view file) const {
    for (const auto& [id, v] : h.hp.audio.voices())
      if (v.name == file) return &v;
    return nullptr;
  }

  // Must stay declared before world: members are initialized in this order, and world binds to a
  // part of h.
  Harness h;
  World& world = h.ctx.world;
};

// The player starts at 3,1, which puts the door at 5,1 two tiles to the right and the sign at 2,1
// one tile to the left. The expected pans and volumes follow from these distances.
const std::string kCave =
    "mode\t2d\r\nmaxx\t20\r\nmaxy\t10\r\nstartx\t3\r\nstarty\t1\r\n"
    "platform\t0\t20\t0\tgrass\r\n"
    "door\t5\t1\t9\t1\tdoor.ogg\tnone\tnone\tnone\t100\t1\r\n"
    "amb\t0\t20\t0\t10\twind.ogg\t100\t-10\r\n"
    "sign\t2\t1\tHello\r\n";

TEST_F(Loading, FillsTheRecordsAndStartsTheSounds) {
  environment("cave", kCave, {{"door.ogg", 2000}, {"wind.ogg", 2000}, {"sign.ogg", 2000}});
  const Next next = load({"cave.env"});
  EXPECT_TRUE(std::holds_alternative<ToGame>(next));
  EXPECT_EQ(world.current_package, "cave.env");
  // The request names no map, so the loader falls back to environment.txt.
  EXPECT_EQ(world.current_map_file, "environment.txt");
  EXPECT_EQ(world.player.x, 3);
  EXPECT_EQ(world.player.y, 1);
  // The map has no starting_health line; 5000 is the default, and the player's health is taken
  // from it.
  EXPECT_EQ(world.settings.starting_health, 5000);
  EXPECT_EQ(world.player.health, 5000);
  EXPECT_EQ(world.tile_at(4, 0, 0), "grass");
  ASSERT_EQ(world.records.doors.size(), 1u);
  ASSERT_EQ(world.records.signs.size(), 1u);
  // The list is needed only while loading. It has to be empty once the ambience plays at its own
  // volume.
  EXPECT_TRUE(world.records.ambience_starts.empty());
  EXPECT_EQ(world.loading_sound, -1);

  const auto door = started("door.ogg");
  ASSERT_EQ(door.size(), 1u);
  EXPECT_TRUE(door[0].loop);
  EXPECT_EQ(door[0].pan, 44);  // two tiles to the right
  // Volumes are in hundredths of a decibel: two tiles at the default volume step of 1 give 2 dB,
  // hence -200.
  EXPECT_EQ(door[0].volume_mb, -200);
  // One tile to the left at the default pan step of 22; the door's 44 is the same step taken
  // twice.
  EXPECT_EQ(started("sign.ogg").at(0).pan, -22);

  // The ambience started silent and now plays from its start at its own volume.
  EXPECT_EQ(started("wind.ogg").at(0).volume_mb, -8400);  // -80, 3 tiles away and 1 below
  const auto* wind = live("wind.ogg");
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->state, VoiceState::Playing);
  // The amb line ends in -10 decibels, which is -1000 in hundredths.
  EXPECT_EQ(wind->volume_mb, -1000);
  EXPECT_EQ(wind->position_ms, 0);
  // Together with position 0 this shows that the sound was restarted when the load ended, rather
  // than turned up in the middle of its silent run.
  EXPECT_EQ(wind->started_at, h.ctx.now());

  // Every line played the loading tick on the interface pool.
  const auto ticks = started("load.ogg");
  ASSERT_FALSE(ticks.empty());
  for (const auto& t : ticks) {
    EXPECT_EQ(t.volume_mb, -800);
    // The test WAV has a rate of 8000, and each tick gets a pitch between 94 and 109 percent of
    // it, so the bounds are 7520 and 8720.
    EXPECT_GE(t.frequency, 8000 * 94 / 100);
    EXPECT_LE(t.frequency, 8000 * 109 / 100);
  }
}

TEST_F(Loading, TheCallersStartPositionBeatsTheFileAndMapNamesIgnoreCase) {
  // No sound files are given here: a map whose door.ogg, wind.ogg and sign.ogg are absent still
  // compiles and loads.
  environment("cave", kCave);
  // The request starts the player at 4,2, while the file says 3,1.
  EXPECT_TRUE(std::holds_alternative<ToGame>(load({"cave.env", "ENVIRONMENT.TXT", 0, 4, 2, 0})));
  EXPECT_EQ(world.player.x, 4);
  EXPECT_EQ(world.player.y, 2);
  // The name is kept as the caller spelled it, although the entry was found under lower case.
  EXPECT_EQ(world.current_map_file, "ENVIRONMENT.TXT");
}

TEST_F(Loading, MissingMapsAndDamagedPackagesAreToldApart) {
  environment("cave", kCave);
  write_file(h.dir / "env" / "junk.env", std::string("this is not a package at all"));
  // This file exists and can be reached from env/ by ../content/secret.env. The load must still
  // answer as for a package that is not there.
  write_file(h.dir / "content" / "secret.env", std::string("2zlp"));
  {
    // A package whose map entry claims 500 bytes packed into 20 that do not unpack.
    std::string torn = "2zlp";
    // Both sizes are written as eight bytes, lowest first: 500 becomes F4 01 and six zeros, 20
    // becomes 14 and seven zeros.
    for (uint64_t v : {uint64_t(500), uint64_t(20)})
      for (int i = 0; i < 8; ++i) torn += char(uint8_t(v >> (8 * i)));
    // The two bytes before the name are its length, 15, also lowest first. The explicit count of 2
    // is needed because the second byte is zero and would otherwise end the string.
    torn += std::string("\x0f\x00", 2) + "environment.txt" + std::string(20, '\xff');
    write_file(h.dir / "env" / "torn.env", torn);
  }
  // A missing package and a missing map share the "not found" wording; "damaged" is kept for a
  // file that is there but cannot be read.
  const std::pair<ToLoad, std::string> cases[] = {
      {{"cave.env", "level9.txt"}, "level9.txt in cave.env not found."},
      {{"gone.env"}, "environment.txt in gone.env not found."},
      {{"../content/secret.env"}, "environment.txt in ../content/secret.env not found."},
      {{"junk.env"}, "junk.env is damaged and cannot be read."},
      {{"torn.env"}, "torn.env is damaged and cannot be read."},
  };
  for (const auto& [request, message] : cases) {
    // The message holds the load until Enter is pressed, so the key is queued beforehand, one for
    // each case.
    h.window().tap(keys::Enter);
    const Next next = load(request);
    EXPECT_TRUE(std::holds_alternative<ToMainMenu>(next)) << message;
    EXPECT_TRUE(h.said(message + "; Press enter to continue.")) << message;
  }
  // A good package loads after them all.
  EXPECT_TRUE(std::holds_alternative<ToGame>(load({"cave.env"})));
}

TEST_F(Loading, EachTickWaitsForTheOneBeforeToEnd) {
  std::string text = "mode\t2d\r\nmaxx\t50\r\nmaxy\t5\r\n";
  for (int i = 0; i < 60; ++i)
    text += "platform\t" + std::to_string(i) + "\t" + std::to_string(i) + "\t0\tstone\r\n";
  environment("ticks", text);
  // A second load ticks as the first did.
  for (int round = 0; round < 2; ++round) {
    // Drops the ticks of the round before, so that each round is measured on its own and the last
    // tick of one load is not compared with the first of the next.
    h.hp.audio.started.clear();
    ASSERT_TRUE(std::holds_alternative<ToGame>(load({"ticks.env"})));
    const auto ticks = started("load.ogg");
    // With fewer than two ticks the loop below would compare nothing and pass; five give at least
    // four pairs.
    ASSERT_GE(ticks.size(), 5u) << round;
    for (size_t i = 1; i < ticks.size(); ++i) {
      // The tick before ends after its length at its own pitch.
      const auto& before = ticks[i - 1];
      // A higher pitch shortens the tick: its 5 ms last 5 * 8000 / 8720, about 4.6 ms, at the
      // highest pitch and 5 * 8000 / 7520, about 5.3 ms, at the lowest.
      const double ends = double(before.started_at) +
                          double(before.length_ms) * before.rate / double(before.frequency);
      // Within the clock's millisecond.
      EXPECT_GT(double(ticks[i].started_at) + 1, ends) << round << " tick " << i;
    }
  }
}

TEST_F(Loading, TheLoadingSoundFadesAndSilencesTheTicks) {
  // The loadsound line comes first so that later lines fall under it. The last line has no line
  // break and must still be read, as the health of 80 shows.
  environment("intro",
              "loadsound\tintro.ogg\r\nmode\t2d\r\nmaxx\t5\r\nmaxy\t5\r\nstarting_health\t80",
              {{"intro.ogg", 10000}});
  const int64_t began = h.ctx.now();
  ASSERT_TRUE(std::holds_alternative<ToGame>(load({"intro.env"})));
  EXPECT_EQ(world.player.health, 80);
  EXPECT_EQ(started("load.ogg").size(), 1u);  // only before the loadsound line
  const auto intro = started("intro.ogg");
  ASSERT_EQ(intro.size(), 1u);
  std::vector<int64_t> volumes;
  for (const auto& call : h.hp.audio.calls)
    if (call.name == "intro.ogg" && call.op == "volume") volumes.push_back(call.value);
  const auto* still = live("intro.ogg");
  // A voice that is gone and one that is still listed but not playing both count as stopped.
  const bool stopped = !still || still->state != VoiceState::Playing;
  // From -100 to -3100 in steps of 100 makes 31 settings, counting both ends.
  ASSERT_EQ(volumes.size(), 31u);
  EXPECT_EQ(volumes.front(), -100);
  EXPECT_EQ(volumes.back(), -3100);
  EXPECT_TRUE(stopped);
  // The fade is part of the load: 31 steps of at least 45 ms make 1395 ms before load() returns.
  EXPECT_GE(h.ctx.now() - began, 31 * 45);
}

// A map that changes every setting it can, and holds a record of every kind: one of its two
// items lies on the start tile, for the inventory.
const std::string kEverySetting =
    "mode\t2d\r\nmaxx\t30\r\nmaxy\t20\r\nmaxz\t4\r\nwalktime\t90\r\nruntime\t60\r\n"
    "airtime\t70\r\njumpheight\t9\r\ncanjump\t0\r\nhardlandtiles\t3\r\n"
    "starting_health\t70\r\nstartx\t7\r\nstarty\t2\r\njumpsound\tj.ogg\r\n"
    "fallsound\tf.ogg\r\nsignsound\ts.ogg\r\nsignpress\tp.ogg\r\nairsound\ta.ogg\r\n"
    "wallsound\tw\r\nextension\t.wav\r\npanstep\t40\r\nvolstep\t5\r\nbehindpitch\t20\r\n"
    "camera\t0\r\ncamwalls\t0\r\nspy\t0\r\nspytiles\t0\r\nspyzones\t0\r\nspysigns\t0\r\n"
    "spydoors\t0\r\nspypoints\t0\r\nspywalls\t0\r\necho\t0\r\ncoords\t0\t0\r\n"
    "platform\t0\t30\t0\tgrass\r\nplatform\t0\t30\t1\tgrass\r\nzone\t0\t5\t0\t5\tHall\r\n"
    "door\t5\t1\t9\t1\tdoor.ogg\tnone\tnone\tnone\t100\t1\r\nsign\t2\t1\tHello\r\n"
    "checkpoint\t4\t1\tnone\tnone\tnone\r\nitem\t3\t1\tkey\tnone\tnone\r\n"
    "item\t7\t2\tcoin\tnone\tnone\r\nwalkspeed\t0\t3\t0\t3\t50\r\n"
    "tilespeed\tgrass\t70\r\ntravelpoint\t6\t1\tb.txt\t1\t1\t0\t0\tgo\r\n"
    "timer\t20\t22\t5\t6\t1000\t1\tnone\tnone\t1\r\n"
    "trigger\t20\t22\t5\t6\t0\t1\t1\t-1\r\n"
    "elevator_panel\t24\t25\t5\t6\t100\tnone\tnone\tnone\tnone\t3\t2\r\n"
    "belt\t26\t27\t5\t5\t200\t1\tbelt\r\nramb\t20\t25\t10\t12\t1000\t2000\tbird\t1\t3\t.ogg\r\n"
    "hazard\t28\t29\t10\t11\r\namb\t0\t30\t0\t20\twind.ogg\r\n";
// Sets only the pan step, and has a door sound two tiles to the right of the start.
const std::string kPanOnly =
    "mode\t2d\r\nmaxx\t10\r\nmaxy\t5\r\nstartx\t3\r\nstarty\t1\r\npanstep\t30\r\n"
    "platform\t0\t10\t0\tstone\r\ndoor\t5\t1\t9\t1\tdoor.ogg\tnone\tnone\tnone\t100\t1\r\n";

// The lengths of the fifteen lists.
std::vector<size_t> counts(const Records& r) {
  // The order matters only in that both sides of a comparison use it. A list added to Records
  // needs an entry here and a higher count in the reset test.
  return {r.timers.size(),         r.triggers.size(),
          r.doors.size(),          r.panels.size(),
          r.walk_speeds.size(),    r.tile_speeds.size(),
          r.belts.size(),          r.random_ambiences.size(),
          r.hazards.size(),        r.signs.size(),
          r.items.size(),          r.inventory.size(),
          r.travel_points.size(),  r.checkpoints.size(),
          r.ambience_starts.size()};
}

// Loads a map that touches everything, resets, loads a plain map, and compares the result with a
// fresh harness that loaded only the plain one. Whatever the reset forgets shows up as a
// difference.
TEST_F(Loading, AResetLeavesNothingOfThePreviousMapForTheNext) {
  environment("a", kEverySetting, {{"door.ogg", 2000}, {"sign.ogg", 2000}, {"wind.ogg", 2000}});
  environment("b", kPanOnly, {{"door.ogg", 2000}});
  ASSERT_TRUE(std::holds_alternative<ToGame>(load({"a.env"})));
  // One frame picks up the item under the player.
  enter_loop(h.ctx);
  ASSERT_FALSE(game_frame(h.ctx));
  // The loader starts the ambience and forgets it when it has loaded; a load cut short keeps it.
  world.records.ambience_starts.push_back({"wind.ogg", -10});
  // Set by hand, as no line of the first map gives this sound a value.
  world.settings.camera_hazard_sound = "ch.ogg";
  // Each list must hold something before the reset, or its clearing would go untested. The coin at
  // 7,2 has moved to the inventory and the key at 3,1 is still lying there, so both of those lists
  // have one entry.
  ASSERT_EQ(counts(world.records), std::vector<size_t>(15, 1));
  ASSERT_EQ(world.zone_at(1, 1, 0), "Hall");
  ASSERT_EQ(world.settings.volume_step, 5);
  ASSERT_EQ(world.settings.place, 0);
  reset_environment(h.ctx);
  // Both maps play door.ogg; without this the count of one below would include the first map's
  // door.
  h.hp.audio.started.clear();
  ASSERT_TRUE(std::holds_alternative<ToGame>(load({"b.env"})));

  // The same map loaded by a program that never saw the first one.
  Harness fresh;
  fresh.window().idle_close_ms = int64_t(1) << 40;
  interface_sounds(fresh);
  std::filesystem::create_directories(fresh.dir / "env");
  std::filesystem::copy_file(h.dir / "env" / "b.env", fresh.dir / "env" / "b.env");
  ASSERT_TRUE(std::holds_alternative<ToGame>(load_environment(fresh.ctx, {"b.env"})));
  const World& clean = fresh.ctx.world;

  EXPECT_TRUE(world.settings == clean.settings);
  // The first map set 5 here and 20 for the behind pitch, and the second sets neither. The literal
  // defaults also catch both worlds being wrong in the same way.
  EXPECT_EQ(world.settings.volume_step, 1);
  EXPECT_EQ(world.settings.behind_pitch, 6);
  const Player &p = world.player, &q = clean.player;
  EXPECT_EQ(std::tie(p.x, p.y, p.z, p.health, p.facing, p.zone_name, p.bumped, p.echo_pending),
            std::tie(q.x, q.y, q.z, q.health, q.facing, q.zone_name, q.bumped, q.echo_pending));
  EXPECT_EQ(std::tie(p.respawn_x, p.respawn_y, p.respawn_z, p.respawn_sound),
            std::tie(q.respawn_x, q.respawn_y, q.respawn_z, q.respawn_sound));
  // The intervals live in the game state and not in the world, so the comparisons above do not
  // cover them. The first map had changed both run and air time.
  EXPECT_EQ(h.ctx.game.run_interval, fresh.ctx.game.run_interval);
  EXPECT_EQ(h.ctx.game.air_interval, fresh.ctx.game.air_interval);
  EXPECT_EQ(counts(world.records), counts(clean.records));
  // x 20 lies on the first map's platform, 0 to 30, but beyond the second's, 0 to 10.
  EXPECT_EQ(world.tile_at(20, 0, 0), "");
  EXPECT_EQ(world.zone_at(1, 1, 0), "");

  // What the listener hears: 2 tiles right at pan step 30 and volume step 1.
  const auto door = started("door.ogg");
  ASSERT_EQ(door.size(), 1u);
  EXPECT_EQ(door[0].pan, 60);
  // A volume step of 5 left over from the first map would give -1000 here.
  EXPECT_EQ(door[0].volume_mb, -200);
}

TEST_F(Loading, AbsurdFilesLoadWithoutHarm) {
  std::string text = "mode\t3d\r\nmaxx\t99999999999999999999999\r\n";
  text += "platform\t" + std::string(2'000'000, '\t') + "\r\n";
  text += std::string(1'000'000, 'k') + "\t1\r\n";
  // The span between these two bounds is wider than a signed 64-bit number can hold.
  text += "walktime\trandom(-9223372036854775808,9223372036854775807)\r\n";
  text +=
      "block\t-9223372036854775808\t9223372036854775807\t-$FFFFFFFFFFFFFFFFFFFF\t%1\t0\t0\tx\r\n";
  // Both x bounds are the largest 64-bit value, so a loop counting one past the end would
  // overflow.
  text += "room\t9223372036854775807\t9223372036854775807\t0\t0\t0\t0\tf\tw\tz\r\n";
  environment("absurd", text);
  ASSERT_TRUE(std::holds_alternative<ToGame>(load({"absurd.env"})));
  // A number with too many digits is held at the largest value instead of wrapping around.
  EXPECT_EQ(world.settings.max_x, std::numeric_limits<int64_t>::max());
  // The block line runs up to y %1, so y 1 is its upper edge and must still be filled.
  EXPECT_EQ(world.tile_at(0, 1, 0), "x");
}

TEST_F(Loading, ClosingTheWindowEndsALongLoad) {
  std::string text = "mode\t2d\r\n";
  for (int i = 0; i < 5000; ++i)
    text += "platform\t" + std::to_string(i) + "\t" + std::to_string(i) + "\t0\tstone\r\n";
  environment("long", text);
  h.window().on_wait = [this] {
    // Waits are counted one by one, so the equality asks for the close once, well inside the 5000
    // platform lines.
    if (h.window().waits() == 100) h.window().request_close();
  };
  // The close leaves the loader as an exception, not as a Next value.
  EXPECT_THROW(load({"long.env"}), ShutdownRequested);
  // Each line lays a tile of its own, so fewer than 5000 tiles means the load stopped on the way.
  EXPECT_LT(world.tiles.size(), 5000u);
}

TEST_F(Loading, OwnSourceComparesTheHashOfTheSource) {
  environment("cave", kCave);
  ASSERT_TRUE(std::holds_alternative<ToGame>(load({"cave.env"})));
  EXPECT_EQ(own_source(h.ctx, "cave.env", SourceCheck::FolderAndHash), 1);
  EXPECT_EQ(own_source(h.ctx, "other.env", SourceCheck::Folder), 0);
  // Only the text changes and the package is not compiled again. The hash check must now fail,
  // while the folder check still finds content/cave.
  write_file(h.dir / "content" / "cave" / "environment.txt", kCave + "maxz\t3");
  EXPECT_EQ(own_source(h.ctx, "cave.env", SourceCheck::FolderAndHash), 0);
  EXPECT_EQ(own_source(h.ctx, "cave.env", SourceCheck::Folder), 1);
}

}  // namespace
}  // namespace ambiora::testing
