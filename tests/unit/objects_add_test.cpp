// Object lines: their columns in 2D and 3D, the records they make and the sounds they start.
#include <algorithm>
#include <limits>

#include "definition_fixture.h"
#include "objects/doors.h"
#include "objects/signs.h"
#include "objects/travel_points.h"

namespace ambiora::testing {
namespace {

// Tests feed tab-separated definition lines to apply and then look at the world they leave. They
// start with the 2D column layout; mode_3d switches the lines after it to the layout with z
// columns.
class ObjectLines : public WorldFixture {
 protected:
  void mode_3d() { apply("mode\t3d"); }
};

TEST_F(ObjectLines, PlatformAndBlockBoxes) {
  // In 2D the columns are x1, x2, y and tile.
  apply("platform\t1\t5\t0\tstone");
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(world().tile_at(x, 0, 0), "stone");
  EXPECT_EQ(world().tile_at(0, 0, 0), "");
  EXPECT_EQ(world().tile_at(3, 1, 0), "");
  // The tile name ends at the equals sign, so this lays "wood". The 2D line gives no z, and the
  // query below finds the tile at z 9 all the same.
  apply("block\t2\t3\t0\t4\twood=oak");
  EXPECT_EQ(world().tile_at(2, 4, 9), "wood");
  mode_3d();
  // The 3D columns are x1, x2, y1, y2, z and tile: a flat layer at z 5 only, so z 4 stays empty.
  apply("platform\t0\t2\t0\t2\t5\tglass");
  EXPECT_EQ(world().tile_at(1, 1, 5), "glass");
  EXPECT_EQ(world().tile_at(1, 1, 4), "");
  apply("zone\t0\t9\t0\t9\t0\t9\t");  // a zone with an empty name still adds its box
  EXPECT_EQ(world().zones.size(), 1u);
}

TEST_F(ObjectLines, RoomBuilder2D) {
  // The room spans x 2 to 6 and y 1 to 8. Its side walls stand one tile outside, at x 1 and 7, and
  // reach down to y 0, below the floor. The floor tile takes y 1 and the wall tile takes the top
  // two rows, 7 and 8, which leaves y 2 to 6 open.
  apply("room\t2\t6\t1\t8\tgrass\tbrickwall\tyard");
  for (int64_t y = 0; y <= 8; ++y) {
    EXPECT_EQ(world().tile_at(1, y, 0), "brickwall") << y;
    EXPECT_EQ(world().tile_at(7, y, 0), "brickwall") << y;
  }
  EXPECT_EQ(world().tile_at(4, 0, 0), "brickwall");
  EXPECT_EQ(world().tile_at(4, 1, 0), "grass");
  for (int64_t y = 2; y <= 6; ++y) EXPECT_EQ(world().tile_at(4, y, 0), "") << y;
  EXPECT_EQ(world().tile_at(4, 7, 0), "brickwall");
  EXPECT_EQ(world().tile_at(4, 8, 0), "brickwall");
  EXPECT_EQ(world().zone_at(6, 8, 0), "yard");
  apply("room\t20\t22\t0\t5\tfloor\twall\t");
  EXPECT_EQ(world().zones.size(), 1u);  // no zone column, no zone box
}

TEST_F(ObjectLines, RoomBuilder3D) {
  mode_3d();
  // Here z is the height, from 0 to 5. The floor tile lies at z 0 with wall tile under it at -1,
  // the ceiling starts at z 4, and the side walls stand just outside the x and y ranges, as at x 0
  // and y 4.
  apply("room\t1\t3\t1\t3\t0\t5\tfloor\twall\thall");
  EXPECT_EQ(world().tile_at(2, 2, 0), "floor");
  EXPECT_EQ(world().tile_at(2, 2, 3), "");
  EXPECT_EQ(world().tile_at(2, 2, 4), "wall");
  EXPECT_EQ(world().tile_at(0, 2, 2), "wall");
  EXPECT_EQ(world().tile_at(2, 4, 2), "wall");
  EXPECT_EQ(world().tile_at(2, 2, -1), "wall");
  EXPECT_EQ(world().zone_at(3, 3, 5), "hall");
}

// The number of tabs picks the column layout of a line, so one column more or less changes what
// the later ones mean. Triggers, walk speeds and hazards go in at the front of their lists, so
// index 0 is the last line applied; items keep the order of their lines.
TEST_F(ObjectLines, TabCountVariants) {
  apply("trigger\t1\t2\t3\t4\t5\t6\tping.ogg\t7\t8");     // 9 tabs: with a sound
  apply("trigger\t1\t2\t3\t4\t5\t6\tping.ogg\t7\t8\tx");  // 10 tabs: without
  apply("trigger\t1\t2\t3\t4\t5\t6\t7\t8");
  const auto& t = world().records.triggers;
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[2].condition, TriggerCondition(5));  // no condition of its own
  EXPECT_EQ(t[2].action, TriggerAction::WalkSlower);
  EXPECT_EQ(t[2].trigger_sound, "ping.ogg");
  EXPECT_EQ(t[2].amount, 7);
  EXPECT_EQ(t[2].uses, 8);
  EXPECT_EQ(t[2].initial_uses, 8);
  EXPECT_EQ(t[2].armed, 1);
  // The 10-tab line is read like the 8-tab one, without a sound column, so the values after the
  // action move by one: the amount gets the file name, uses gets the 7, and the last two columns
  // are left over.
  EXPECT_EQ(t[1].trigger_sound, "none");
  EXPECT_EQ(t[1].amount, 0);  // "ping.ogg" read as a number
  EXPECT_EQ(t[1].uses, 7);
  EXPECT_EQ(t[0].amount, 7);
  EXPECT_EQ(t[0].uses, 8);

