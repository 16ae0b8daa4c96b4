/*
 * Takes one line of an environment definition and carries it out on the world. A KeyTable joins
 * the world keys listed here with the object keywords it is given, and apply_world_line looks the
 * first column up in it. A world key then changes settings, player, tiles or zones at once, while
 * an object keyword yields an ObjectLine that goes back to the caller. Lines act in the order they
 * come, since mode decides how later boxes and objects are read. Sound pools and the report may
 * both be absent: without pools nothing plays, and without a report a bad line passes without a
 * note.
 */
#include "world/apply_line.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "world/checked_math.h"
#include "world/columns.h"
#include "world/session.h"

namespace ambiora {

namespace {

// Only the letters A to Z change, whatever the locale; every other byte, such as part of a UTF-8
// character, passes through as it is.
char lower_letter(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_letter(c);
  return out;
}

// Edits (insert, delete, change, swap two neighbours) that turn a into b, or limit when it
// takes at least limit. b is a keyword: the rows stay on the stack unless it is a long one. A
// row whose every cell reached the limit ends the count: no later row can come back under it.
size_t edit_distance_below(std::string_view a, std::string_view b, size_t limit) {
  // A row has one cell more than b has letters, so 32 cells serve keywords of up to 31 letters;
  // from 32 letters on the rows come from the heap.
  constexpr size_t kStackRow = 32;
  std::array<std::array<size_t, kStackRow>, 3> stack_rows{};
  std::vector<size_t> heap_rows;
  size_t* before = stack_rows[0].data();
  size_t* previous = stack_rows[1].data();
  size_t* current = stack_rows[2].data();
  if (b.size() >= kStackRow) {
    heap_rows.assign(3 * (b.size() + 1), 0);
    before = heap_rows.data();
    previous = before + b.size() + 1;
    current = previous + b.size() + 1;
  }
  // Row 0 is the cost of building the first j letters of b from nothing. With an empty a it is
  // also the result.
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    size_t lowest = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cell = std::min(previous[j], current[j - 1]) + 1;
      cell = std::min(cell, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      // Two swapped neighbours cost one edit, counted from two rows back. For "ab" against "ba"
      // the last cell would be 2 by the other edits, but before[0] + 1 gives 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        cell = std::min(cell, before[j - 2] + 1);
      current[j] = cell;
      lowest = std::min(lowest, cell);
    }
    // The swap step reaches back past this row, yet cannot undercut it: a cell of limit - 2 in the
    // row before would have left at most limit - 1 here, and a cell of limit - 1 plus the swap is
    // already limit.
    if (lowest >= limit) return limit;
    // The two swaps turn the rows round: the finished row becomes previous, the one before it
    // becomes before, and the oldest is handed to current to be overwritten. This is why the
    // result is read from previous after the loop.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], limit);
}

// Read by travel points into this environment, never applied by the loader.
constexpr std::string_view kPasswordKey = "envpassword";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void note_unknown_key(const KeyTable& keys, LineReport& report, std::string_view written,
                      size_t tabs) {
  // Set before the early returns, so that lines which get no note, such as a blank one or the
  // password key, are marked as judged too.
  report.judged = true;
  if (written.empty()) {
    if (tabs > 0) report.note(1, "the keyword is empty; the line is ignored");
    return;
  }
  const std::string lower = lower_case(written);
  if (lower == kPasswordKey) return;
  // find also fails for an exact-case keyword written with capitals. "LoadSound" ends up here and
  // gets its own note, instead of being offered as a misspelling of itself.
  for (const KeyTable::Entry& entry : keys.entries()) {
    if (!entry.exact_case || lower != entry.keyword) continue;
    report.note(1, in_quotes(written) + " counts only in lower case (\"" +
                       std::string(entry.keyword) + "\"); the line is ignored");
    return;
  }
  if (written.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    report.note(1, "a byte-order mark stands before " +
                       in_quotes(written.substr(kByteOrderMark.size())) + "; the line is ignored");
    return;
  }
  std::string_view nearest;
  // Starting at 3 lets only names at one or two edits through. Later names must be strictly
  // nearer, so on a tie the earlier table entry stays.
  size_t best = 3;
  auto consider = [&](std::string_view name) {
    // Lengths far apart are far apart: a long line of text costs nothing to rule out.
    const size_t apart =
        lower.size() > name.size() ? lower.size() - name.size() : name.size() - lower.size();
    if (apart >= best) return;
    const size_t d = edit_distance_below(lower, name, best);
    // The edits must be fewer than half the letters of the name, or short keywords would match
    // almost anything. Two edits need a name of at least five letters: for "maxx" 2 * 2 is not
    // below 4, while "zoen" is one swap from "zone" and passes.
    if (d < best && 2 * d < name.size()) {
      best = d;
      nearest = name;
    }
  };
  for (const KeyTable::Entry& entry : keys.entries()) consider(entry.keyword);
  consider(kPasswordKey);
  std::string text = "unknown keyword " + in_quotes(written);
  if (!nearest.empty()) text += " (did you mean \"" + std::string(nearest) + "\"?)";
  report.note(1, std::move(text));
}

void add_box(TileGrid& grid, bool is_3d, const Box& box, std::string_view name) {
  // In 2D the z values of the box are left unread.
  if (is_3d)
    grid.add_3d(box.x1, box.x2, box.y1, box.y2, box.z1, box.z2, name);
  else
    grid.add_2d(box.x1, box.x2, box.y1, box.y2, name);
}

}  // namespace

// A world key's line: the world it changes, where its sounds go, and the loader's start.
struct KeyTable::KeyLine {
  World& world;
  SoundPools* pools;  // nullptr when the line is only read
  const DefinitionLine& line;
  const StartPosition& start;

