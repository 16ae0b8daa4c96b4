#pragma once
// Spoken reports of where the player is: the scan of up to 40 tiles in one direction, what the
// player stands on, and the position report.
#include <string>

#include "world/direction.h"

namespace ambiora {

class Session;

inline constexpr int kScanTiles = 40;

// Builds the scan towards direction (left, right, forward or back).
std::string scan_text(Session& ctx, Direction direction);
// Speaks the scan, also when it is empty.
void scan_report(Session& ctx, Direction direction);
// "In the air", or "on " and the tile's name.
std::string standing_on(const Session& ctx);
// The C key's text: coordinates and/or the place, or the package name.
std::string position_text(const Session& ctx);

}  // namespace ambiora
