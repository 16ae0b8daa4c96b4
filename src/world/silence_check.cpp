#include "world/silence_check.h"

#include <algorithm>
#include <map>

#include "world/checked_math.h"
#include "world/definition.h"

namespace ambiora {

namespace {

// A drop or a start is followed this far down, and a long edge is sampled at this many tiles:
// enough for any map a person walks, and bounded for boxes at the ends of the 64-bit range.
constexpr int64_t kDeepestScan = 4096;
constexpr uint64_t kEdgeSamples = 64;
constexpr size_t kListedLines = 8;
constexpr int kStepVariants = 5;

// A name as it is, or quoted with its control characters named when it has any.
std::string shown(std::string_view name) {
  for (const char c : name)
    if (uint8_t(c) < 0x20 || c == 0x7F) return in_quotes(name);
  return std::string(name);
}

// "a", "a or b", "a, b or c".
std::string listed(const std::vector<std::string>& words, std::string_view joint) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " " + std::string(joint) + " " : ", ";
    out += words[i];
  }
  return out;
}

// "; lines 4, 6 and 9 need it" when more than one line needs a sound; "" for one.
std::string lines_note(const std::vector<LinePlace>& places) {
  std::vector<size_t> lines;
  for (const LinePlace& p : places)
    if (p.line > 0) lines.push_back(p.line);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  if (lines.size() < 2) return {};
  std::vector<std::string> shown_lines;
  for (size_t i = 0; i < lines.size() && i < kListedLines; ++i)
    shown_lines.push_back(std::to_string(lines[i]));
  if (lines.size() > kListedLines)
    shown_lines.push_back(std::to_string(lines.size() - kListedLines) + " more");
  return "; lines " + listed(shown_lines, "and") + " need it";
}

std::string position_text(const World& world, int64_t x, int64_t y, int64_t z) {
  std::string text = "(" + std::to_string(x) + ", " + std::to_string(y);
  if (world.is_3d()) text += ", " + std::to_string(z);
  return text + ")";
}

// Up to kEdgeSamples whole numbers from low to high, both ends included.
std::vector<int64_t> samples(int64_t low, int64_t high) {
  std::vector<int64_t> out;
  if (low > high) return out;
  const uint64_t span = uint64_t(high) - uint64_t(low);
  if (span < kEdgeSamples) {
    for (uint64_t i = 0; i <= span; ++i) out.push_back(int64_t(uint64_t(low) + i));
    return out;
  }
  for (uint64_t i = 0; i < kEdgeSamples; ++i)
    out.push_back(int64_t(uint64_t(low) + span / (kEdgeSamples - 1) * i));
  out.back() = high;
  return out;
}

// A box with a low end above its high end holds no tile.
bool can_match(const TileBox& b) {
  return b.min_x <= b.max_x && b.min_y <= b.max_y && b.min_z <= b.max_z;
}

// A tile of the map, as the checker sees its sounds.
struct TileUse {
  std::string name;
  bool wall = false;
  std::vector<LinePlace> places;  // the lines that lay it
  bool lands = false, lands_hard = false;
};

class SilenceFinder {
 public:
  SilenceFinder(const World& world, const MapUses& uses, const SoundLookup& lookup,
                std::set<std::string>& said)
      : world_(world), settings_(world.settings), uses_(uses), lookup_(lookup), said_(said) {}

  std::vector<Silence> run() {
    gather_tiles();
    const bool jumps = settings_.can_jump == 1 || uses_.jump_granted;
    if (jumps)
      for (TileUse& t : tiles_) (settings_.hard_land_tiles > 0 ? t.lands : t.lands_hard) = true;
    const std::vector<LinePlace> drops_out_of_reach = follow_drops();
    for (const TileUse& t : tiles_) {
      if (t.wall) {
        one_sound(t.places, t.name + settings_.extension,
                  "the player will hear nothing when bumping into " + shown(t.name));
        continue;
      }
      steps(t);
      if (t.lands)
        one_sound(t.places, t.name + "land" + settings_.extension,
                  "the player will hear nothing when landing on " + shown(t.name));
      if (t.lands_hard)
        one_sound(t.places, t.name + "hardland" + settings_.extension,
                  "the player will hear nothing when landing hard on " + shown(t.name));
    }
    if (jumps) jump_sound();
    if (!drops_out_of_reach.empty())
      one_sound(drops_out_of_reach, settings_.fall_sound,
                "the player will hear nothing when falling from a height", "the fall sound");
    sign_sounds();
    if (settings_.camera == 1) {
      one_sound({}, settings_.air_sound,
                "the camera (G and the arrows) will hear nothing over open air", "the air sound");
      if (!uses_.hazards.empty())
        one_sound(uses_.hazards, settings_.camera_hazard_sound,
                  uses_.hazards.size() == 1 ? "the camera will hear nothing over the hazard"
                                            : "the camera will hear nothing over the hazards",
                  "the camera's hazard sound");
    }
    return std::move(out_);
  }

