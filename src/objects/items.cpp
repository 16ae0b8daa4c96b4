/*
 * Keeps the items lying on the map and the inventory they go into. Each frame, update_items moves
 * those on the player's tile from one list to the other, stops their loops and plays their pick-up
 * sounds. Items are found by tile through an index, so a change to the item list or to an item's
 * tile must invalidate it.
 */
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
  ctx.world.index.items.invalidate();
}

const std::vector<uint32_t>& items_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  return points_at(ctx.world.index.items, ctx.world.records.items, x, y, z);
}

void update_items(Session& ctx) {
  const Player& player = ctx.world.player;
  RecordList<Item>& items = ctx.world.records.items;
  const std::vector<uint32_t> here = items_at(ctx, player.x, player.y, player.z);
  if (here.empty()) return;
  // In list order; each pick-up takes its item out, so those after it move up by one.
  size_t taken = 0;
  for (uint32_t position : here) {
    // With items 2 and 5 on the tile, 2 goes first and the other is then found at 5 - 1 = 4.
    const auto it = items.begin() + std::ptrdiff_t(position - taken);
    add_to_inventory(ctx, it->name, it->description);
    if (!no_sound(it->loop_sound) && ctx.pools.playing(kEnvironmentPool, it->loop_slot))
      ctx.pools.stop(kEnvironmentPool, it->loop_slot);
    play_fixed(ctx, it->pickup_sound);
    items.erase(it);
    ++taken;
  }
  ctx.world.index.items.invalidate();
}

void item_moved(Session& ctx) {
  ctx.world.index.items.invalidate();
}

void add_to_inventory(Session& ctx, std::string_view name, std::string_view description) {
  for (InventoryEntry& entry : ctx.world.records.inventory) {
    if (entry.name == name) {
      // Stays at the largest value instead of overflowing.
      entry.count = saturating_add(entry.count, 1);
      return;
    }
  }
  ctx.world.records.inventory.push_back(
      InventoryEntry{std::string(name), std::string(description), 1});
}

// Looks without taking: a key used on one door is still there for the next.
bool has_item(Session& ctx, std::string_view name) {
  for (const InventoryEntry& entry : ctx.world.records.inventory)
    if (entry.name == name) return true;
  return false;
}

std::string inventory_report(Session& ctx) {
  std::string text;
  // An entry described as "a lamp" and held twice reads "a lamp, you have 2. ".
  for (const InventoryEntry& entry : ctx.world.records.inventory)
    text += entry.description + ", you have " + std::to_string(entry.count) + ". ";
  return text.empty() ? std::string("no items.") : text;
}

void clear_items(Session& ctx) {
  ctx.world.records.items.clear();
  ctx.world.index.items.invalidate();
  ctx.world.records.inventory.clear();
}

}  // namespace ambiora
