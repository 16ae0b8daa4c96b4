#pragma once
// Items lying on the map, and the inventory they are picked up into.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/records.h"

namespace ambiora {

class Session;

// Appends a world item and starts its loop at the item's tile.
void place_item(Session& ctx, Item item);
// Once per frame: every item on the player's tile goes into the inventory, in list order.
void update_items(Session& ctx);
// One more of name: a known name counts up (keeping its first description), a new one is added.
void add_to_inventory(Session& ctx, std::string_view name, std::string_view description);
// Whether the inventory holds exactly that name (case-sensitive).
bool has_item(Session& ctx, std::string_view name);
// The spoken inventory: every entry's description and count, or "no items.".
std::string inventory_report(Session& ctx);
// Empties the world items and the inventory.
// The positions, in list order, of the items on the tile.
const std::vector<uint32_t>& items_at(Session& ctx, int64_t x, int64_t y, int64_t z);
// Says that an item was put on another tile (the next look finds it there).
void item_moved(Session& ctx);
void clear_items(Session& ctx);

}  // namespace ambiora
