// The spoken reports: the scan of the surroundings and the position report.
#include "game/location_report.h"
#include "game_fixture.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

TEST(GameScan, EdgeIsReportedSidewaysIn2dOnly) {
  GameWorld g(MapMode::TwoD, 20, 20);
  g.w.tiles.add_2d(0, 3, 0, 0, "grass");
  g.place(0, 0);
  // The floor covers x 0 to 3, so the edge is given at the first tile without floor, x 4, and not
  // at the last one with it.
  EXPECT_EQ(scan_text(g.ctx, Direction::Right), "Edge: 4 feet. ");
  EXPECT_EQ(scan_text(g.ctx, Direction::Forward), "");
}

TEST(GameScan, ObjectsOnOneTileComeInClauseOrder) {
  GameWorld g(MapMode::ThreeD, 60, 60, 5);
  g.w.tiles.add_3d(0, 60, 0, 60, 0, 0, "grass");
  g.place(5, 5);
  Sign sign;
  sign.x = 5, sign.y = 7;
  g.w.records.signs.push_front(sign);
  Door door;
  door.x1 = 5, door.y1 = 7, door.locked = 1;
  g.w.records.doors.push_front(door);
  TravelPoint tp;
  tp.x = 5, tp.y = 9;
  g.w.records.travel_points.push_front(tp);
  Checkpoint cp;
  cp.x = 5, cp.y = 9;
  g.w.records.checkpoints.push_back(cp);
  Item item;
  item.x = 5, item.y = 9, item.description = "a brass key";
  g.w.records.items.push_back(item);
  // Objects at one distance share a sentence: sign and door at y 7 are 2 from the player, the
  // other three at y 9 are 4.
  EXPECT_EQ(scan_text(g.ctx, Direction::Forward),
            "Sign, locked door: 2 feet. TravelPoint, Checkpoint, a brass key: 4 feet. ");
  // With signs and doors switched off nothing is left at 2 feet, so that whole sentence goes;
  // checkpoints and items do not depend on these three settings.
  g.w.settings.spy_signs = g.w.settings.spy_doors = g.w.settings.spy_points = 0;
  EXPECT_EQ(scan_text(g.ctx, Direction::Forward), "Checkpoint, a brass key: 4 feet. ");
}