 private:
  // One entry per tile name, in the order of the lines that first lay each.
  void gather_tiles() {
    const std::vector<TileBox>& boxes = world_.tiles.boxes();
    std::map<std::string_view, size_t> index;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const std::string& name = boxes[i].name;
      if (name.empty() || name == "air" || !can_match(boxes[i])) continue;
      const auto [it, added] = index.emplace(name, tiles_.size());
      if (added) tiles_.push_back({name, world_.is_wall(name), {}});
      if (i < uses_.box_places.size()) tiles_[it->second].places.push_back(uses_.box_places[i]);
    }
    tile_index_ = std::move(index);
  }

  TileUse* tile_named(std::string_view name) {
    const auto it = tile_index_.find(name);
    return it == tile_index_.end() ? nullptr : &tiles_[it->second];
  }

  // Walks off the edges of every floor above the bottom: where the player lands, how far the
  // fall is, and whether the fall starts with no ground in reach (the fall sound). Returns the
  // lines of the floors whose drops are out of reach.
  std::vector<LinePlace> follow_drops() {
    std::vector<LinePlace> out_of_reach;
    const std::vector<TileBox>& boxes = world_.tiles.boxes();
    const bool is_3d = world_.is_3d();
    for (size_t i = 0; i < boxes.size(); ++i) {
      const TileBox& b = boxes[i];
      if (b.name.empty() || b.name == "air" || world_.is_wall(b.name) || !can_match(b)) continue;
      const int64_t top = is_3d ? b.max_z : std::min(b.max_y, settings_.max_y);
      if (top <= 0 || (!is_3d && b.min_y > settings_.max_y)) continue;
      bool far = false;
      auto edge = [&](int64_t x, int64_t y) {
        if (x < 0 || x > settings_.max_x || y < 0 || y > settings_.max_y) return;
        far = drop_from(x, y, top) || far;
      };
      const int64_t left = saturating_add(b.min_x, -1), right = saturating_add(b.max_x, 1);
      if (!is_3d) {
        edge(left, top);
        edge(right, top);
      } else {
        const int64_t front = saturating_add(b.min_y, -1), back = saturating_add(b.max_y, 1);
        for (const int64_t x :
             samples(std::max<int64_t>(left, 0), std::min(right, settings_.max_x))) {
          edge(x, front);
          edge(x, back);
        }
        for (const int64_t y :
             samples(std::max<int64_t>(b.min_y, 0), std::min(b.max_y, settings_.max_y))) {
          edge(left, y);
          edge(right, y);
        }
      }
      if (far && i < uses_.box_places.size()) out_of_reach.push_back(uses_.box_places[i]);
    }
    return out_of_reach;
  }

  std::string_view tile_below(int64_t x, int64_t y, int64_t height) const {
    return world_.is_3d() ? world_.tile_at(x, y, height) : world_.tile_at(x, height, 0);
  }

  // A step from a floor at height top onto the empty tile (x, y): the landing it ends in is
  // noted; true when the fall sound plays at its start.
  bool drop_from(int64_t x, int64_t y, int64_t top) {
    if (!tile_below(x, y, top).empty()) return false;
    // The ground search at a fall's start reaches jumpheight + 1 tiles down.
    bool ground = false;
    const int64_t reach = std::min(saturating_add(settings_.jump_height, 1), kDeepestScan);
    for (int64_t i = 1; i <= reach && !ground; ++i)
      ground = !tile_below(x, y, saturating_sub(top, i)).empty();
    for (int64_t d = 1; d <= kDeepestScan && d <= top; ++d) {
      const std::string_view landing = tile_below(x, y, top - d);
      if (landing.empty()) continue;
      if (TileUse* t = tile_named(landing); t && !t->wall)
        (d >= settings_.hard_land_tiles ? t->lands_hard : t->lands) = true;
      break;
    }
    return !ground;
  }

  // The five footsteps of a floor tile, chosen at random at each step.
  void steps(const TileUse& t) {
    std::vector<std::string> names, missing;
    for (int v = 1; v <= kStepVariants; ++v)
      names.push_back(t.name + "step" + std::to_string(v) + settings_.extension);
    std::string details;
    for (const std::string& n : names) {
      const SoundState state = lookup_(n);
      if (state.present) {
        continue;
      }
      if (said_.count(n)) continue;
      missing.push_back(shown(n));
      said_.insert(n);
      if (!state.detail.empty()) details += "; " + state.detail;
    }
    if (missing.empty()) return;
    std::string text =
        missing.size() == names.size()
            ? "the player will hear nothing when walking on " + shown(t.name) + ": no " +
                  missing.front() + " to " + missing.back()
            : "some steps on " + shown(t.name) + " will be silent: no " + listed(missing, "or");
    add(t.places, text + details);
  }

  // The jump sound of the tile jumped from, or else the jumpsound setting.
  void jump_sound() {
    std::vector<std::string> tiles, own;
    std::vector<LinePlace> places;
    for (const TileUse& t : tiles_) {
      if (t.wall) continue;
      const std::string name = t.name + "jump" + settings_.extension;
      if (lookup_(name).present) {
        continue;
      }
      tiles.push_back(shown(t.name));
      own.push_back(shown(name));
      places.insert(places.end(), t.places.begin(), t.places.end());
    }
    if (tiles.empty()) return;
    one_sound(places, settings_.jump_sound,
              "the player will hear nothing when jumping from " + listed(tiles, "or") + ": no " +
                  listed(own, "or") + ", nor",
              "the jump sound");
  }

  void sign_sounds() {
    std::map<std::string, std::vector<LinePlace>> loops;
    std::vector<std::string> order;
    for (const MapUses::SignSound& sign : uses_.sign_loops) {
      auto [it, added] = loops.emplace(sign.name, std::vector<LinePlace>{});
      if (added) order.push_back(sign.name);
      it->second.push_back(sign.place);
    }
    for (const std::string& name : order) {
      const std::vector<LinePlace>& places = loops[name];
      one_sound(places, name,
                places.size() == 1 ? "the sign will make no sound" : "the signs will make no sound",
                "the sign sound");
    }
    if (!uses_.sign_presses.empty())
      one_sound(uses_.sign_presses, settings_.sign_press,
                uses_.sign_presses.size() == 1
                    ? "pressing Enter on the sign plays nothing before its text"
                    : "pressing Enter on the signs plays nothing before their text",
                "the sign press sound");
  }

  // A sound heard on one occasion: reported when it is missing and was not reported before.
  // role: what the setting that names it is called, if one does.
  void one_sound(const std::vector<LinePlace>& places, const std::string& name,
                 const std::string& occasion, std::string_view role = {}) {
    if (no_sound(name)) return;
    const SoundState state = lookup_(name);
    if (state.present) {
      return;
    }
    if (!said_.insert(name).second) return;
    std::string text = occasion;
    text += occasion.ends_with(", nor") ? " " : ": no ";
    text += shown(name);
    if (!role.empty()) text += " (" + std::string(role) + ")";
    if (!state.detail.empty()) text += "; " + state.detail;
    add(places, std::move(text));
  }

  void add(std::vector<LinePlace> places, std::string text) {
    std::stable_sort(places.begin(), places.end(), [](const LinePlace& a, const LinePlace& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    const LinePlace first = places.empty() ? LinePlace{} : places.front();
    out_.push_back({first, text + lines_note(places)});
  }

  const World& world_;
  const EnvSettings& settings_;
  const MapUses& uses_;
  const SoundLookup& lookup_;
  std::set<std::string>& said_;
  std::vector<TileUse> tiles_;
  std::map<std::string_view, size_t> tile_index_;
  std::vector<Silence> out_;
};

}  // namespace

