/*
 * Keeps the world's list of triggers and runs their actions as the player moves. check_triggers
 * takes a movement event, asks the index which boxes hold the player, filters those by armed state
 * and condition, and hands the ones that pass to act, which changes the player or the environment
 * settings. The armed flag, remaining uses and last_fire carry state from one check to the next.
 */
#include "objects/triggers.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void add_trigger(Session& ctx, Trigger trigger) {
  trigger.initial_uses = trigger.uses;
  trigger.armed = true;
  ctx.world.records.triggers.push_front(std::move(trigger));
  // push_front shifts the older triggers by one place, while the index answers with positions in
  // the list, so its old answers would name the wrong triggers.
  ctx.world.index.triggers.invalidate();
}

namespace {

// A trigger that has fired waits this long before it may fire again.
constexpr int64_t kRearmDelay = 60;

// Whether a trigger with this condition answers the event.
bool answers(TriggerCondition condition, MovementEvent event) {
  using C = TriggerCondition;
  // A descent step counts as a soft landing: an AnyLanding trigger answers it, a Step trigger does
  // not.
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

void act(Session& ctx, const Trigger& trigger) {
  EnvSettings& settings = ctx.world.settings;
  Player& player = ctx.world.player;
  const int64_t amount = trigger.amount;
  using A = TriggerAction;
  // The actions that change a value by an amount need a positive one.
  if (trigger.action >= A::LoseHealth && trigger.action <= A::SetJumpHeight && amount <= 0) return;
  // The range test above goes by the enum's order, so moving or inserting an action there can
  // change whether it needs a positive amount.
  switch (trigger.action) {
    case A::LoseHealth:
      player.health = saturating_sub(player.health, amount);
      break;
    case A::GainHealth:
      player.health = saturating_add(player.health, amount);
      break;
    case A::LowerJumpHeight:
      settings.jump_height = saturating_sub(settings.jump_height, amount);
      break;
    case A::RaiseJumpHeight:
      settings.jump_height = saturating_add(settings.jump_height, amount);
      break;
    case A::WalkFaster:
      // A shorter time per step is a faster walk: 300 with an amount of 50 becomes 250.
      settings.walk_time = saturating_sub(settings.walk_time, amount);
      settings.base_walk_time = saturating_sub(settings.base_walk_time, amount);
      break;
    case A::WalkSlower:
      settings.walk_time = saturating_add(settings.walk_time, amount);
      settings.base_walk_time = saturating_add(settings.base_walk_time, amount);
      break;
    case A::SetWalkTime:
      // base_walk_time keeps its value here, unlike in the two relative changes.
      settings.walk_time = amount;
      break;
    case A::SetJumpHeight:
      settings.jump_height = amount;
      break;
    case A::Jump:
      ctx.start_jump();
      break;
    case A::SetCanJump:
      if (amount == 0 || amount == 1) settings.can_jump = amount;
      break;
    default:
      break;
  }
}

}  // namespace

void check_triggers(Session& ctx, MovementEvent event) {
  const World& world = ctx.world;
  const Player& player = world.player;
  if (!world.wall_at(player.x, player.y, player.z).empty()) return;
  // Only the triggers holding the player can fire, so only they are looked at, in list order: a
  // trigger elsewhere is armed again when the player is next in it, as if it had been then.
  RecordList<Trigger>& triggers = ctx.world.records.triggers;
  const std::vector<uint32_t> holding =
      boxes_at(ctx.world.index.triggers, triggers, player.x, player.y, player.z);
  for (uint32_t i : holding) {
    Trigger& trigger = triggers[i];
    // After a fire at 1000, a check at 1059 leaves the trigger disarmed; one at 1060 arms it, and
    // it may fire in that same check. A trigger with no uses left is not re-armed.
    if (trigger.uses != 0 && !trigger.armed &&
        saturating_sub(ctx.now(), trigger.last_fire) >= kRearmDelay)
      trigger.armed = true;
    if (!trigger.armed || !player_in_box(trigger, player) || !answers(trigger.condition, event))
      continue;
    // Only a trigger added with zero uses arrives here armed, since spending the last use disarms
    // it below.
    if (trigger.uses == 0) {
      trigger.armed = false;
      return;
    }
    // A negative count is never lowered, so such a trigger has no limit on its uses.
    if (trigger.uses > 0) --trigger.uses;
    trigger.last_fire = ctx.now();
    act(ctx, trigger);
    play_fixed(ctx, trigger.trigger_sound);
    trigger.armed = false;
  }
}

void reset_triggers(Session& ctx) {
  for (Trigger& trigger : ctx.world.records.triggers) {
    trigger.uses = trigger.initial_uses;
    trigger.armed = true;
  }
}

void clear_triggers(Session& ctx) {
  ctx.world.records.triggers.clear();
  ctx.world.index.triggers.invalidate();
}

}  // namespace ambiora
