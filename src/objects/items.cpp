#include "objects/items.h"

#include "app/context.h"
#include "game/checked_math.h"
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

void updateitems(Context& ctx) {
  const Player& p = ctx.world.player;
  RecordList<Item>& items = ctx.world.records.items;
  for (auto it = items.begin(); it != items.end();) {
    if (!onplayertile(*it, p)) {
      ++it;
      continue;
    }
    additemtoinventory(ctx, it->name, it->description);
    if (!nosound(it->loopsound) && ctx.pools.poolplaying(0, it->loopslot))
      ctx.pools.poolstop(0, it->loopslot);
    playfixed(ctx, it->pickupsound);
    it = items.erase(it);
  }
}

void additemtoinventory(Context& ctx, std::string_view name, std::string_view description) {
  for (InventoryEntry& entry : ctx.world.records.inventory) {
    if (entry.name == name) {
      entry.count = satadd(entry.count, 1);
      return;
    }
  }
  ctx.world.records.inventory.push_back(
      InventoryEntry{std::string(name), std::string(description), 1});
}

int hasitem(Context& ctx, std::string_view name) {
  for (const InventoryEntry& entry : ctx.world.records.inventory)
    if (entry.name == name) return 1;
  return 0;
}

std::string inventoryreport(Context& ctx) {
  std::string text;
  for (const InventoryEntry& entry : ctx.world.records.inventory)
    text += entry.description + ", you have " + std::to_string(entry.count) + ". ";
  return text.empty() ? std::string("no items.") : text;
}

void clearitems(Context& ctx) {
  ctx.world.records.items.clear();
  ctx.world.records.inventory.clear();
}

}  // namespace ambiora
