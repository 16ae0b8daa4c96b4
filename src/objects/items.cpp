#include "objects/items.h"

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void place_item(Session& ctx, Item item) {
  if (!no_sound(item.loop_sound))
    item.loop_slot =
        start_loop(ctx, {.file = item.loop_sound, .x = item.x, .y = item.y, .z = item.z});
  ctx.world.records.items.push_back(std::move(item));
}

void update_items(Session& ctx) {
  const Player& player = ctx.world.player;
  RecordList<Item>& items = ctx.world.records.items;
  for (auto it = items.begin(); it != items.end();) {
    if (!on_player_tile(*it, player)) {
      ++it;
      continue;
    }
    add_to_inventory(ctx, it->name, it->description);
    if (!no_sound(it->loop_sound) && ctx.pools.playing(kEnvironmentPool, it->loop_slot))
      ctx.pools.stop(kEnvironmentPool, it->loop_slot);
    play_fixed(ctx, it->pickup_sound);
    it = items.erase(it);
  }
}

void add_to_inventory(Session& ctx, std::string_view name, std::string_view description) {
  for (InventoryEntry& entry : ctx.world.records.inventory) {
    if (entry.name == name) {
      entry.count = saturating_add(entry.count, 1);
      return;
    }
  }
  ctx.world.records.inventory.push_back(
      InventoryEntry{std::string(name), std::string(description), 1});
}

bool has_item(Session& ctx, std::string_view name) {
  for (const InventoryEntry& entry : ctx.world.records.inventory)
    if (entry.name == name) return true;
  return false;
}

std::string inventory_report(Session& ctx) {
  std::string text;
  for (const InventoryEntry& entry : ctx.world.records.inventory)
    text += entry.description + ", you have " + std::to_string(entry.count) + ". ";
  return text.empty() ? std::string("no items.") : text;
}

void clear_items(Session& ctx) {
  ctx.world.records.items.clear();
  ctx.world.records.inventory.clear();
}

}  // namespace ambiora