  apply("item\t1\t2\tkey\tnone\tget.ogg");  // 5 tabs: the name describes it
  apply("item\t1\t2\tkey\tA brass key\tnone\tget.ogg");
  const auto& items = world().records.items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].description, "key");
  EXPECT_EQ(items[0].pickup_sound, "get.ogg");
  EXPECT_EQ(items[1].description, "A brass key");
  EXPECT_EQ(items[1].pickup_sound, "get.ogg");

  // In 2D the jump column counts only in the 6-tab form. With 5 or 7 tabs can_jump stays -1, even
  // though the second line has a 1 in that place.
  apply("walkspeed\t0\t1\t0\t1\t100\t1");
  apply("walkspeed\t0\t1\t0\t1\t200\t1\tx");
  apply("walkspeed\t0\t1\t0\t1\t300");
  const auto& w = world().records.walk_speeds;
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[2].can_jump, 1);
  EXPECT_EQ(w[1].can_jump, -1);
  EXPECT_EQ(w[0].can_jump, -1);
  EXPECT_EQ(w[0].walk_time, 300);  // declared last, found first

  apply("hazard\t0\t3\t0\t3");
  // A single sound column is the death sound; the loop sound needs a column of its own after it.
  apply("hazard\t0\t3\t0\t3\tdie.ogg");
  const auto& h = world().records.hazards;
  EXPECT_EQ(h[1].death_sound, "");
  EXPECT_EQ(h[1].loop_sound, "");
  EXPECT_EQ(h[0].death_sound, "die.ogg");
  EXPECT_EQ(h[0].loop_sound, "");
}

