#pragma once
// Travel points: tiles that lead to another place, map or environment.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/records.h"

namespace ambiora {

class Context;

// Puts the point in front of the list when it leads into the current environment, or when code
// equals the target environment's password; otherwise the point is dropped silently.
void add_travel_point(Context& ctx, TravelPoint point, std::string_view code);
// Enter: the first point on the player's tile that leads into this very map moves the player
// there; a point leading elsewhere travels.
void use_travel_point(Context& ctx);
// Once per frame: an automatic point under the player travels, even into this very map.
void update_travel_points(Context& ctx);
bool travel_point_at(Context& ctx, int64_t x, int64_t y, int64_t z);
void clear_travel_points(Context& ctx);
// The envpassword of the package env/<environment> ("" when it has none or cannot be read).
// Never spoken or shown.
std::string environment_password(Context& ctx, std::string_view environment);
// True for a bare file name that stays inside its folder (no separators, not "." or "..").
bool is_plain_file_name(std::string_view name);

}  // namespace ambiora