TEST(GameScan, LongZoneNamesAreCutAfter64CharactersNotBytes) {
  auto times = [](std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // Pairs of zone name and expected text. The third starts with a one-byte character before the
  // three-byte ones: 1 + 63 = 64 characters, though 190 bytes.
  const std::pair<std::string, std::string> cases[] = {
      {times("\xC3\xA9", 40), times("\xC3\xA9", 40)},  // 80 bytes, spoken whole
      {times("\xC3\xA9", 70), times("\xC3\xA9", 64)},
      {"a" + times("\xE2\x82\xAC", 70), "a" + times("\xE2\x82\xAC", 63)},
      {times("z", 64), times("z", 64)},
      {times("z", 65), times("z", 64)},
  };
  for (const auto& [name, spoken] : cases) {
    GameWorld g(MapMode::TwoD, 60, 20);
    g.w.tiles.add_2d(0, 60, 0, 0, "grass");
    g.w.zones.add_2d(2, 60, 0, 0, name);
    g.place(0, 0);
    EXPECT_EQ(scan_text(g.ctx, Direction::Right), spoken + ": 2 feet. ") << name.size();
  }
}

TEST(GameScan, ZonesHazardsAndWalls) {
  GameWorld g(MapMode::TwoD, 60, 20);
  g.w.tiles.add_2d(0, 60, 0, 0, "grass");
  g.w.zones.add_2d(0, 2, 0, 0, "Hall");
  g.w.zones.add_2d(3, 4, 0, 0, "Yard");
  g.w.records.hazards.push_front(Hazard{8, 10, 0, 3, 0, 0, "", ""});
  g.place(0, 0);
  // Hall is not named, as the player starts inside it. Yard covers x 3 and 4, and its end is given
  // at the first tile past it, x 5. The hazard's size counts both ends: x 8 to 10 is 3, y 0 to 3
  // is 4.
  EXPECT_EQ(scan_text(g.ctx, Direction::Right),
            "Yard: 3 feet. end of Yard: 5 feet. 3 x 4 hazard: 8 feet. ");

  g.w.settings.mode = MapMode::ThreeD;
  g.w.tiles.clear();
  g.w.zones.clear();
  g.w.tiles.add_3d(0, 60, 0, 0, 0, 0, "grass");
  // z 0 to 1 is two tiles high, the third number in the 3D text.
  g.w.records.hazards.front().z2 = 1;
  EXPECT_EQ(scan_text(g.ctx, Direction::Right), "3 x 4 x 2 hazard: 8 feet. ");

  g.w.settings.mode = MapMode::TwoD;
  g.w.records.hazards.clear();
  g.w.tiles.clear();
  g.w.tiles.add_2d(0, 60, 0, 0, "grass");
  g.w.tiles.add_2d(5, 5, 0, 0, "stonewall");
  Sign sign;
  sign.x = 7;
  g.w.records.signs.push_front(sign);
  EXPECT_EQ(scan_text(g.ctx, Direction::Right), "stonewall: 5 feet. grass: 6 feet. Sign: 7 feet. ");
  // With spy_walls at 0 the scan ends at the wall: the grass and the sign behind it are no longer
  // reported.
  g.w.settings.spy_walls = 0;
  EXPECT_EQ(scan_text(g.ctx, Direction::Right), "stonewall: 5 feet. ");
}

TEST(GameScan, ShiftArrowSpeaksTheScanWhenSpyIsOn) {
  GameWorld g(MapMode::TwoD, 20, 20);
  g.w.tiles.add_2d(0, 3, 0, 0, "grass");
  g.place(0, 0);
  g.hold(keys::LeftShift);
  g.tap(keys::Right);
  EXPECT_EQ(g.h.last_spoken(), "Edge: 4 feet. ");
  EXPECT_EQ(g.p.x, 0);  // Shift keeps the arrows from walking
  g.w.settings.spy = 0;
  // The number of texts is compared, because last_spoken would still return the scan spoken
  // before.
  size_t before = g.h.spoken().size();
  g.tap(keys::Right);
  EXPECT_EQ(g.h.spoken().size(), before);
}

TEST(GamePosition, ReportForms) {
  struct Case {
    MapMode mode;
    int64_t coords, place;
    bool on_tile;
    std::string text;
  };
  // In these cases the numbers are spoken when coords is 1, with z in 3D only, and the tile name
  // joins them when place is 1 too.
  for (const Case& c : {Case{MapMode::ThreeD, 1, 1, true, "4, 7, 2 on grass"},
                        Case{MapMode::TwoD, 1, 0, true, "4, 7"},
                        Case{MapMode::ThreeD, 0, 1, false, "You are In the air"},
                        Case{MapMode::TwoD, 0, 0, true, "forest"}}) {
    SCOPED_TRACE(c.text);
    GameWorld g(c.mode, 20, 20, 5);
    if (c.on_tile) g.w.tiles.add_3d(4, 4, 7, 7, 2, 2, "grass");
    g.w.settings.coords = c.coords;
    g.w.settings.place = c.place;
    g.place(4, 7, 2);
    g.tap(keys::C);
    EXPECT_EQ(g.h.last_spoken(), c.text);
  }
}

TEST(GamePosition, HealthAndInventory) {
  GameWorld g(MapMode::TwoD, 20, 20);
  g.w.tiles.add_2d(0, 20, 0, 0, "grass");
  g.p.health = 4200;
  g.tap(keys::H);
  EXPECT_EQ(g.h.last_spoken(), "4200 out of 5000");
  g.tap(keys::S);
  EXPECT_EQ(g.h.last_spoken(), "no items.");
  g.w.records.inventory.push_back({"key", "a brass key", 2});
  g.w.records.inventory.push_back({"map", "an old map", 1});
  g.tap(keys::S);
  // Entries are spoken in the order they were added, each by its description and count; the short
  // first field is not spoken.
  EXPECT_EQ(g.h.last_spoken(), "a brass key, you have 2. an old map, you have 1. ");
}

}  // namespace
}  // namespace ambiora::testing