TEST_F(ObjectLines, ThreeDimensionalLayouts) {
  mode_3d();
  apply("item\t1\t2\t3\tcoin\tnone\tnone");  // 6 tabs in 3D: the name describes it
  EXPECT_EQ(world().records.items.back().z, 3);
  EXPECT_EQ(world().records.items.back().description, "coin");
  // The box takes six columns in 3D, so 7 is the condition and 8 the action, followed by sound,
  // amount and uses.
  apply("trigger\t1\t2\t3\t4\t5\t6\t7\t8\tping.ogg\t9\t10");
  EXPECT_EQ(world().records.triggers.front().z2, 6);
  EXPECT_EQ(world().records.triggers.front().trigger_sound, "ping.ogg");
  EXPECT_EQ(world().records.triggers.front().uses, 10);
  apply("walkspeed\t0\t1\t0\t1\t0\t1\t90\t0");
  EXPECT_EQ(world().records.walk_speeds.front().can_jump, 0);
  // After the box come the step time, four sounds with the floor sound last, the number of floors
  // and the height of a floor.
  apply("elevator_panel\t1\t2\t3\t4\t5\t6\t300\ts\tr\ta\tf\t4\t10");
  const ElevatorPanel& p = world().records.panels.back();
  EXPECT_EQ(p.z2, 6);
  EXPECT_EQ(p.step_time, 300);
  EXPECT_EQ(p.floor_sound, "f");
  EXPECT_EQ(p.floors, 4);
  EXPECT_EQ(p.floor_height, 10);
  apply("timer\t1\t2\t3\t4\t5\t6\t500\t2\ttick.ogg\tin.ogg\t3");
  const Timer& t = world().records.timers.front();
  EXPECT_EQ(t.interval, 500);
  EXPECT_EQ(t.kind, TimerKind::Heal);
  EXPECT_EQ(t.inside_sound, "in.ogg");
  EXPECT_EQ(t.amount, 3);
  // The timer counts from the moment its line is applied, not from time zero.
  EXPECT_EQ(t.last_tick, ctx.now());
  apply("ramb\t1\t2\t3\t4\t5\t6\t100\t200\tbird\t1\t4\t.ogg");
  const RandomAmbience& r = world().records.random_ambiences.front();
  EXPECT_EQ(r.prefix, "bird");
  EXPECT_EQ(r.max_index, 4);
  EXPECT_EQ(r.suffix, ".ogg");
  // The delay is drawn at random between the two given times, so only its bounds can be checked.
  EXPECT_GE(r.delay, 100);
  EXPECT_LE(r.delay, 200);
  // Direction 2 is PlusX. A belt also lays its tile over its box, here only at z 1.
  apply("belt\t0\t4\t0\t0\t1\t1\t250\t2\tbelt");
  EXPECT_EQ(world().records.belts.front().direction, BeltDirection::PlusX);
  EXPECT_EQ(world().tile_at(4, 0, 1), "belt");
  EXPECT_EQ(world().tile_at(4, 0, 0), "");
  apply("tilespeed\tsand\t400");
  EXPECT_EQ(world().records.tile_speeds.front().tile, "sand");
  EXPECT_EQ(world().records.tile_speeds.front().can_jump, -1);
}

// Where records share a place, their order in the list decides which one a search from the front
// meets first. Panels and checkpoints keep the order of their lines, while signs go in at the
// front, so the second sign comes before the first on the same tile.
TEST_F(ObjectLines, OrderingRules) {
  apply("elevator_panel\t0\t9\t0\t9\t1\ta\tb\tc\td\t2\t5");
  apply("elevator_panel\t0\t9\t0\t9\t2\ta\tb\tc\td\t2\t5");
  EXPECT_EQ(world().records.panels.front().step_time, 1);
  apply("sign\t1\t1\tfirst");
  apply("sign\t1\t1\tsecond");
  EXPECT_EQ(world().records.signs.front().text, "second");
  apply("checkpoint\t1\t1\tnone\tnone\tr1");
  apply("checkpoint\t2\t1\tnone\tnone\tr2");
  EXPECT_EQ(world().records.checkpoints.front().respawn_sound, "r1");
}

TEST_F(ObjectLines, ModeOtherThan2dOr3dIgnoresObjectLines) {
  world().settings.mode = MapMode(2);
  apply("platform\t0\t5\t0\tstone");
  apply("sign\t1\t1\thello");
  // A tile speed names a tile and has no coordinates, so it needs neither the 2D nor the 3D layout
  // and is still recorded.
  apply("tilespeed\tstone\t100");
  EXPECT_EQ(world().tiles.size(), 0u);
  EXPECT_TRUE(world().records.signs.empty());
  EXPECT_EQ(world().records.tile_speeds.size(), 1u);
}

