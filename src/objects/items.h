#pragma once
// Items lying on the map, and the inventory they are picked up into.
#include <cstdint>
#include <string>

namespace ambiora {

class Context;

// Appends a world item and starts its loop at the item's tile.
void placeitem(Context& ctx, int64_t x, int64_t y, int64_t z, std::string name,
               std::string description, std::string loopsound, std::string pickupsound);
// Empties the world items and the inventory.
void clearitems(Context& ctx);

}  // namespace ambiora
