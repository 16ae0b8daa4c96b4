/*
 * Checks the arithmetic of facing and stepping on the tile grid. A facing is in degrees clockwise
 * from north, which is +y; it is turned within the circle, added to a relative turn to find the
 * neighbouring tile, and put into words.
 */
#include "audio/orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ambiora {
namespace {

TEST(Orientation, TurningWrapsAroundTheCircle) {
  struct Case {
    int64_t facing, step, left, right;
  };
  for (const Case& c : {Case{0, 45, 315, 45}, Case{315, 45, 270, 0}, Case{90, 45, 45, 135},
                        Case{45, 45, 0, 90}, Case{180, 90, 90, 270}}) {
    EXPECT_EQ(turn_left(c.facing, c.step), c.left) << c.facing;
    EXPECT_EQ(turn_right(c.facing, c.step), c.right) << c.facing;
  }
}

TEST(Orientation, StepReachesTheNeighbourAlongFacingPlusTurn) {
  struct Case {
    int64_t facing, turn, dx, dy;
  };
  // Facing and turn are added around the circle: 315 + 90 is 405, which is 45, so x and y both
  // grow by 1. A diagonal step moves a whole tile on both axes.
  const Case cases[] = {
      {0, 0, 0, 1},
      {0, 90, 1, 0},
      {0, 180, 0, -1},
      {0, 270, -1, 0},
      {0, 45, 1, 1},
      {0, 135, 1, -1},
      {0, 225, -1, -1},
      {0, 315, -1, 1},
      {45, 270, -1, 1},  // facing northeast, a
                         // step to the left
                         // reaches the
                         // north-west tile
      {180, 0, 0, -1},
      {270, 0, -1, 0},
      {315, 90, 1, 1},
      {90, 360, 1, 0},
  };
  for (const Case& c : cases) {
    // The negative y and the z of 7 show that the step is relative to the tile and leaves the
    // height alone.
    Tile to = step_to(Tile{10, -4, 7}, c.facing, c.turn);
    EXPECT_EQ(to, (Tile{10 + c.dx, -4 + c.dy, 7})) << c.facing << "+" << c.turn;
  }
  EXPECT_EQ(step_to(Tile{3, 3, 2}, 180, 0), (Tile{3, 2, 2}));
}

TEST(Orientation, StepAtTheEdgeOfTheCoordinateRangeDoesNotWrap) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Adding 1 to the largest int64_t is undefined in C++, so the step stops at the edge. Stepping
  // back, at 225, still lowers both coordinates by 1.
  EXPECT_EQ(step_to(Tile{kMax, kMax, 0}, 45, 0), (Tile{kMax, kMax, 0}));
  EXPECT_EQ(step_to(Tile{kMax, kMax, 0}, 225, 0), (Tile{kMax - 1, kMax - 1, 0}));
}

TEST(Orientation, CompassNames) {
  struct Case {
    int64_t facing;
    const char* word;
  };
  // Just the eight multiples of 45 from 0 to 315 have names. Other values come back as digits, 360
  // and -45 included, because nothing is wrapped here.
  for (const Case& c :
       {Case{0, "north"}, Case{45, "northeast"}, Case{90, "east"}, Case{135, "southeast"},
        Case{180, "south"}, Case{225, "southwest"}, Case{270, "west"}, Case{315, "northwest"},
        Case{30, "30"}, Case{360, "360"}, Case{-45, "-45"}}) {
    EXPECT_EQ(compass_name(c.facing), c.word);
  }
}

}  // namespace
}  // namespace ambiora
