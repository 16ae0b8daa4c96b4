#include "objects/triggers.h"

#include "app/context.h"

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

void cleartriggers(Context& ctx) {
  ctx.world.records.triggers.clear();
}

}  // namespace ambiora
