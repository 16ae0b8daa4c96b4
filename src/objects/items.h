#pragma once
// Items lying on the map, and the inventory they are picked up into.
#include <cstdint>
#include <string>
#include <string_view>

namespace ambiora {

class Context;

// Appends a world item and starts its loop at the item's tile.
void placeitem(Context& ctx, int64_t x, int64_t y, int64_t z, std::string name,
               std::string description, std::string loopsound, std::string pickupsound);
// Once per frame: every item on the player's tile goes into the inventory, in list order.
void updateitems(Context& ctx);
// One more of name: a known name counts up (keeping its first description), a new one is added.
void additemtoinventory(Context& ctx, std::string_view name, std::string_view description);
// 1 when the inventory holds exactly that name (case-sensitive).
int hasitem(Context& ctx, std::string_view name);
// The spoken inventory: every entry's description and count, or "no items.".
std::string inventoryreport(Context& ctx);
// Empties the world items and the inventory.
void clearitems(Context& ctx);

}  // namespace ambiora
