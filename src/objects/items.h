#pragma once
// Items lying on the map, and the inventory they are picked up into.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/records.h"

namespace ambiora {

class Context;

// Appends a world item and starts its loop at the item's tile.
void place_item(Context& ctx, Item item);
// Once per frame: every item on the player's tile goes into the inventory, in list order.
void update_items(Context& ctx);
// One more of name: a known name counts up (keeping its first description), a new one is added.
void add_to_inventory(Context& ctx, std::string_view name, std::string_view description);
// Whether the inventory holds exactly that name (case-sensitive).
bool has_item(Context& ctx, std::string_view name);
// The spoken inventory: every entry's description and count, or "no items.".
std::string inventory_report(Context& ctx);
// Empties the world items and the inventory.
void clear_items(Context& ctx);

}  // namespace ambiora
