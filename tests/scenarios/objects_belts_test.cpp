// Conveyor belts: directions, where each one stops, and intervals.
#include "game/movement.h"
#include "game_fixture.h"
#include "objects/belts.h"

namespace ambiora::testing {
namespace {

struct BeltCase {
  BeltDirection direction;
  int64_t x1, x2, y1, y2;
  Tile start, end;
};

TEST(Belts, EachDirectionStopsWhereItShould) {
  const BeltCase cases[] = {
      {BeltDirection::PlusX, 2, 5, 0, 0, {2, 0, 0}, {6, 0, 0}},   // carried off the far end
      {BeltDirection::MinusX, 3, 6, 0, 0, {6, 0, 0}, {2, 0, 0}},  // the same leftwards
      {BeltDirection::MinusX, 0, 4, 0, 0, {4, 0, 0}, {0, 0, 0}},  // the map's edge
      {BeltDirection::PlusY, 1, 1, 0, 3, {1, 0, 0}, {1, 3, 0}},   // stops on the belt's last row
      {BeltDirection::MinusY, 1, 1, 2, 5, {1, 5, 0}, {1, 1, 0}},  // off the bottom row
      {BeltDirection::PlusZ, 1, 1, 0, 0, {1, 0, 0}, {1, 0, 0}},   // levels do nothing in 2D
  };
  for (const BeltCase& c : cases) {
    GameWorld g(MapMode::TwoD, 10, 10);
    g.w.tiles.add_2d(0, 10, 0, 10, "grass");
    add_belt(g.ctx, make_belt({c.x1, c.x2, c.y1, c.y2, 0, 0}, 100, c.direction));
    g.place(c.start.x, c.start.y);
    g.play(2000);
    EXPECT_EQ(player_tile(g.w), c.end) << "direction " << int64_t(c.direction);
  }
}

TEST(Belts, IntervalZeroMovesOncePerFrameAndTransitIsLeftAlone) {
  GameWorld g(MapMode::TwoD, 50, 10);
  g.w.tiles.add_2d(0, 50, 0, 0, "grass");
  add_belt(g.ctx, make_belt({0, 50, 0, 0, 0, 0}, 0, BeltDirection::PlusX));
  g.play(5);
  EXPECT_EQ(g.p.x, 5);
  g.p.in_transit = 1;
  g.play(5);
  EXPECT_EQ(g.p.x, 5);
}

TEST(Belts, OverlappingBeltsBothMoveTheLastDeclaredFirst) {
  GameWorld g(MapMode::ThreeD, 20, 20, 5);
  g.w.tiles.add_3d(0, 20, 0, 20, 0, 5, "grass");
  add_belt(g.ctx, make_belt({0, 20, 0, 0, 0, 0}, 1000, BeltDirection::PlusX));  // only row 0
  add_belt(g.ctx, make_belt({0, 20, 0, 1, 0, 0}, 1000,
                            BeltDirection::MinusY));  // visited first: moves to row 0
  g.place(3, 1, 0);
  g.play(1);
  EXPECT_EQ(player_tile(g.w), (Tile{4, 0, 0}));
}

}  // namespace
}  // namespace ambiora::testing
