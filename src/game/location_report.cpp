#include "game/location_report.h"

#include "game/movement.h"
#include "world/session.h"

namespace ambiora {

namespace {

// The size of an inclusive span in tiles, saturating at the largest 64-bit count.
std::string span_size(int64_t a, int64_t b) {
  uint64_t lo = uint64_t(std::min(a, b)), hi = uint64_t(std::max(a, b));
  uint64_t width = hi - lo;  // modular difference is exact for two's complement values
  if (width == UINT64_MAX) return std::to_string(width);
  return std::to_string(width + 1);
}

// The first count characters of UTF-8 text: a character starts at every byte that does not
// continue one, so a cut never splits a character.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if ((uint8_t(text[i]) & 0xC0) != 0x80 && seen++ == count) return text.substr(0, i);
  return text;
}

bool in_box(const Hazard& h, const Tile& t) {
  return t.x >= h.x1 && t.x <= h.x2 && t.y >= h.y1 && t.y <= h.y2 && t.z >= h.z1 && t.z <= h.z2;
}

// The hazard's near edge as this scan meets it.
bool near_edge(const Hazard& h, const Tile& t, Direction direction) {
  switch (direction) {
    case Direction::Left:
      return t.x == h.x2;
    case Direction::Right:
      return t.x == h.x1;
    case Direction::Forward:
      return t.y == h.y1;
    case Direction::Back:
      return t.y == h.y2;
    default:
      return false;
  }
}

template <typename Point>
bool at(const Point& r, const Tile& t) {
  return r.x == t.x && r.y == t.y && r.z == t.z;
}

}  // namespace

std::string scan_text(const Session& ctx, Direction direction) {
  const World& w = ctx.world;
  const EnvSettings& s = w.settings;
  const Records& r = w.records;
  int64_t facing = w.is_3d() ? w.player.facing : 0;
  int64_t turn = direction_turn(direction);
  std::string report;
  Tile p = player_tile(w);
  for (int i = 1; i <= kScanTiles; ++i) {
    std::string_view previous_tile = w.tile_at(p.x, p.y, p.z);
    std::string_view previous_zone = w.zone_at(p.x, p.y, p.z);
    std::string clauses;
    std::optional<Tile> next = step_from(p, facing, turn);
    if (!next) break;  // the edge of the coordinate range: nothing lies beyond
    Tile t = *next;
    std::string_view tile = w.tile_at(t.x, t.y, t.z);
    if (s.spy_tiles == 1 && tile != previous_tile) {
      if (tile.empty()) {
        if (w.is_3d() || direction == Direction::Left || direction == Direction::Right)
          clauses += ", Edge";
      } else {
        clauses += ", ";
        clauses += tile;
      }
    }
    p = t;
    std::string_view zone = w.zone_at(t.x, t.y, t.z);
    if (s.spy_zones == 1 && zone != previous_zone) {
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
    if (s.spy_signs == 1)
      for (const Sign& sign : r.signs)
        if (at(sign, t)) clauses += ", Sign";
    if (s.spy_doors == 1)
      for (const Door& d : r.doors)
        if (d.x1 == t.x && d.y1 == t.y && d.z1 == t.z)
          clauses += d.locked ? ", locked door" : ", door";
    if (s.spy_points == 1)
      for (const TravelPoint& tp : r.travel_points)
        if (at(tp, t)) clauses += ", TravelPoint";
    for (const Checkpoint& c : r.checkpoints)
      if (at(c, t)) clauses += ", Checkpoint";
    for (const Item& item : r.items)
      if (at(item, t)) clauses += ", " + item.description;
    for (const Hazard& h : r.hazards) {
      if (!in_box(h, t) || !near_edge(h, t, direction)) continue;
      clauses += ", " + span_size(h.x1, h.x2) + " x " + span_size(h.y1, h.y2);
      if (w.is_3d()) clauses += " x " + span_size(h.z1, h.z2);
      clauses += " hazard";
    }
    size_t start = clauses.find_first_not_of(',');
    if (start == std::string::npos) start = clauses.size();
    start = std::min(clauses.find_first_not_of(' ', start), clauses.size());
    if (start < clauses.size())
      report += clauses.substr(start) + ": " + std::to_string(i) + " feet. ";
    if (!w.wall_at(t.x, t.y, t.z).empty() && s.spy_walls == 0) break;
  }
  return report;
}

void scan_report(Session& ctx, Direction direction) {
  const std::string report = scan_text(ctx, direction);
  // An empty text would only silence: the player would not know the scan had run.
  ctx.speak(report.empty() ? std::string("Nothing") : report);
}

std::string standing_on(const Session& ctx) {
  const World& w = ctx.world;
  std::string_view tile = w.tile_at(w.player.x, w.player.y, w.player.z);
  if (tile.empty()) return "In the air";
  return "on " + std::string(tile);
}

std::string position_text(const Session& ctx) {
  const World& w = ctx.world;
  const Player& p = w.player;
  std::string text;
  if (w.settings.coords == 1) {
    text = std::to_string(p.x) + ", " + std::to_string(p.y);
    if (w.is_3d()) text += ", " + std::to_string(p.z);
  }
  if (w.settings.place == 1) {
    if (text.empty()) text = "You are";
    text += " " + standing_on(ctx);
  }
  if (text.empty()) {
    const std::string& package = w.current_package;
    text = package.substr(0, package.size() >= 4 ? package.size() - 4 : 0);
  }
  return text;
}

}  // namespace ambiora
