#include "objects/triggers.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "game/jumping.h"
#include "objects/object_sound.h"

namespace ambiora {

void addtrigger(Context& ctx, int64_t x1, int64_t x2, int64_t y1, int64_t y2, int64_t z1,
                int64_t z2, int64_t action, int64_t condition, std::string triggersound,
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
  trigger.triggersound = std::move(triggersound);
  trigger.initialuses = uses;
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
      p.health = satsub(p.health, amount);
      break;
    case 2:
      p.health = satadd(p.health, amount);
      break;
    case 3:
      s.jumpheight = satsub(s.jumpheight, amount);
      break;
    case 4:
      s.jumpheight = satadd(s.jumpheight, amount);
      break;
    case 5:
      s.walktime = satsub(s.walktime, amount);
      s.basewalktime = satsub(s.basewalktime, amount);
      break;
    case 6:
      s.walktime = satadd(s.walktime, amount);
      s.basewalktime = satadd(s.basewalktime, amount);
      break;
    case 7:
      s.walktime = amount;
      break;
    case 8:
      s.jumpheight = amount;
      break;
    case 9:
      startjump(ctx);
      break;
    case 10:
      if (amount == 0 || amount == 1) s.canjump = amount;
      break;
    default:
      break;
  }
}

}  // namespace

void triggercheck(Context& ctx, int64_t code, int64_t extra1, int64_t extra2) {
  const World& w = ctx.world;
  const Player& p = w.player;
  if (!w.wallat(p.x, p.y, p.z).empty()) return;
  for (Trigger& t : ctx.world.records.triggers) {
    if (t.uses != 0 && t.armed == 0 && satsub(ctx.now(), t.lastfire) >= kRearmDelay) t.armed = 1;
    if (t.armed != 1 || !playerinbox(t, p) || !matches(t, code, extra1, extra2)) continue;
    if (t.uses == 0) {
      t.armed = 0;
      return;
    }
    if (t.uses > 0) --t.uses;
    t.lastfire = ctx.now();
    act(ctx, t);
    playfixed(ctx, t.triggersound);
    t.armed = 0;
  }
}

void resettriggers(Context& ctx) {
  for (Trigger& t : ctx.world.records.triggers) {
    t.uses = t.initialuses;
    t.armed = 1;
  }
}

void cleartriggers(Context& ctx) {
  ctx.world.records.triggers.clear();
}

}  // namespace ambiora