  EnvSettings& settings() { return world.settings; }
  // The positioning steps of the settings, given to pool 0 whole.
  void give_steps() {
    // All three steps go in one call, so each step key sends the other two again as they stand. A
    // line that is only read has no pools and changes just the settings.
    const EnvSettings& settings = world.settings;
    if (pools)
      pools->set_steps(kEnvironmentPool, settings.pan_step, settings.volume_step,
                       settings.behind_pitch);
  }
};

namespace {

using KeyLine = KeyTable::KeyLine;

constexpr ColumnUse kValue{.name = "value"};
constexpr ColumnUse kText{.name = "text"};
constexpr ColumnUse kFile{.name = "file", .sound = true};

// The keys that set one setting to column 2 as it stands.
template <int64_t EnvSettings::*Setting>
void set_number(KeyLine& key) {
  // The setting is a template argument, so each one gets a plain function of the same signature,
  // which the key table can hold.
  key.settings().*Setting = key.line.number(2, kValue);
}
template <std::string EnvSettings::*Setting>
void set_text(KeyLine& key) {
  key.settings().*Setting = key.line.text(2, kText);
}
template <std::string EnvSettings::*Setting>
void set_sound(KeyLine& key) {
  key.settings().*Setting = key.line.text(2, kFile);
}

// The new mode holds from this line on: boxes above it were read in the old layout, those below it
// in the new one. A word other than 2d or 3d changes nothing, and is noted only when the line has
// a second column.
void set_mode(KeyLine& key) {
  EnvSettings& settings = key.settings();
  const std::string mode = lower_case(key.line.text(2, kValue));
  if (mode == "2d") settings.mode = MapMode::TwoD;
  if (mode == "3d") settings.mode = MapMode::ThreeD;
  LineReport* report = key.line.report();
  if (report && mode != "2d" && mode != "3d" && key.line.tabs() >= 1)
    report->note(2, in_quotes(key.line.raw(2)) + " is not a mode (2d or 3d); the mode stays " +
                        (key.world.is_3d() ? "3d" : "2d"));
}

void set_walk_time(KeyLine& key) {
  EnvSettings& settings = key.settings();
  // Two readings: a random form may give the two settings different values.
  settings.walk_time = key.line.number(2, kValue);
  settings.base_walk_time = key.line.number(2, kValue);
  // Copied from the first reading, not read a third time. If the readings give 200 and 230,
  // walk_time and env_walk_time are 200 and base_walk_time is 230.
  settings.env_walk_time = settings.walk_time;
}

void set_jump_height(KeyLine& key) {
  EnvSettings& settings = key.settings();
  settings.jump_height = key.line.number(2, kValue);
  settings.env_jump_height = settings.jump_height;
}

void set_starting_health(KeyLine& key) {
  key.settings().starting_health = key.line.number(2, kValue);
  // The player gets the health at once, so of several such lines the last one counts.
  key.world.player.health = key.settings().starting_health;
}

void set_start_x(KeyLine& key) {
  // A start of -1 leaves the coordinate to the definition. Any other value is the caller's choice
  // and wins, and the column is then not read.
  if (key.start.x == -1) key.world.player.x = key.line.number(2, {.name = "x", .axis = Axis::X});
}

void set_start_y(KeyLine& key) {
  if (key.start.y == -1) key.world.player.y = key.line.number(2, {.name = "y", .axis = Axis::Y});
}

void set_start_z(KeyLine& key) {
  World& world = key.world;
  // The mode in force at this very line decides, so startz takes effect only below the line that
  // makes the map 3D.
  if (world.is_3d() && key.start.z == -1)
    world.player.z = key.line.number(2, {.name = "z", .axis = Axis::Z});
  LineReport* report = key.line.report();
  if (report && !world.is_3d()) {
    report->note(1, "startz is ignored in a 2D map");
    report->judged = true;
  }
}

void set_pan_step(KeyLine& key) {
  key.settings().pan_step =
      float(clamped(key.line, 2, "panstep", key.line.number(2, kValue), 1, 134));
  // The setting has to be stored first, since give_steps takes its values from the settings.
  key.give_steps();
}

void set_volume_step(KeyLine& key) {
  key.settings().volume_step =
      float(clamped(key.line, 2, "volstep", key.line.number(2, kValue), 0, 34));
  key.give_steps();
}

void set_behind_pitch(KeyLine& key) {
  key.settings().behind_pitch = float(key.line.number(2, kValue));
  key.give_steps();
}

void set_coords(KeyLine& key) {
  EnvSettings& settings = key.settings();
  settings.coords = key.line.number(2, kValue);
  // The place is read only from a line of exactly three columns, which means two tabs; otherwise
  // it keeps its value.
  if (key.line.tabs() == 2) settings.place = key.line.number(3, {.name = "place"});
}

// A negative loading_sound means that none was started. While the earlier one still plays, a
// further loadsound line starts nothing, so two never overlap. Without pools the file column is
// still read, but nothing plays.
void start_loading_sound(KeyLine& key) {
  World& world = key.world;
  SoundPools* pools = key.pools;
  if (!pools)
    (void)key.line.text(2, kFile);
  else if (world.loading_sound < 0 || !pools->playing(kEnvironmentPool, world.loading_sound))
    world.loading_sound = pools->play(kEnvironmentPool, {.file = key.line.text(2, kFile)});
}

void add_platform(KeyLine& key) {
  World& world = key.world;
  Columns columns(key.line);
  // These reads carry no column number, so they must come in the order of the line. They go into
  // locals because C++ leaves the order in which arguments are evaluated open.
  const int64_t x1 = columns.coordinate("x1", Axis::X, Bound::Min);
  const int64_t x2 = columns.coordinate("x2", Axis::X, Bound::Max);
  if (world.is_3d()) {
    const int64_t y1 = columns.coordinate("y1", Axis::Y, Bound::Min);
    const int64_t y2 = columns.coordinate("y2", Axis::Y, Bound::Max);
    const int64_t z = columns.coordinate("z", Axis::Z);
    // A platform is one level thick, so z serves as both the lower and the upper edge.
    world.tiles.add_3d(x1, x2, y1, y2, z, z, columns.text("tile"));
  } else {
    const int64_t y = columns.coordinate("y", Axis::Y);
    world.tiles.add_2d(x1, x2, y, y, columns.text("tile"));
  }
}

void add_block(KeyLine& key) {
  Columns columns(key.line);
  const Box box = read_box(columns, key.world.is_3d());
  add_box(key.world.tiles, key.world.is_3d(), box, columns.text("tile"));
}

void add_zone(KeyLine& key) {
  Columns columns(key.line);
  const Box box = read_box(columns, key.world.is_3d());
  add_box(key.world.zones, key.world.is_3d(), box, columns.text("name"));
}

// A floor at the lowest level, air above it, and a wall around the sides and below.
void build_room(KeyLine& key) {
  World& world = key.world;
  const bool is_3d = world.is_3d();
  Columns columns(key.line);
  const Box b = read_box(columns, is_3d);
  // Declarations separated by commas are evaluated from left to right, so floor, wall and zone are
  // read in that order.
  const std::string floor = columns.text("floor"), wall = columns.text("wall"),
                    zone = columns.text("zone");
  if (is_3d) {
    // The three boxes overlap, so the order matters: wall over the widened box first, then air and
    // floor inside it. A room of x 1 to 10 and z 0 to 5 gets wall at x 0 to 11 and z -1 to 5, air
    // at z 1 to 3 and floor at z 0. saturating_add is used because an edge may already lie at the
    // end of the number range.
    world.tiles.add_3d(saturating_add(b.x1, -1), saturating_add(b.x2, 1), saturating_add(b.y1, -1),
                       saturating_add(b.y2, 1), saturating_add(b.z1, -1), b.z2, wall);
    world.tiles.add_3d(b.x1, b.x2, b.y1, b.y2, saturating_add(b.z1, 1), saturating_add(b.z2, -2),
                       "air");
    world.tiles.add_3d(b.x1, b.x2, b.y1, b.y2, b.z1, b.z1, floor);
  } else {
    // The same layers with y as the height: for y 0 to 5 the wall spans -1 to 5, the air 1 to 3,
    // and the floor lies at 0.
    world.tiles.add_2d(saturating_add(b.x1, -1), saturating_add(b.x2, 1), saturating_add(b.y1, -1),
                       b.y2, wall);
    world.tiles.add_2d(b.x1, b.x2, saturating_add(b.y1, 1), saturating_add(b.y2, -2), "air");
    world.tiles.add_2d(b.x1, b.x2, b.y1, b.y1, floor);
  }
  // The zone covers the box as written, without the ring of wall around it. An empty name adds no
  // zone.
  if (!zone.empty()) add_box(world.zones, is_3d, b, zone);
}

// One row of the table below. The KeyTable constructor copies it into an entry, where box becomes
// follows_mode.
struct WorldKey {
  std::string_view keyword;
  KeyTable::ApplyKey apply;
  bool box = false;         // a box of the tile or zone layer, read in the mode in force
  bool exact_case = false;  // counts only when written in lower case
};

// The settings, then the boxes of the tile and zone layers.
constexpr auto kWorldKeys = std::to_array<WorldKey>({
    {"mode", set_mode},
    {"maxx", set_number<&EnvSettings::max_x>},
    {"maxy", set_number<&EnvSettings::max_y>},
    {"maxz", set_number<&EnvSettings::max_z>},
    {"walktime", set_walk_time},
    {"runtime", set_number<&EnvSettings::run_time>},
    {"airtime", set_number<&EnvSettings::air_time>},
    {"jumpheight", set_jump_height},
    {"canjump", set_number<&EnvSettings::can_jump>},
    {"hardlandtiles", set_number<&EnvSettings::hard_land_tiles>},
    {"starting_health", set_starting_health},
    {"startx", set_start_x},
    {"starty", set_start_y},
    {"startz", set_start_z},
    {"jumpsound", set_sound<&EnvSettings::jump_sound>},
    {"fallsound", set_sound<&EnvSettings::fall_sound>},
    {"signsound", set_sound<&EnvSettings::sign_sound>},
    {"signpress", set_sound<&EnvSettings::sign_press>},
    {"airsound", set_sound<&EnvSettings::air_sound>},
    {"wallsound", set_text<&EnvSettings::wall_sound>},
    {"extension", set_text<&EnvSettings::extension>},
    {"panstep", set_pan_step},
    {"volstep", set_volume_step},
    {"behindpitch", set_behind_pitch},
    {"camera", set_number<&EnvSettings::camera>},
    {"camwalls", set_number<&EnvSettings::camera_walls>},
    {"spy", set_number<&EnvSettings::spy>},
    {"spytiles", set_number<&EnvSettings::spy_tiles>},
    {"spyzones", set_number<&EnvSettings::spy_zones>},
    {"spysigns", set_number<&EnvSettings::spy_signs>},
    {"spydoors", set_number<&EnvSettings::spy_doors>},
    {"spypoints", set_number<&EnvSettings::spy_points>},
    {"spywalls", set_number<&EnvSettings::spy_walls>},
    {"echo", set_number<&EnvSettings::echo>},
    {"coords", set_coords},
    {"loadsound", start_loading_sound, false, true},
    {"platform", add_platform, true},
    {"block", add_block, true},
    {"room", build_room, true},
    {"zone", add_zone, true},
});

}  // namespace

KeyTable::KeyTable(std::span<const ObjectKeyword> objects) {
  entries_.reserve(kWorldKeys.size() + objects.size());
  for (const WorldKey& key : kWorldKeys)
    entries_.push_back({.keyword = key.keyword,
                        .apply = key.apply,
                        .follows_mode = key.box,
                        .exact_case = key.exact_case});
  // Object entries carry read and no apply, world entries the reverse; apply_world_line tells them
  // apart by that.
  for (const ObjectKeyword& object : objects)
    entries_.push_back(
        {.keyword = object.keyword, .read = object.read, .follows_mode = !object.any_mode});
  // The entries by the length of their keyword, in table order within each length.
  size_t longest = 0;
  for (const Entry& entry : entries_) longest = std::max(longest, entry.keyword.size());
  // A counting sort: afterwards the entries of length n lie from of_length_[n] up to of_length_[n
  // + 1]. For "mode", "spy" and "maxx" the slots 3, 4 and 5 hold 0, 1 and 3, so "spy" is at 0 and
  // the other two are at 1 and 2. The two extra slots are for length 0 and for the end of the
  // longest group.
  of_length_.assign(longest + 2, 0);
  for (const Entry& entry : entries_) ++of_length_[entry.keyword.size() + 1];
  for (size_t length = 1; length < of_length_.size(); ++length)
    of_length_[length] += of_length_[length - 1];
  by_length_.resize(entries_.size());
  // A working copy of the group starts, moved on as entries are placed; of_length_ itself must
  // stay intact for find.
  std::vector<size_t> next(of_length_.begin(), of_length_.end() - 1);
  for (const Entry& entry : entries_) by_length_[next[entry.keyword.size()]++] = entry;
}

const KeyTable::Entry* KeyTable::find(std::string_view written) const {
  // Only keywords of the same length can match: a long word costs nothing to rule out.
  if (written.empty() || written.size() + 1 >= of_length_.size()) return nullptr;
  const char first = lower_letter(written[0]);
  const size_t end = of_length_[written.size() + 1];
  for (size_t i = of_length_[written.size()]; i < end; ++i) {
    const Entry& entry = by_length_[i];
    const std::string_view name = entry.keyword;
    if (name[0] != first) continue;
    bool same = true;
    // Only the written letter is lowered, so the keywords in the table must be in lower case
    // themselves or they can never match.
    for (size_t n = 1; n < name.size() && same; ++n) same = lower_letter(written[n]) == name[n];
    if (!same) continue;
    // Wrong case ends the search, so the line counts as unknown and note_unknown_key can say why.
    if (entry.exact_case && written != name) return nullptr;
    return &entry;
  }
  return nullptr;
}

std::vector<std::string_view> KeyTable::keywords() const {
  std::vector<std::string_view> out;
  out.reserve(entries_.size());
  // In table order, world keys first, not in the order by length that find uses.
  for (const Entry& entry : entries_) out.push_back(entry.keyword);
  return out;
}

std::optional<ObjectLine> apply_world_line(const KeyTable& keys, World& world, SoundPools* pools,
                                           const DefinitionLine& line, const StartPosition& start) {
  LineReport* report = line.report();
  const KeyTable::Entry* key = keys.find(line.key());
  if (!key) {
    if (report) note_unknown_key(keys, *report, line.key(), line.tabs());
    return std::nullopt;
  }
  // Boxes and object lines follow the mode in force; tilespeed has one layout for both.
  if (key->follows_mode) {
    const MapMode mode = world.settings.mode;
    // set_mode stores only these two values, but the settings may hold another one. Boxes and
    // objects have no layout then and are skipped, while plain settings still apply.
    if (mode != MapMode::TwoD && mode != MapMode::ThreeD) {
      if (report) {
        report->note(1, "object lines are ignored while the mode is neither 2d nor 3d");
        report->judged = true;
      }
      return std::nullopt;
    }
    if (report) report->mode = world.is_3d() ? "3D" : "2D";
  }
  // World keys do their work here and return no object, so an empty result does not mean that the
  // line failed.
  if (!key->read) {
    KeyTable::KeyLine applied{world, pools, line, start};
    key->apply(applied);
    if (report) report->count_columns(key->keyword, line.tabs() + 1);
    return std::nullopt;
  }
  Columns columns(line);
  // The loader's path returns the object as it is made, without a copy.
  if (!report) return key->read(columns, world);
  // The object waits in a variable because the columns are counted only after the reading.
  std::optional<ObjectLine> object = key->read(columns, world);
  report->count_columns(key->keyword, line.tabs() + 1);
  return object;
}

std::optional<ObjectLine> apply_world_line(const KeyTable& keys, Session& ctx,
                                           const DefinitionLine& line, const StartPosition& start) {
  // With the session's own pools the line takes full effect: loadsound can start a sound, and the
  // step keys reach the environment pool.
  return apply_world_line(keys, ctx.world, &ctx.pools, line, start);
}

}  // namespace ambiora