TEST_F(ObjectLines, DoorsStartTheirSoundAtTheStartTile) {
  sounds({"door.ogg"});
  apply("door\t2\t0\t9\t0\tdoor.ogg\topen.ogg\tarrive.ogg\tnone\t100\t1");
  // The longer form adds the lock flag, key item, locked sound, unlock sound and unlock delay,
  // which the short form leaves at 0 or empty. This door's own sound is "none", so no voice starts
  // and its slot stays -1. Later doors go in at the front, which makes this one index 0.
  apply("door\t4\t0\t9\t0\tnone\tnone\tnone\tnone\t-1\t1\t1\tkey\tlocked.ogg\tunlock.ogg\t800");
  const auto& doors = world().records.doors;
  ASSERT_EQ(doors.size(), 2u);
  const Door& plain = doors[1];
  EXPECT_EQ(plain.locked, 0);
  EXPECT_EQ(plain.key_item, "");
  EXPECT_EQ(plain.unlock_delay, 0);
  EXPECT_EQ(plain.x2, 9);
  EXPECT_EQ(plain.step_time, 100);
  EXPECT_GE(plain.door_slot, 0);
  const Door& locked = doors[0];
  EXPECT_EQ(locked.locked, 1);
  EXPECT_EQ(locked.key_item, "key");
  EXPECT_EQ(locked.locked_sound, "locked.ogg");
  EXPECT_EQ(locked.unlock_sound, "unlock.ogg");
  EXPECT_EQ(locked.unlock_delay, 800);
  EXPECT_EQ(locked.door_slot, -1);

  const auto voices = started("door.ogg");
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_TRUE(voices[0].loop);
  EXPECT_EQ(voices[0].pan, 44);          // two tiles right, 22 per tile
  EXPECT_EQ(voices[0].volume_mb, -200);  // 1 dB per tile
  EXPECT_LE(voices[0].position_ms, 100);

  // The answer is 1 or 0, not a place in the list: the plain door is at index 1 and the locked one
  // at index 0, yet both can give 1.
  EXPECT_EQ(door_at(ctx, 2, 0, 0, DoorQuery::OpenAutomaticDoor), 1);
  EXPECT_EQ(door_at(ctx, 4, 0, 0, DoorQuery::OpenAutomaticDoor), 0);  // locked
  EXPECT_EQ(door_at(ctx, 4, 0, 0, DoorQuery::AnyDoor), 1);
  EXPECT_EQ(door_at(ctx, 9, 0, 0, DoorQuery::AnyDoor), 0);  // end tiles are no doors
}

TEST_F(ObjectLines, SignsTakeTheSignsoundSettingWhenTheyNameNone) {
  sounds({"sign.ogg", "bell.ogg", "own.ogg"});
  apply("sign\t1\t0\tWelcome");
  // The setting acts on the lines after it. The sign above has already taken the default,
  // sign.ogg, and keeps it.
  apply("signsound\tbell.ogg");
  // After the position come the sound flag, press sound, text and loop sound. A loop of "none"
  // falls back to the current setting, bell.ogg. In the next line the flag is 0, so own.ogg is
  // named but not started.
  apply("signcustom\t2\t0\t1\tpress.ogg\tShop\tnone");
  apply("signcustom\t3\t0\t0\t\tQuiet\town.ogg");
  const auto& s = world().records.signs;
  EXPECT_EQ(s[2].loop_sound, "sign.ogg");
  EXPECT_EQ(s[2].press_sound, "");
  EXPECT_EQ(s[1].loop_sound, "bell.ogg");
  EXPECT_EQ(s[1].press_sound, "press.ogg");
  EXPECT_EQ(s[1].text, "Shop");
  EXPECT_EQ(s[0].loop_slot, -1);  // has_sound 0
  EXPECT_EQ(started("sign.ogg").size(), 1u);
  EXPECT_EQ(started("bell.ogg").size(), 1u);
  EXPECT_EQ(started("own.ogg").size(), 0u);
  EXPECT_EQ(sign_at(ctx, 3, 0, 0), 1);
  EXPECT_EQ(sign_at(ctx, 4, 0, 0), 0);
}

