// Random ambience and the listening camera.
#include <set>

#include "game/movement.h"
#include "game_fixture.h"
#include "objects/cameras.h"
#include "objects/random_ambience.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// Runs random ambience and the listening camera inside a GameWorld on virtual time, then checks
// which sounds were started and where the camera and player ended up. The ambience test builds a
// new 2D world for each distance. The camera tests share a 3D room with the player at (5, 5, 0)
// facing 90, which is towards larger x, and a stone wall tile at (8, 5, 0). Camera moves come
// either from keys held through played frames or from direct calls to move_camera.
TEST(RandomAmbience, PlaysItsFamilyWithinTenTilesOnly) {
  for (int64_t distance : {10, 11}) {
    GameWorld g(MapMode::TwoD, 60, 5);
    g.w.tiles.add_2d(0, 60, 0, 0, "grass");
    g.sounds({"bird1.ogg", "bird2.ogg", "bird3.ogg"});
    g.place(30 - distance, 0);
    RandomAmbience birds = boxed<RandomAmbience>({30, 33, 0, 0, 0, 0});
    // Equal limits fix the delay at 1000 ms, which makes the counts exact: nothing by 999 ms, then
    // 60 plays by 60,999 ms.
    birds.min_delay = birds.max_delay = 1000;
    birds.prefix = "bird";
    // The lower index is the larger one here, and all three files are still expected, so reversed
    // limits must cover 1 to 3.
    birds.min_index = 3;
    birds.max_index = 1;
    birds.suffix = ".ogg";
    add_random_ambience(g.ctx, birds);
    g.play(999);
    EXPECT_TRUE(g.played_prefix("bird").empty());
    g.play(60'000);
    auto plays = g.played_prefix("bird");
    if (distance == 11) {
      EXPECT_TRUE(plays.empty());
      continue;
    }
    EXPECT_EQ(plays.size(), 60u);
    std::set<std::string> names;
    for (const auto& v : plays) names.insert(v.name);
    EXPECT_EQ(names, (std::set<std::string>{"bird1.ogg", "bird2.ogg", "bird3.ogg"}));
    EXPECT_GT(plays[0].pan, 0);  // the box lies to the right
  }
}

class Camera : public ::testing::Test {
 protected:
  Camera() : g(MapMode::ThreeD, 10, 10, 2) {
    g.w.tiles.add_3d(0, 10, 0, 10, 0, 0, "grass");
    g.w.tiles.add_3d(8, 8, 5, 5, 0, 0, "stonewall");
    std::vector<std::string> names = GameWorld::tile_sounds("grass");
    names.push_back("stonewall.ogg");
    g.sounds(names);
    g.place(5, 5, 0);
    g.p.facing = 90;
    g.p.camera_x = 5, g.p.camera_y = 5, g.p.camera_z = 0;
  }
  GameWorld g;
};

TEST_F(Camera, ForwardMovesAlongTheFacingAndTheStepIsHeardAtDoublePitch) {
  g.hold(keys::G);
  // G has to be seen as held before Up arrives, so that Up moves the camera and not the player.
  g.play(2);
  g.tap(keys::Up);
  EXPECT_EQ((Tile{g.p.camera_x, g.p.camera_y, g.p.camera_z}), (Tile{6, 5, 0}));
  EXPECT_EQ(player_tile(g.w), (Tile{5, 5, 0}));
  auto steps = g.played_prefix("grassstep");
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].frequency, 44100);
  EXPECT_EQ(steps[0].pan, 0);  // straight ahead
  g.let_go(keys::G);
  g.play(2);
  EXPECT_EQ(g.p.camera_x, 5);  // back with the player
}

TEST_F(Camera, EdgeRefusesSilentlyAndAWallStopsTheCameraWithCamwallsZero) {
  // Column 10 is the map's last, so a step forward would lead to x = 11.
  g.p.camera_x = 10;
  EXPECT_FALSE(move_camera(g.ctx, Direction::Forward));
  EXPECT_TRUE(g.h.audio().started.empty());

  g.p.camera_x = 7;
  g.w.settings.camera_walls = 0;
  EXPECT_FALSE(move_camera(g.ctx, Direction::Forward));
  EXPECT_EQ(g.p.camera_x, 7);
  ASSERT_EQ(g.played("stonewall.ogg").size(), 1u);
  EXPECT_EQ(g.played("stonewall.ogg")[0].frequency, 44100);

  g.w.settings.camera_walls = 1;
  EXPECT_TRUE(move_camera(g.ctx, Direction::Forward));
  EXPECT_EQ(g.p.camera_x, 8);
  EXPECT_EQ(g.played("stonewall.ogg").size(), 2u);
  // The call returns true although the level stays 0, so the result does not tell whether the
  // camera moved.
  EXPECT_TRUE(move_camera(g.ctx, Direction::Down));  // down at level 0: nothing
  EXPECT_EQ(g.p.camera_z, 0);
}

}  // namespace
}  // namespace ambiora::testing
