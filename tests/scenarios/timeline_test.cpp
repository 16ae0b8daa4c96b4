// A walk through a map that holds every kind of object, loaded from its package and played for
// several seconds: what is heard, what is said and where the player is, millisecond by
// millisecond, must stay exactly as written down in tests/data/timelines/. Any change to the
// loader, the game loop, the pool or the objects that changes what a player hears, or when,
// shows here.
//
// When a change of what is heard is intended, write the new timeline with
// AMBIORA_WRITE_TIMELINES=1 and read the difference before committing it.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/game_loop.h"
#include "app/loading.h"
#include "heard_timeline.h"
#include "load_fixture.h"
#include "package/compile.h"

namespace ambiora::testing {
namespace {

// A 3D map along one street: start (5, 5), then an item, a checkpoint, a trigger and a sign to
// the east, a belt, an automatic door north, a travel point, a locked door, an elevator and a
// hazard. Timers, random ambience and ambience play all along.
const std::string kStreet =
    "mode\t3d\r\nmaxx\t40\r\nmaxy\t40\r\nmaxz\t4\r\nstartx\t5\r\nstarty\t5\r\nstartz\t0\r\n"
    "starting_health\t100\r\n"
    "loadsound\tloading.ogg\r\n"
    "block\t0\t40\t0\t40\t0\t0\tgrass\r\n"
    "zone\t0\t9\t0\t40\t0\t4\tGarden\r\n"
    "zone\t10\t40\t0\t40\t0\t4\tYard\r\n"
    "amb\t0\t40\t0\t40\t0\t0\twind.ogg\t100\t-10\r\n"
    "pannable\t8\t5\t0\tfire.ogg\t100\t-5\r\n"
    "timer\t3\t8\t3\t8\t0\t0\t700\t1\ttick.ogg\tinside.ogg\t10\r\n"
    "timer\t30\t35\t30\t35\t0\t0\t1100\t2\ttick2.ogg\tnone\t5\r\n"
    "ramb\t0\t10\t0\t10\t0\t0\t300\t900\tbird\t1\t3\t.ogg\r\n"
    "ramb\t30\t32\t30\t32\t0\t0\t200\t400\tfrog\t1\t2\t.ogg\r\n"
    "item\t6\t5\t0\tkey\tBrass key\tring.ogg\tpickup.ogg\r\n"
    "checkpoint\t7\t5\t0\tflag.ogg\treach.ogg\trespawn.ogg\r\n"
    "trigger\t8\t8\t5\t5\t0\t0\t0\t1\tchime.ogg\t5\t-1\r\n"
    "sign\t9\t5\t0\tWelcome to the yard\r\n"
    "belt\t10\t13\t5\t5\t0\t0\t200\t2\tbelt\r\n"
    "tilespeed\tbelt\t180\r\n"
    "door\t15\t5\t0\t15\t8\t0\tdoor.ogg\topen.ogg\tarrive.ogg\ttravel.ogg\t150\t1\r\n"
    "travelpoint\t16\t8\t0\tenvironment.txt\t16\t12\t0\t0\tYou climb the ladder\r\n"
    "door\t17\t12\t0\t20\t12\t0\tgate.ogg\topen.ogg\tarrive.ogg\tnone\t100\t0\t1\tkey\t"
    "locked.ogg\tunlock.ogg\t300\r\n"
    "elevator_panel\t21\t22\t12\t12\t0\t4\t120\tstart.ogg\tride.ogg\tding.ogg\tfloor.ogg\t3\t2\r\n"
    "hazard\t23\t24\t12\t12\t0\t0\tdeath.ogg\tlava.ogg\r\n";

// The same kinds on a side view: a lane with an item, a checkpoint, a sign, a trigger and a belt,
// then a door up onto a hill with a hazard on it.
const std::string kLane =
    "mode\t2d\r\nmaxx\t40\r\nmaxy\t10\r\nstartx\t2\r\nstarty\t0\r\nstarting_health\t100\r\n"
    "platform\t0\t40\t0\tgrass\r\n"
    "platform\t12\t16\t3\tbelt\r\n"
    "zone\t0\t11\t0\t10\tLane\r\n"
    "zone\t12\t40\t0\t10\tHill\r\n"
    "amb\t0\t40\t0\t10\twind.ogg\t100\t-10\r\n"
    "timer\t0\t6\t0\t2\t500\t1\ttick.ogg\tinside.ogg\t10\r\n"
    "ramb\t0\t10\t0\t5\t400\t700\tbird\t1\t3\t.ogg\r\n"
    "item\t4\t0\tkey\tBrass key\tring.ogg\tpickup.ogg\r\n"
    "checkpoint\t5\t0\tflag.ogg\treach.ogg\trespawn.ogg\r\n"
    "sign\t6\t0\tMind the belt\r\n"
    "trigger\t7\t7\t0\t0\t0\t2\tchime.ogg\t5\t-1\r\n"
    "belt\t8\t10\t0\t0\t200\t2\tbelt\r\n"
    "door\t12\t0\t12\t3\tdoor.ogg\topen.ogg\tarrive.ogg\ttravel.ogg\t150\t1\r\n"
    "hazard\t15\t15\t3\t3\tdeath.ogg\tlava.ogg\r\n";

// Every sound of the map with its length in ms; loops are long, one-shots short.
const std::vector<std::pair<std::string, int>> kSounds = {
    {"loading.ogg", 3000}, {"wind.ogg", 2000},      {"fire.ogg", 1500},    {"tick.ogg", 120},
    {"inside.ogg", 80},    {"tick2.ogg", 120},      {"bird1.ogg", 300},    {"bird2.ogg", 250},
    {"bird3.ogg", 200},    {"frog1.ogg", 200},      {"frog2.ogg", 200},    {"ring.ogg", 900},
    {"pickup.ogg", 150},   {"flag.ogg", 1200},      {"reach.ogg", 150},    {"respawn.ogg", 200},
    {"chime.ogg", 100},    {"sign.ogg", 1000},      {"signpress.ogg", 60}, {"door.ogg", 1100},
    {"open.ogg", 90},      {"arrive.ogg", 110},     {"travel.ogg", 700},   {"gate.ogg", 1300},
    {"locked.ogg", 70},    {"unlock.ogg", 130},     {"start.ogg", 200},    {"ride.ogg", 800},
    {"ding.ogg", 100},     {"floor.ogg", 60},       {"death.ogg", 400},    {"lava.ogg", 1700},
    {"cameraair.ogg", 50}, {"camerahazard.ogg", 70}};

std::vector<std::pair<std::string, int>> with_tile_sounds() {
  std::vector<std::pair<std::string, int>> sounds = kSounds;
  for (const std::string tile : {"grass", "belt"}) {
    for (int i = 1; i <= 5; ++i) sounds.push_back({tile + "step" + std::to_string(i) + ".ogg", 90});
    sounds.push_back({tile + "land.ogg", 120});
    sounds.push_back({tile + "hardland.ogg", 160});
    sounds.push_back({tile + "jump.ogg", 100});
    sounds.push_back({tile + ".ogg", 100});
  }
  return sounds;
}

std::filesystem::path timeline_file(const std::string& name) {
  return std::filesystem::path(AMBIORA_TEST_DATA) / "timelines" / (name + ".txt");
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares with the stored timeline (or writes it when asked to) and reports the first place
// where the two part.
void expect_timeline(const std::string& name, const std::vector<std::string>& lines) {
  const std::filesystem::path path = timeline_file(name);
  if (const char* write = std::getenv("AMBIORA_WRITE_TIMELINES"); write && *write == '1') {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    for (const std::string& line : lines) out << line << '\n';
    GTEST_SKIP() << "wrote " << path;
  }
  const std::vector<std::string> stored = read_lines(path);
  ASSERT_FALSE(stored.empty()) << "no timeline at " << path;
  size_t i = 0;
  while (i < stored.size() && i < lines.size() && stored[i] == lines[i]) ++i;
  if (i == stored.size() && i == lines.size()) return;
  std::ostringstream where;
  for (size_t k = i >= 3 ? i - 3 : 0; k < std::min(lines.size(), i + 4); ++k)
    where << (k == i ? "> " : "  ") << lines[k] << '\n';
  ADD_FAILURE() << "the timeline parts from " << path << " at line " << i + 1 << ": stored \""
                << (i < stored.size() ? stored[i] : "(the end)") << "\", heard \""
                << (i < lines.size() ? lines[i] : "(the end)") << "\"\n"
                << where.str();
}

bool has_line(const std::vector<std::string>& lines, std::string_view part) {
  for (const std::string& line : lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class Timeline : public ::testing::Test {
 protected:
  Timeline() {
    h.window().idle_close_ms = int64_t(1) << 40;
    h.ctx.rng.seed(26);
    interface_sounds(h);
    environment("street", kStreet);
    environment("lane", kLane);
  }

  void environment(const std::string& name, const std::string& definition) {
    const auto source = h.dir / "content" / name;
    write_file(source / "environment.txt", definition);
    for (const auto& [file, ms] : with_tile_sounds()) write_file(source / file, wav(ms));
    std::filesystem::create_directories(h.dir / "env");
    EXPECT_TRUE(
        compile_folder(source, h.dir / "env" / (name + ".env"), h.ctx.config.package_key, {})
            .written());
  }

  void tap(int64_t at, int key, int64_t hold = 40) {
    h.window().press_at(start_ + at, key);
    h.window().release_at(start_ + at + hold, key);
  }

  // Loads the street and runs the script's keys from the moment the game begins; the Next when
  // the game is left before ms have passed.
  std::optional<Next> play(const std::string& package, int64_t ms,
                           const std::function<void()>& script) {
    const Next loaded = load_environment(h.ctx, ToLoad{.package = package});
    EXPECT_TRUE(std::holds_alternative<ToGame>(loaded));
    start_ = h.ctx.now();
    script();
    enter_loop(h.ctx);
    h.window().wait_limit = start_ + ms;
    while (h.ctx.now() < start_ + ms)
      if (std::optional<Next> next = game_frame(h.ctx)) return next;
    return std::nullopt;
  }

  Harness h;
  int64_t start_ = 0;
};

TEST_F(Timeline, AWalkThroughEveryKindOfObjectIn3D) {
  HeardTimeline timeline(h);
  const std::optional<Next> left = play("street.env", 20'000, [&] {
    tap(200, keys::H);
    // East over the item, the checkpoint, the trigger, to the sign: four steps of 240 ms.
    tap(400, keys::Right, 800);
    tap(1300, keys::Enter);
    // One step onto the belt, which carries on to its far end.
    tap(1500, keys::Right, 100);
    // Onto the automatic door, which carries north.
    tap(2500, keys::Right, 100);
    // The travel point, then the locked door: unlock, wait, open.
    tap(3300, keys::Right, 100);
    tap(3500, keys::Enter);
    tap(3700, keys::Right, 100);
    tap(3900, keys::Enter);
    tap(4400, keys::Enter);
    // The elevator to the second floor, then down again by falling.
    tap(5000, keys::Right, 100);
    tap(5200, keys::Enter);
    tap(5300, keys::Down, 20);
    tap(5350, keys::Down, 20);
    tap(5400, keys::Enter, 20);
    // Into the hazard: the death sound, and back at the checkpoint.
    tap(6300, keys::Right, 100);
    tap(6600, keys::Right, 100);
    // The camera, moved east and repeating while the key is held.
    h.window().press_at(start_ + 7600, keys::G);
    tap(7650, keys::Right, 400);
    h.window().release_at(start_ + 8200, keys::G);
    // Turning, reports, a jump, then standing still while the timers and ambience go on.
    tap(8400, keys::Q);
    tap(8600, keys::F);
    tap(8800, keys::C);
    tap(9000, keys::B);
    tap(9200, keys::S);
    tap(9400, keys::Space);
    // Escape: the street is reset, and loaded again below.
    tap(13'000, keys::Escape);
  });
  ASSERT_TRUE(left && std::holds_alternative<ToMainMenu>(*left)) << "Escape did not leave";
  // The same street once more from its start, standing still: nothing of the first visit
  // lingers.
  EXPECT_FALSE(play("street.env", 3'000, [] {}).has_value());
  const std::vector<std::string>& lines = timeline.lines();

  // The walk reaches what it is meant to: a check of the fixture, not of the timing.
  for (std::string_view part : {"tick.ogg",
                                "inside.ogg",
                                "tick2.ogg",
                                "bird",
                                "pickup.ogg",
                                "reach.ogg",
                                "chime.ogg",
                                "signpress.ogg",
                                "say Welcome to the yard",
                                "at 14,5,0",
                                "travel.ogg",
                                "arrive.ogg",
                                "say You climb the ladder",
                                "unlock.ogg",
                                "at 20,12,0",
                                "start.ogg",
                                "ride.ogg",
                                "ding.ogg",
                                "death.ogg",
                                "respawn.ogg",
                                "hz 16000",
                                "grassstep",
                                "wind.ogg loop",
                                "fire.ogg loop",
                                "lava.ogg loop",
                                "say 90 out of 100"})
    EXPECT_TRUE(has_line(lines, part)) << part;
  expect_timeline("street_3d", lines);
}

TEST_F(Timeline, AWalkAlongASideView) {
  HeardTimeline timeline(h);
  const std::optional<Next> left = play("lane.env", 9'000, [&] {
    // East over the item and the checkpoint to the sign, four steps of 240 ms.
    tap(200, keys::Right, 750);
    tap(1100, keys::Enter);
    // The trigger, then the belt to its far end.
    tap(1300, keys::Right, 100);
    tap(1600, keys::Right, 100);
    // Onto the door, which carries up onto the hill, then east into the hazard.
    tap(2500, keys::Right, 100);
    tap(3300, keys::Right, 500);
    // Back at the checkpoint: a jump in place, then Escape.
    tap(5000, keys::Space);
    tap(8000, keys::Escape);
  });
  ASSERT_TRUE(left && std::holds_alternative<ToMainMenu>(*left)) << "Escape did not leave";
  EXPECT_FALSE(play("lane.env", 2'000, [] {}).has_value());
  const std::vector<std::string>& lines = timeline.lines();
  for (std::string_view part :
       {"tick.ogg", "inside.ogg", "bird", "pickup.ogg", "reach.ogg", "chime.ogg", "signpress.ogg",
        "say Mind the belt", "at 11,0,0", "travel.ogg", "at 12,3,0", "death.ogg", "respawn.ogg",
        "grassjump.ogg", "grassland.ogg", "wind.ogg loop", "lava.ogg loop", "say Hill"})
    EXPECT_TRUE(has_line(lines, part)) << part;
  expect_timeline("lane_2d", lines);
}

}  // namespace
}  // namespace ambiora::testing