TEST_F(ObjectLines, ItemsCheckpointsAndHazardsStartTheirLoops) {
  sounds({"coin.ogg", "flag.ogg", "lava.ogg"});
  apply("item\t1\t0\tcoin\tA coin\tcoin.ogg\tnone");
  apply("checkpoint\t0\t1\tflag.ogg\tnone\trespawn.ogg");
  apply("hazard\t-2\t5\t-2\t5\tdie.ogg\tlava.ogg");
  EXPECT_GE(world().records.items.front().loop_slot, 0);
  EXPECT_GE(world().records.checkpoints.front().loop_slot, 0);
  const auto lava = started("lava.ogg");
  ASSERT_EQ(lava.size(), 1u);
  EXPECT_TRUE(lava[0].loop);
  // Started from the box's corner, then spread over the box, which holds the player.
  EXPECT_EQ(lava[0].volume_mb, -1000);
  // The started list keeps the volume a voice began with, so the volume after spreading has to be
  // read from the live voices.
  bool spread = false;
  for (const auto& [id, v] : hp.audio.voices())
    if (v.name == "lava.ogg" && v.loop) spread = v.volume_mb == -600;
  EXPECT_TRUE(spread);
  // The loop's pitch varies at random by up to ten percent around 8000, which allows 7200 to 8800.
  EXPECT_GE(lava[0].frequency, 8000 * 90 / 100);
  EXPECT_LE(lava[0].frequency, 8000 * 110 / 100);
  EXPECT_EQ(started("coin.ogg")[0].pan, 22);
}

TEST_F(ObjectLines, AmbienceRules) {
  sounds({"wind.ogg", "rain.ogg", "drip.ogg", "hum.ogg"});
  apply("amb\t0\t9\t0\t9\twind.ogg");              // no pitch: 100, full volume
  apply("amb\t0\t9\t0\t9\train.ogg\t5\t20");       // pitch 10, volume 0
  apply("amb\t0\t9\t0\t9\thum.ogg\t120\t-10\tx");  // 8 tabs: volume 0
  apply("pannable\t3\t0\tdrip.ogg\t100\t-105");    // never given its volume
  // Three and not four: pannable starts its sound at once but adds no entry to this list.
  const auto& a = world().records.ambience_starts;
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].file, "wind.ogg");
  EXPECT_EQ(a[0].volume, 0);
  EXPECT_EQ(a[1].volume, 0);
  EXPECT_EQ(a[2].file, "hum.ogg");
  EXPECT_EQ(a[2].volume, 0);
  const auto wind = started("wind.ogg"), rain = started("rain.ogg"), drip = started("drip.ogg");
  ASSERT_EQ(wind.size(), 1u);
  EXPECT_EQ(wind[0].volume_mb, -8000);  // the listener is inside the area
  EXPECT_EQ(wind[0].frequency, 8000);
  // Pitch is a percentage of the sound's own 8000. The 5 in the line is raised to 10, the lowest
  // pitch used here, which gives 800.
  EXPECT_EQ(rain[0].frequency, 800);
  ASSERT_EQ(drip.size(), 1u);
  EXPECT_EQ(drip[0].volume_mb, -10000);
  // Three tiles to the right at 22 per tile.
  EXPECT_EQ(drip[0].pan, 66);
}

