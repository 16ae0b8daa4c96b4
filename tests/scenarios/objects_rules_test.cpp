// Timers and triggers: ticks, damage, uses, events and actions.
#include "game/movement.h"
#include "game_fixture.h"
#include "objects/doors.h"
#include "objects/timers.h"
#include "objects/triggers.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// Plays timers and triggers on a small 2D map in simulated time and checks what they do to sound,
// health and the movement settings. Each test adds its objects to a world, then holds a key,
// places the player or calls check_triggers directly, and reads the outcome from the player, the
// settings and the sounds played. Health starts at 100, so gains and losses show as offsets from
// that.
class Rules : public ::testing::Test {
 protected:
  Rules() : g(MapMode::TwoD, 30, 5) {
    g.w.tiles.add_2d(0, 30, 0, 0, "grass");
    g.w.tiles.add_2d(25, 25, 0, 0, "stonewall");
    g.sounds({"tick.ogg", "inside.ogg", "ding.ogg"});
    g.p.health = 100;
  }
  // Walks right for the given number of steps.
  void walk(int steps) {
    // The first step comes at once and later ones 240 ms apart, so the hold ends half a step
    // early: for two steps it lasts 360 ms, with moves near 0 and 240 and none at 480.
    g.hold(keys::Right);
    g.play(240 * steps - 120);
    g.let_go(keys::Right);
    g.play(300);
  }
  GameWorld g;
};

TEST_F(Rules, TimerTicksFirstAfterOneIntervalAndSparesACarriedPlayer) {
  Timer timer = boxed<Timer>({2, 4, 0, 0, 0, 0});
  timer.interval = 500;
  timer.kind = TimerKind::Harm;
  timer.tick_sound = "tick.ogg";
  timer.inside_sound = "inside.ogg";
  timer.amount = 10;
  add_timer(g.ctx, timer);
  g.place(3, 0);
  // The two plays straddle the 500 ms interval: 498 is still silent, 501 has ticked once.
  g.play(498);
  EXPECT_TRUE(g.played("tick.ogg").empty());
  g.play(3);
  EXPECT_EQ(g.played("tick.ogg").size(), 1u);
  EXPECT_EQ(g.played("inside.ogg").size(), 1u);
  EXPECT_EQ(g.p.health, 90);
  // A player in transit still hears the inside sound, but the harm is skipped.
  g.p.in_transit = 1;
  g.play(500);
  EXPECT_EQ(g.played("inside.ogg").size(), 2u);
  EXPECT_EQ(g.p.health, 90);
}

TEST_F(Rules, UsesOneFiresOnceMinusOneAlwaysZeroNever) {
  // Three steps land inside the box at 1 health each, so unlimited uses give 103, a single use 101
  // and none 100.
  const std::pair<int64_t, int64_t> cases[] = {{1, 101}, {-1, 103}, {0, 100}};
  for (auto [uses, health] : cases) {
    GameWorld fresh(MapMode::TwoD, 30, 5);
    fresh.w.tiles.add_2d(0, 30, 0, 0, "grass");
    fresh.p.health = 100;
    add_trigger(fresh.ctx, make_trigger({0, 20, 0, 0, 0, 0}, TriggerAction::GainHealth,
                                        TriggerCondition::Step, "none", 1, uses));
    fresh.hold(keys::Right);
    fresh.play(240 * 3 - 120);
    EXPECT_EQ(fresh.p.x, 3);
    EXPECT_EQ(fresh.p.health, health) << "uses " << uses;
  }
}

TEST_F(Rules, SpentTriggerEndsTheCheckForThoseDeclaredBeforeIt) {
  add_trigger(g.ctx, make_trigger({0, 20, 0, 0, 0, 0}, TriggerAction::GainHealth,
                                  TriggerCondition::Step, "ding.ogg", 1, -1));
  // Triggers are checked from the last declared to the first, so this one, with no uses left, is
  // met first and cuts the check short. By the second step it no longer blocks.
  add_trigger(g.ctx, make_trigger({0, 20, 0, 0, 0, 0}, TriggerAction::GainHealth,
                                  TriggerCondition::Step, "none", 1, 0));
  walk(2);
  EXPECT_EQ(g.p.health, 101);  // the first step is lost to the spent trigger
  EXPECT_EQ(g.played("ding.ogg").size(), 1u);
}

TEST_F(Rules, ConditionFourHearsDoorStepsConditionZeroDoesNot) {
  add_trigger(g.ctx, make_trigger({0, 20, 0, 0, 0, 0}, TriggerAction::GainHealth,
                                  TriggerCondition::Step, "none", 1, -1));
  add_trigger(g.ctx, make_trigger({0, 20, 0, 0, 0, 0}, TriggerAction::RaiseJumpHeight,
                                  TriggerCondition::AnyMovement, "none", 1, -1));
  Door d;
  // The door carries the player from 1 to 3 in two steps of 100 ms, well inside the 400 ms played.
  d.x1 = 1, d.x2 = 3, d.step_time = 100, d.auto_open = 1;
  add_door(g.ctx, d);
  g.place(1, 0);
  g.play(400);
  EXPECT_EQ(g.p.x, 3);
  EXPECT_EQ(g.w.settings.jump_height, 7);  // two door steps
  EXPECT_EQ(g.p.health, 100);
}

TEST_F(Rules, ActionsChangeTheirSettingsAndWallsFireNothing) {
  struct Case {
    TriggerAction action;
    int64_t amount;
    int64_t EnvSettings::*setting;
    int64_t expected;
  };
  // Jump height starts at 5 and base walk time at 240. A jump height of 0 changes nothing, and
  // slowing by INT64_MAX saturates instead of wrapping.
  const Case cases[] = {
      {TriggerAction::LowerJumpHeight, 2, &EnvSettings::jump_height, 3},
      {TriggerAction::WalkFaster, 40, &EnvSettings::base_walk_time, 200},
      {TriggerAction::SetWalkTime, 90, &EnvSettings::walk_time, 90},
      {TriggerAction::SetJumpHeight, 0, &EnvSettings::jump_height, 5},
      {TriggerAction::SetCanJump, 2, &EnvSettings::can_jump, 1},
      {TriggerAction::SetCanJump, 0, &EnvSettings::can_jump, 0},
      {TriggerAction::WalkSlower, INT64_MAX, &EnvSettings::walk_time, INT64_MAX},
  };
  for (const Case& c : cases) {
    GameWorld w(MapMode::TwoD, 30, 5);
    w.w.tiles.add_2d(0, 30, 0, 0, "grass");
    add_trigger(w.ctx, make_trigger({0, 30, 0, 0, 0, 0}, c.action, TriggerCondition::AnyMovement,
                                    "none", c.amount, -1));
    check_triggers(w.ctx, MovementEvent::WalkingStep);
    EXPECT_EQ(w.w.settings.*c.setting, c.expected) << "action " << int64_t(c.action);
  }
  add_trigger(g.ctx, make_trigger({0, 30, 0, 0, 0, 0}, TriggerAction::RaiseJumpHeight,
                                  TriggerCondition::AnyMovement, "ding.ogg", 1, -1));
  // The trigger's box covers x = 25, but the tile there is the stone wall.
  g.place(25, 0);
  check_triggers(g.ctx, MovementEvent::WalkingStep);
  EXPECT_TRUE(g.played("ding.ogg").empty());
}

}  // namespace
}  // namespace ambiora::testing
