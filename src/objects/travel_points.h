#pragma once
// Travel points: tiles that lead to another place, map or environment.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "world/file_names.h"
#include "world/records.h"

namespace ambiora {

class Session;

// Puts the point in front of the list when it leads into the current environment, or when code
// equals the target environment's password; otherwise the point is dropped silently.
void add_travel_point(Session& ctx, TravelPoint point, std::string_view code);
// Enter: the first point on the player's tile that leads into this very map moves the player
// there; a point leading elsewhere travels.
void use_travel_point(Session& ctx);
// Once per frame: an automatic point under the player travels, even into this very map.
void update_travel_points(Session& ctx);
bool travel_point_at(Session& ctx, int64_t x, int64_t y, int64_t z);
// The positions, in list order, of the travel points on the tile.
const std::vector<uint32_t>& travel_points_at(Session& ctx, int64_t x, int64_t y, int64_t z);
void clear_travel_points(Session& ctx);
// The envpassword of the package env/<environment> ("" when it has none or cannot be read).
// Never spoken or shown.
std::string environment_password(Session& ctx, std::string_view environment);

}  // namespace ambiora
