#include "objects/triggers.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void add_trigger(Session& ctx, Trigger trigger) {
  trigger.initial_uses = trigger.uses;
  trigger.armed = true;
  ctx.world.records.triggers.push_front(std::move(trigger));
}

namespace {

// A trigger that has fired waits this long before it may fire again.
constexpr int64_t kRearmDelay = 60;

// Whether a trigger with this condition answers the event.
bool answers(TriggerCondition condition, MovementEvent event) {
  using C = TriggerCondition;
  switch (event) {
    case MovementEvent::WalkingStep:
    case MovementEvent::RiseStep:
      return condition == C::Step || condition == C::AnyMovement;
    case MovementEvent::DescentStep:
    case MovementEvent::SoftLanding:
      return condition == C::SoftLanding || condition == C::AnyLanding ||
             condition == C::AnyMovement;
    case MovementEvent::HardLanding:
      return condition == C::HardLanding || condition == C::AnyLanding ||
             condition == C::AnyMovement;
    case MovementEvent::DoorStep:
      return condition == C::AnyMovement;
  }
  return false;
}

void act(Session& ctx, const Trigger& t) {
  EnvSettings& s = ctx.world.settings;
  Player& p = ctx.world.player;
  const int64_t amount = t.amount;
  using A = TriggerAction;
  // The actions that change a value by an amount need a positive one.
  if (t.action >= A::LoseHealth && t.action <= A::SetJumpHeight && amount <= 0) return;
  switch (t.action) {
    case A::LoseHealth:
      p.health = saturating_sub(p.health, amount);
      break;
    case A::GainHealth:
      p.health = saturating_add(p.health, amount);
      break;
    case A::LowerJumpHeight:
      s.jump_height = saturating_sub(s.jump_height, amount);
      break;
    case A::RaiseJumpHeight:
      s.jump_height = saturating_add(s.jump_height, amount);
      break;
    case A::WalkFaster:
      s.walk_time = saturating_sub(s.walk_time, amount);
      s.base_walk_time = saturating_sub(s.base_walk_time, amount);
      break;
    case A::WalkSlower:
      s.walk_time = saturating_add(s.walk_time, amount);
      s.base_walk_time = saturating_add(s.base_walk_time, amount);
      break;
    case A::SetWalkTime:
      s.walk_time = amount;
      break;
    case A::SetJumpHeight:
      s.jump_height = amount;
      break;
    case A::Jump:
      ctx.start_jump();
      break;
    case A::SetCanJump:
      if (amount == 0 || amount == 1) s.can_jump = amount;
      break;
    default:
      break;
  }
}

}  // namespace

void check_triggers(Session& ctx, MovementEvent event) {
  const World& w = ctx.world;
  const Player& p = w.player;
  if (!w.wall_at(p.x, p.y, p.z).empty()) return;
  for (Trigger& t : ctx.world.records.triggers) {
    if (t.uses != 0 && !t.armed && saturating_sub(ctx.now(), t.last_fire) >= kRearmDelay)
      t.armed = true;
    if (!t.armed || !player_in_box(t, p) || !answers(t.condition, event)) continue;
    if (t.uses == 0) {
      t.armed = false;
      return;
    }
    if (t.uses > 0) --t.uses;
    t.last_fire = ctx.now();
    act(ctx, t);
    play_fixed(ctx, t.trigger_sound);
    t.armed = false;
  }
}

void reset_triggers(Session& ctx) {
  for (Trigger& t : ctx.world.records.triggers) {
    t.uses = t.initial_uses;
    t.armed = true;
  }
}

void clear_triggers(Session& ctx) {
  ctx.world.records.triggers.clear();
}

}  // namespace ambiora