std::vector<Silence> find_silences(const World& world, const MapUses& uses,
                                   const SoundLookup& lookup, std::set<std::string>& said) {
  return SilenceFinder(world, uses, lookup, said).run();
}

std::vector<Silence> start_silences(const World& world, LinePlace start) {
  const Player& p = world.player;
  std::vector<Silence> out;
  const std::string where = position_text(world, p.x, p.y, p.z);
  if (world.tile_at(p.x, p.y, p.z).empty()) {
    const int64_t height = world.is_3d() ? p.z : p.y;
    std::string_view below;
    int64_t depth = 0;
    for (int64_t d = 1; d <= kDeepestScan && d <= height && below.empty(); ++d) {
      below =
          world.is_3d() ? world.tile_at(p.x, p.y, height - d) : world.tile_at(p.x, height - d, 0);
      depth = d;
    }
    if (!below.empty()) {
      out.push_back({start, "the start position " + where + " is in the air, " +
                                std::to_string(depth) + (depth == 1 ? " tile" : " tiles") +
                                " above " + shown(below) + ": the player falls as the map begins"});
    } else {
      std::string text = "there is no floor under the start position " + where;
      if (start.line == 0) text += ", where a map without startx and starty lines begins";
      out.push_back({start, text + ": the player is in the air and hears no steps; lay a floor "
                                   "there with a platform, block or room line"});
    }
  }
  if (world.zone_at(p.x, p.y, p.z).empty())
    out.push_back({start, "there is no zone at the start position " + where +
                              ": B says \"No location\" there; name the place with a zone line"});
  return out;
}

}  // namespace ambiora
