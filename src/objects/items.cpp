#include "objects/items.h"

#include "app/context.h"
#include "objects/object_sound.h"

namespace ambiora {

void placeitem(Context& ctx, int64_t x, int64_t y, int64_t z, std::string name,
               std::string description, std::string loopsound, std::string pickupsound) {
  Item item;
  item.x = x;
  item.y = y;
  item.z = z;
  item.name = std::move(name);
  item.description = std::move(description);
  item.loopsound = std::move(loopsound);
  item.pickupsound = std::move(pickupsound);
  if (!nosound(item.loopsound))
    item.loopslot = startloop(ctx, {.file = item.loopsound, .x = x, .y = y, .z = z});
  ctx.world.records.items.push_back(std::move(item));
}

void clearitems(Context& ctx) {
  ctx.world.records.items.clear();
  ctx.world.records.inventory.clear();
}

}  // namespace ambiora