TEST_F(ObjectLines, TravelPointsNeedTheCurrentEnvironmentOrThePassword) {
  std::filesystem::create_directories(dir / "env");
  write_package(
      dir / "env" / "locked.env",
      {{"environment.txt", text_bytes_of("mode\t2d\r\nEnvPassword\topen sesame\r\nmaxx\t5")}});
  write_package(dir / "env" / "open.env",
                {{"environment.txt", text_bytes_of("mode\t2d\r\nmaxx\t5\r\n")}});
  // A travelpoint line has no environment column and takes the current package instead, so this
  // has to be set before the line is applied.
  world().current_package = "here.env";
  apply("travelpoint\t1\t2\tcave.txt\t4\t5\t6\t1\tInto the cave");
  ASSERT_EQ(world().records.travel_points.size(), 1u);
  const TravelPoint& t = world().records.travel_points.front();
  EXPECT_EQ(t.environment, "here.env");
  EXPECT_EQ(t.map, "cave.txt");
  // The destination has all three coordinates even on a 2D map: 4, 5 and 6 follow the map name.
  EXPECT_EQ(t.dest_z, 6);
  EXPECT_EQ(t.auto_travel, 1);
  EXPECT_EQ(t.message, "Into the cave");

  // Each line below has its own y, from 3 to 8, so a lookup at that y tells whether the line made
  // a travel point. The last column is the password offered for the environment named in the
  // fourth.
  apply("envtravelpoint\t1\t3\tenvironment.txt\tlocked.env\t0\t0\t0\t0\tGo\twrong");
  apply("envtravelpoint\t1\t4\tenvironment.txt\tlocked.env\t0\t0\t0\t0\tGo\topen sesame");
  // open.env sets no password, so an empty code matches and the point is made.
  apply("envtravelpoint\t1\t5\tenvironment.txt\topen.env\t0\t0\t0\t0\tGo\t");
  // The path leads to locked.env and the password is right, but a name with directories in it is
  // refused.
  apply("envtravelpoint\t1\t6\tenvironment.txt\t../env/locked.env\t0\t0\t0\t0\tGo\topen sesame");
  apply("envtravelpoint\t1\t7\tenvironment.txt\tmissing.env\t0\t0\t0\t0\tGo\tx");
  // A name that is no plain file name has no password, so an empty code must not open it.
  apply("envtravelpoint\t1\t8\tenvironment.txt\t/tmp/other.env\t0\t0\t0\t0\tGo\t");
  EXPECT_EQ(travel_point_at(ctx, 1, 3, 0), 0);
  EXPECT_EQ(travel_point_at(ctx, 1, 4, 0), 1);
  EXPECT_EQ(travel_point_at(ctx, 1, 5, 0), 1);
  EXPECT_EQ(travel_point_at(ctx, 1, 6, 0), 0);
  EXPECT_EQ(travel_point_at(ctx, 1, 7, 0), 0);
  EXPECT_EQ(travel_point_at(ctx, 1, 8, 0), 0);
  // The password is the whole column, with its blank and without the line ending.
  EXPECT_EQ(environment_password(ctx, "locked.env"), "open sesame");
}

TEST_F(ObjectLines, AbsurdNumbersNeitherCrashNorOverflow) {
  sounds({"wind.ogg", "lava.ogg"});
  // Walls stand one tile outside the box, and at the ends of the 64-bit range there is no such
  // tile: x1 - 1 and x2 + 1 would both overflow. The floor must still lie at the lowest y.
  apply(
      "room\t-9223372036854775808\t9223372036854775807\t-9223372036854775808\t"
      "9223372036854775807\tf\twall\tz");
  apply(
      "amb\t-9223372036854775808\t9223372036854775807\t0\t0\twind.ogg\t99999999999\t-99999999999");
  // The x range is given backwards, from the largest number to the smallest, and the hazard is
  // recorded all the same.
  apply("hazard\t9223372036854775807\t-9223372036854775808\t0\t1\tx\tlava.ogg");
  // The distance between these two bounds is 2^64 - 1, which does not fit in a signed 64-bit
  // number.
  apply("ramb\t0\t0\t0\t0\trandom(-9223372036854775808,9223372036854775807)\t5\tp\t1\t2\ts");
  EXPECT_EQ(world().tile_at(0, std::numeric_limits<int64_t>::min(), 0), "f");
  EXPECT_EQ(world().tile_at(0, 0, 0), "");
  EXPECT_EQ(world().records.hazards.size(), 1u);
}

}  // namespace
}  // namespace ambiora::testing
