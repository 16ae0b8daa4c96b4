/*
 * Turns the map around the player into text: what lies ahead in one direction, what is underfoot
 * and where the player is. The scan starts at the player's tile and walks outwards, comparing each
 * tile and zone with the one just left, then adding the objects found there. Whatever a tile
 * contributes becomes one sentence ending in its distance, and a tile with nothing to tell adds
 * nothing. The settings of the world decide which kinds of clause appear and whether a wall ends
 * the walk.
 */
#include "game/location_report.h"

#include "game/movement.h"
#include "objects/checkpoints.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/signs.h"
#include "objects/travel_points.h"
#include "world/session.h"

namespace ambiora {

namespace {

// The size of an inclusive span in tiles, saturating at the largest 64-bit count.
std::string span_size(int64_t a, int64_t b) {
  uint64_t lo = uint64_t(std::min(a, b)), hi = uint64_t(std::max(a, b));
  uint64_t width = hi - lo;  // modular difference is exact for two's complement values
  // The full 64-bit range has a width of UINT64_MAX, and adding 1 would wrap it to 0. For an
  // ordinary span such as -5 to 3 the width is 8 and the text is 9, since both ends count.
  if (width == UINT64_MAX) return std::to_string(width);
  return std::to_string(width + 1);
}

// The first count characters of UTF-8 text: a character starts at every byte that does not
// continue one, so a cut never splits a character.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t seen = 0;
  // The cut falls where character count + 1 begins, so a text of count characters or fewer comes
  // back whole. With count 2 and characters of one, two and one bytes, the third start is at byte
  // 3 and three bytes are kept.
  for (size_t i = 0; i < text.size(); ++i)
    if ((uint8_t(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  return text;
}

// The hazard's near edge as this scan meets it.
bool near_edge(const Hazard& hazard, const Tile& tile, Direction direction) {
  switch (direction) {
    case Direction::Left:
      return tile.x == hazard.x2;
    case Direction::Right:
      return tile.x == hazard.x1;
    case Direction::Forward:
      return tile.y == hazard.y1;
    case Direction::Back:
      return tile.y == hazard.y2;
    default:
      return false;
  }
}

template <typename Point>
bool at(const Point& point, const Tile& tile) {
  return point.x == tile.x && point.y == tile.y && point.z == tile.z;
}

}  // namespace

std::string scan_text(Session& ctx, Direction direction) {
  const World& world = ctx.world;
  const EnvSettings& settings = world.settings;
  const Records& records = world.records;
  int64_t facing = world.is_3d() ? world.player.facing : 0;
  int64_t turn = direction_turn(direction);
  std::string report;
  Tile p = player_tile(world);
  for (int i = 1; i <= kScanTiles; ++i) {
    // Both names are read before p moves on, because the changes below are measured against the
    // tile just left.
    std::string_view previous_tile = world.tile_at(p.x, p.y, p.z);
    std::string_view previous_zone = world.zone_at(p.x, p.y, p.z);
    std::string clauses;
    std::optional<Tile> next = step_from(p, facing, turn);
    if (!next) break;  // the edge of the coordinate range: nothing lies beyond
    Tile t = *next;
    std::string_view tile = world.tile_at(t.x, t.y, t.z);
    if (settings.spy_tiles == 1 && tile != previous_tile) {
      if (tile.empty()) {
        // In a 2D map, missing floor is announced for a sideways scan only; forward and back pass
        // over it without a word.
        if (world.is_3d() || direction == Direction::Left || direction == Direction::Right)
          clauses += ", Edge";
      } else {
        clauses += ", ";
        clauses += tile;
      }
    }
    p = t;
    std::string_view zone = world.zone_at(t.x, t.y, t.z);
    if (settings.spy_zones == 1 && zone != previous_zone) {
      // Going from a zone to unzoned ground gives its end, while passing straight into another
      // zone gives just the new name.
      if (zone.empty()) {
        clauses += ", end of ";
        clauses += previous_zone;
      }
      std::string_view short_zone = first_characters(zone, 64);
      if (!short_zone.empty()) {
        clauses += ", ";
        clauses += short_zone;
      }
    }
    // What stands on the tile, each kind in list order, looked up by tile.
    if (settings.spy_signs == 1)
      for (size_t n = signs_at(ctx, t.x, t.y, t.z).size(); n > 0; --n) clauses += ", Sign";
    if (settings.spy_doors == 1)
      for (uint32_t i : doors_at(ctx, t.x, t.y, t.z))
        clauses += records.doors[i].locked ? ", locked door" : ", door";
    if (settings.spy_points == 1)
      for (size_t n = travel_points_at(ctx, t.x, t.y, t.z).size(); n > 0; --n)
        clauses += ", TravelPoint";
    // Checkpoints and items depend on no setting, unlike the signs, doors and travel points above.
    for (size_t n = checkpoints_at(ctx, t.x, t.y, t.z).size(); n > 0; --n)
      clauses += ", Checkpoint";
    for (uint32_t i : items_at(ctx, t.x, t.y, t.z)) clauses += ", " + records.items[i].description;
    for (uint32_t i : hazards_at(ctx, t.x, t.y, t.z)) {
      const Hazard& hazard = records.hazards[i];
      // Keeps a wide hazard from being named at each tile it covers: with x1 4 and x2 8, a scan to
      // the right names it at x 4 and skips 5 to 8.
      if (!near_edge(hazard, t, direction)) continue;
      clauses += ", " + span_size(hazard.x1, hazard.x2) + " x " + span_size(hazard.y1, hazard.y2);
      if (world.is_3d()) clauses += " x " + span_size(hazard.z1, hazard.z2);
      clauses += " hazard";
    }
    // Each clause brings its own leading comma and blank, so the first pair is cut off here: ",
    // door, Sign" on the third tile becomes "door, Sign: 3 feet. ". If only commas and blanks were
    // gathered, start reaches the end and the tile is left out.
    size_t start = clauses.find_first_not_of(',');
    if (start == std::string::npos) start = clauses.size();
    start = std::min(clauses.find_first_not_of(' ', start), clauses.size());
    if (start < clauses.size())
      report += clauses.substr(start) + ": " + std::to_string(i) + " feet. ";
    // Tested last, so the wall's own tile is still reported before the scan ends.
    if (!world.wall_at(t.x, t.y, t.z).empty() && settings.spy_walls == 0) break;
  }
  return report;
}

void scan_report(Session& ctx, Direction direction) {
  const std::string report = scan_text(ctx, direction);
  // An empty text would only silence: the player would not know the scan had run.
  ctx.speak(report.empty() ? std::string("Nothing") : report);
}

std::string standing_on(const Session& ctx) {
  const World& world = ctx.world;
  std::string_view tile = world.tile_at(world.player.x, world.player.y, world.player.z);
  if (tile.empty()) return "In the air";
  return "on " + std::string(tile);
}

std::string position_text(const Session& ctx) {
  const World& world = ctx.world;
  const Player& player = world.player;
  std::string text;
  if (world.settings.coords == 1) {
    text = std::to_string(player.x) + ", " + std::to_string(player.y);
    if (world.is_3d()) text += ", " + std::to_string(player.z);
  }
  if (world.settings.place == 1) {
    // Without coordinates the place needs a beginning, as in "You are on grass"; with them it
    // follows directly, as in "3, 4 on grass".
    if (text.empty()) text = "You are";
    text += " " + standing_on(ctx);
  }
  // Reached with text still empty only when both settings are off. The size test matters because
  // the subtraction is unsigned: a name of three characters would wrap to a huge count and be kept
  // whole, where this gives an empty text.
  if (text.empty()) {
    const std::string& package = world.current_package;
    text = package.substr(0, package.size() >= 4 ? package.size() - 4 : 0);
  }
  return text;
}

}  // namespace ambiora
