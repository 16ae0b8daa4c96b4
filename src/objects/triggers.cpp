#include "objects/triggers.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "game/jumping.h"
#include "objects/object_sound.h"

namespace ambiora {

void add_trigger(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1,
                 int64_t z2, int64_t action, int64_t condition, std::string trigger_sound,
                 int64_t amount, int64_t uses) {
  Trigger trigger;
  trigger.x1 = x1;
  trigger.x2 = x2;
  trigger.y1 = y1;
  trigger.y2 = y2;
  trigger.z1 = z1;
  trigger.z2 = z2;
  trigger.action = action;
  trigger.amount = amount;
  trigger.uses = uses;
  trigger.condition = condition;
  trigger.trigger_sound = std::move(trigger_sound);
  trigger.initial_uses = uses;
  trigger.armed = 1;
  ctx.world.records.triggers.push_front(std::move(trigger));
}

namespace {

// A trigger that has fired waits this long before it may fire again.
constexpr int64_t kRearmDelay = 60;

bool matches(const Trigger& t, int64_t code, int64_t extra1, int64_t extra2) {
  return t.condition == code || (extra1 >= 0 && t.condition == extra1) ||
         (extra2 >= 0 && t.condition == extra2);
}

void act(Context& ctx, const Trigger& t) {
  EnvSettings& s = ctx.world.settings;
  Player& p = ctx.world.player;
  const int64_t amount = t.amount;
  if (t.action >= 1 && t.action <= 8 && amount <= 0) return;
  switch (t.action) {
    case 1:
      p.health = saturating_sub(p.health, amount);
      break;
    case 2:
      p.health = saturating_add(p.health, amount);
      break;
    case 3:
      s.jump_height = saturating_sub(s.jump_height, amount);
      break;
    case 4:
      s.jump_height = saturating_add(s.jump_height, amount);
      break;
    case 5:
      s.walk_time = saturating_sub(s.walk_time, amount);
      s.base_walk_time = saturating_sub(s.base_walk_time, amount);
      break;
    case 6:
      s.walk_time = saturating_add(s.walk_time, amount);
      s.base_walk_time = saturating_add(s.base_walk_time, amount);
      break;
    case 7:
      s.walk_time = amount;
      break;
    case 8:
      s.jump_height = amount;
      break;
    case 9:
      start_jump(ctx);
      break;
    case 10:
      if (amount == 0 || amount == 1) s.can_jump = amount;
      break;
    default:
      break;
  }
}

}  // namespace

void check_triggers(Context& ctx, int64_t code, int64_t extra1, int64_t extra2) {
  const World& w = ctx.world;
  const Player& p = w.player;
  if (!w.wall_at(p.x, p.y, p.z).empty()) return;
  for (Trigger& t : ctx.world.records.triggers) {
    if (t.uses != 0 && t.armed == 0 && saturating_sub(ctx.now(), t.last_fire) >= kRearmDelay)
      t.armed = 1;
    if (t.armed != 1 || !player_in_box(t, p) || !matches(t, code, extra1, extra2)) continue;
    if (t.uses == 0) {
      t.armed = 0;
      return;
    }
    if (t.uses > 0) --t.uses;
    t.last_fire = ctx.now();
    act(ctx, t);
    play_fixed(ctx, t.trigger_sound);
    t.armed = 0;
  }
}

void reset_triggers(Context& ctx) {
  for (Trigger& t : ctx.world.records.triggers) {
    t.uses = t.initial_uses;
    t.armed = 1;
  }
}

void clear_triggers(Context& ctx) {
  ctx.world.records.triggers.clear();
}

}  // namespace ambiora
