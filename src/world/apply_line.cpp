#include "world/apply_line.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

namespace {

enum class Key {
  Mode,
  MaxX,
  MaxY,
  MaxZ,
  WalkTime,
  RunTime,
  AirTime,
  JumpHeight,
  CanJump,
  HardLandTiles,
  StartingHealth,
  StartX,
  StartY,
  StartZ,
  JumpSound,
  FallSound,
  SignSound,
  SignPress,
  AirSound,
  WallSound,
  Extension,
  PanStep,
  VolStep,
  BehindPitch,
  Camera,
  CamWalls,
  Spy,
  SpyTiles,
  SpyZones,
  SpySigns,
  SpyDoors,
  SpyPoints,
  SpyWalls,
  Echo,
  Coords,
  LoadSound,
  // object lines
  Platform,
  Block,
  Room,
  Zone,
  Door,
  Timer,
  Trigger,
  ElevatorPanel,
  Sign,
  SignCustom,
  TravelPoint,
  EnvTravelPoint,
  Checkpoint,
  Item,
  TileSpeed,
  Ramb,
  Amb,
  Pannable,
  WalkSpeed,
  Belt,
  Hazard,
};

constexpr std::array<std::pair<std::string_view, Key>, 57> kKeys{{
    {"mode", Key::Mode},
    {"maxx", Key::MaxX},
    {"maxy", Key::MaxY},
    {"maxz", Key::MaxZ},
    {"walktime", Key::WalkTime},
    {"runtime", Key::RunTime},
    {"airtime", Key::AirTime},
    {"jumpheight", Key::JumpHeight},
    {"canjump", Key::CanJump},
    {"hardlandtiles", Key::HardLandTiles},
    {"starting_health", Key::StartingHealth},
    {"startx", Key::StartX},
    {"starty", Key::StartY},
    {"startz", Key::StartZ},
    {"jumpsound", Key::JumpSound},
    {"fallsound", Key::FallSound},
    {"signsound", Key::SignSound},
    {"signpress", Key::SignPress},
    {"airsound", Key::AirSound},
    {"wallsound", Key::WallSound},
    {"extension", Key::Extension},
    {"panstep", Key::PanStep},
    {"volstep", Key::VolStep},
    {"behindpitch", Key::BehindPitch},
    {"camera", Key::Camera},
    {"camwalls", Key::CamWalls},
    {"spy", Key::Spy},
    {"spytiles", Key::SpyTiles},
    {"spyzones", Key::SpyZones},
    {"spysigns", Key::SpySigns},
    {"spydoors", Key::SpyDoors},
    {"spypoints", Key::SpyPoints},
    {"spywalls", Key::SpyWalls},
    {"echo", Key::Echo},
    {"coords", Key::Coords},
    {"loadsound", Key::LoadSound},
    {"platform", Key::Platform},
    {"block", Key::Block},
    {"room", Key::Room},
    {"zone", Key::Zone},
    {"door", Key::Door},
    {"timer", Key::Timer},
    {"trigger", Key::Trigger},
    {"elevator_panel", Key::ElevatorPanel},
    {"sign", Key::Sign},
    {"signcustom", Key::SignCustom},
    {"travelpoint", Key::TravelPoint},
    {"envtravelpoint", Key::EnvTravelPoint},
    {"checkpoint", Key::Checkpoint},
    {"item", Key::Item},
    {"tilespeed", Key::TileSpeed},
    {"ramb", Key::Ramb},
    {"amb", Key::Amb},
    {"pannable", Key::Pannable},
    {"walkspeed", Key::WalkSpeed},
    {"belt", Key::Belt},
    {"hazard", Key::Hazard},
}};
constexpr size_t kLongestKey = 15;

// The key of a line, compared in lower case; loadsound only counts when written in lower case.
bool find_key(std::string_view written, Key& key) {
  if (written.empty() || written.size() > kLongestKey) return false;
  char buffer[kLongestKey];
  for (size_t i = 0; i < written.size(); ++i) {
    char c = written[i];
    buffer[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  const std::string_view lower(buffer, written.size());
  for (const auto& [name, k] : kKeys) {
    // Length and first letter first: most keys differ there, without a call to compare.
    if (name.size() != lower.size() || name[0] != lower[0] || name != lower) continue;
    if (k == Key::LoadSound && written != name) return false;
    key = k;
    return true;
  }
  return false;
}

std::string_view key_name(Key key) {
  for (const auto& [name, k] : kKeys)
    if (k == key) return name;
  return {};
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Edits (insert, delete, change, swap two neighbours) that turn a into b, or limit when it
// takes at least limit. b is a keyword, short enough for rows on the stack. A row whose every
// cell reached the limit ends the count: no later row can come back under it.
size_t edit_distance_below(std::string_view a, std::string_view b, size_t limit) {
  constexpr size_t kLongestKeyword = 31;
  if (b.size() > kLongestKeyword) return limit;
  std::array<std::array<size_t, kLongestKeyword + 1>, 3> rows{};
  size_t* before = rows[0].data();
  size_t* previous = rows[1].data();
  size_t* current = rows[2].data();
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    size_t lowest = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cell = std::min(previous[j], current[j - 1]) + 1;
      cell = std::min(cell, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        cell = std::min(cell, before[j - 2] + 1);
      current[j] = cell;
      lowest = std::min(lowest, cell);
    }
    if (lowest >= limit) return limit;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], limit);
}

// Read by travel points into this environment, never applied by the loader.
constexpr std::string_view kPasswordKey = "envpassword";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void note_unknown_key(LineReport& report, std::string_view written, size_t tabs) {
  report.judged = true;
  if (written.empty()) {
    if (tabs > 0) report.note(1, "the keyword is empty; the line is ignored");
    return;
  }
  const std::string lower = lower_case(written);
  if (lower == kPasswordKey) return;
  if (lower == key_name(Key::LoadSound)) {
    report.note(
        1, in_quotes(written) + " counts only in lower case (\"loadsound\"); the line is ignored");
    return;
  }
  if (written.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    report.note(1, "a byte-order mark stands before " +
                       in_quotes(written.substr(kByteOrderMark.size())) + "; the line is ignored");
    return;
  }
  std::string_view nearest;
  size_t best = 3;
  auto consider = [&](std::string_view name) {
    // Lengths far apart are far apart: a long line of text costs nothing to rule out.
    const size_t apart =
        lower.size() > name.size() ? lower.size() - name.size() : name.size() - lower.size();
    if (apart >= best) return;
    const size_t d = edit_distance_below(lower, name, best);
    if (d < best && 2 * d < name.size()) {
      best = d;
      nearest = name;
    }
  };
  for (const auto& entry : kKeys) consider(entry.first);
  consider(kPasswordKey);
  std::string text = "unknown keyword " + in_quotes(written);
  if (!nearest.empty()) text += " (did you mean \"" + std::string(nearest) + "\"?)";
  report.note(1, std::move(text));
}

// A number the reader keeps within bounds; the report hears of a value that was moved.
int64_t clamped(const DefinitionLine& line, size_t column, std::string_view what, int64_t value,
                int64_t low, int64_t high) {
  const int64_t kept = std::clamp(value, low, high);
  LineReport* report = line.report();
  if (!report || kept == value || column > kMaxColumns || report->columns[column].random)
    return kept;
  std::string text = std::string(what) + " " + std::to_string(value);
  if (high == kInt64Max)
    text += " is raised to " + std::to_string(kept);
  else if (low == kInt64Min)
    text += " is lowered to " + std::to_string(kept);
  else
    text += " is clamped to " + std::to_string(kept) + " (" + std::to_string(low) + " to " +
            std::to_string(high) + ")";
  report->note(column, std::move(text));
  return kept;
}

// Reads the columns of a line one after another, from column 2, telling a report what each
// column holds.
class Columns {
 public:
  explicit Columns(const DefinitionLine& line) : line_(line) {}
  int64_t number(const char* name) { return line_.number(next_++, {.name = name}); }
  int64_t coordinate(const char* name, Axis axis, Bound bound = Bound::Point) {
    return line_.number(next_++, {.name = name, .axis = axis, .bound = bound});
  }
  std::string text(const char* name) { return line_.text(next_++, {.name = name}); }
  std::string sound(const char* name) { return line_.text(next_++, {.name = name, .sound = true}); }
  // A z coordinate in 3D; 0 (nothing read) in 2D.
  int64_t z(bool is_3d, const char* name = "z") { return is_3d ? coordinate(name, Axis::Z) : 0; }
  // A code column: numbers outside low..high mean nothing to the object (effect says so).
  template <typename Code>
  Code code(const char* name, int64_t low, int64_t high, std::string_view effect) {
    const size_t column = next_;
    const int64_t value = number(name);
    LineReport* report = line_.report();
    if (report && (value < low || value > high) && column <= kMaxColumns &&
        !report->columns[column].random)
      report->note(column, std::string(name) + " " + std::to_string(value) + " is not one of " +
                               std::to_string(low) + " to " + std::to_string(high) + "; " +
                               std::string(effect));
    return Code(value);
  }
  // The columns after those read so far may be left off.
  void may_end() {
    if (LineReport* report = line_.report()) report->endings |= 1u << (next_ - 1);
  }
  // The column the next read takes.
  size_t next() const { return next_; }

 private:
  const DefinitionLine& line_;
  size_t next_ = 2;
};

Box read_box(Columns& c, bool is_3d) {
  Box b;
  b.x1 = c.coordinate("x1", Axis::X, Bound::Min);
  b.x2 = c.coordinate("x2", Axis::X, Bound::Max);
  b.y1 = c.coordinate("y1", Axis::Y, Bound::Min);
  b.y2 = c.coordinate("y2", Axis::Y, Bound::Max);
  if (is_3d) {
    b.z1 = c.coordinate("z1", Axis::Z, Bound::Min);
    b.z2 = c.coordinate("z2", Axis::Z, Bound::Max);
  }
  return b;
}

// The box columns of a box record.
template <typename Record>
Record with_box(Columns& c, bool is_3d) {
  Record r;
  static_cast<Box&>(r) = read_box(c, is_3d);
  return r;
}

void add_box(TileGrid& grid, bool is_3d, const Box& b, std::string_view name) {
  if (is_3d)
    grid.add_3d(b.x1, b.x2, b.y1, b.y2, b.z1, b.z2, name);
  else
    grid.add_2d(b.x1, b.x2, b.y1, b.y2, name);
}

void build_room(World& world, bool is_3d, const Box& b, std::string_view floor,
                std::string_view wall, std::string_view zone) {
  if (is_3d) {
    world.tiles.add_3d(saturating_add(b.x1, -1), saturating_add(b.x2, 1), saturating_add(b.y1, -1),
                       saturating_add(b.y2, 1), saturating_add(b.z1, -1), b.z2, wall);
    world.tiles.add_3d(b.x1, b.x2, b.y1, b.y2, saturating_add(b.z1, 1), saturating_add(b.z2, -2),
                       "air");
    world.tiles.add_3d(b.x1, b.x2, b.y1, b.y2, b.z1, b.z1, floor);
  } else {
    world.tiles.add_2d(saturating_add(b.x1, -1), saturating_add(b.x2, 1), saturating_add(b.y1, -1),
                       b.y2, wall);
    world.tiles.add_2d(b.x1, b.x2, saturating_add(b.y1, 1), saturating_add(b.y2, -2), "air");
    world.tiles.add_2d(b.x1, b.x2, b.y1, b.y1, floor);
  }
  if (!zone.empty()) add_box(world.zones, is_3d, b, zone);
}

// amb (a box, heard over its extent) and pannable (a point) lines.
void add_ambience(World& world, SoundPools* pools, const DefinitionLine& line, bool is_3d,
                  bool pannable) {
  Columns c(line);
  Box b;
  if (pannable) {
    b.x1 = c.coordinate("x", Axis::X);
    b.y1 = c.coordinate("y", Axis::Y);
    if (is_3d) b.z1 = c.coordinate("z", Axis::Z);
  } else {
    b = read_box(c, is_3d);
  }
  const std::string file = c.sound("file");
  // Tab counts from which the pitch and volume columns are read.
  size_t with_pitch = 0;
  if (pannable)
    with_pitch = is_3d ? 5 : 4;
  else
    with_pitch = is_3d ? 8 : 6;
  int64_t pitch = 100, volume = 0;
  const size_t pitch_column = c.next(), volume_column = pitch_column + 1;
  if (line.tabs() >= with_pitch) {
    pitch = c.number("pitch");
    if (line.tabs() == with_pitch + 1) volume = c.number("volume");
  }
  if (!pannable) {
    pitch = clamped(line, pitch_column, "pitch", pitch, 10, kInt64Max);
    volume = clamped(line, volume_column, "volume", volume, kInt64Min, 0);
  }
  if (!file.empty() && volume != -105)
    world.records.ambience_starts.push_back({file, double(volume)});
  if (no_sound(file) || !pools) return;
  const Player& p = world.player;
  const float start_volume = pannable ? -100.0f : -80.0f;
  int slot = -1;
  if (is_3d)
    slot = pools->play_3d(
        0, {.file = file, .loop = true, .volume = start_volume, .pitch = float(pitch)},
        {.listener = {p.x, p.y, p.z}, .source = {b.x1, b.y1, b.z1}});
  else
    slot = pools->play_2d(
        0, {.file = file, .loop = true, .volume = start_volume, .pitch = float(pitch)},
        {.listener = {p.x, p.y, 0}, .source = {b.x1, b.y1, 0}});
  if (slot >= 0 && !pannable)
    pools->set_area(kEnvironmentPool, slot,
                    {.right = extent(b.x1, b.x2),
                     .front = extent(b.y1, b.y2),
                     .up = is_3d ? extent(b.z1, b.z2) : 0});
}

// The point of a sign, checkpoint, item or travel point.
template <typename Record>
void read_point(Columns& c, bool is_3d, Record& r) {
  r.x = c.coordinate("x", Axis::X);
  r.y = c.coordinate("y", Axis::Y);
  r.z = c.z(is_3d);
}

std::optional<ObjectLine> apply_object(World& world, SoundPools* pools, Key key,
                                       const DefinitionLine& line) {
  const bool is_3d = world.is_3d();
  const size_t tabs = line.tabs();
  LineReport* report = line.report();
  auto layout = [report](const char* name) {
    if (report) report->layout = name;
  };
  Columns c(line);
  switch (key) {
    case Key::Platform: {
      const int64_t x1 = c.coordinate("x1", Axis::X, Bound::Min);
      const int64_t x2 = c.coordinate("x2", Axis::X, Bound::Max);
      if (is_3d) {
        const int64_t y1 = c.coordinate("y1", Axis::Y, Bound::Min);
        const int64_t y2 = c.coordinate("y2", Axis::Y, Bound::Max);
        const int64_t z = c.coordinate("z", Axis::Z);
        world.tiles.add_3d(x1, x2, y1, y2, z, z, c.text("tile"));
      } else {
        const int64_t y = c.coordinate("y", Axis::Y);
        world.tiles.add_2d(x1, x2, y, y, c.text("tile"));
      }
      break;
    }
    case Key::Block: {
      const Box b = read_box(c, is_3d);
      add_box(world.tiles, is_3d, b, c.text("tile"));
      break;
    }
    case Key::Zone: {
      const Box b = read_box(c, is_3d);
      add_box(world.zones, is_3d, b, c.text("name"));
      break;
    }
    case Key::Room: {
      const Box b = read_box(c, is_3d);
      const std::string floor = c.text("floor"), wall = c.text("wall"), zone = c.text("zone");
      build_room(world, is_3d, b, floor, wall, zone);
      break;
    }
    case Key::Door: {
      Door d;
      d.x1 = c.coordinate("x1", Axis::X);
      d.y1 = c.coordinate("y1", Axis::Y);
      d.z1 = c.z(is_3d, "z1");
      d.x2 = c.coordinate("x2", Axis::X);
      d.y2 = c.coordinate("y2", Axis::Y);
      d.z2 = c.z(is_3d, "z2");
      d.door_sound = c.sound("doorsound");
      d.open_sound = c.sound("opensound");
      d.arrive_sound = c.sound("arrivesound");
      d.travel_sound = c.sound("travelsound");
      d.step_time = c.number("steptime");
      d.auto_open = c.number("autoopen");
      // The five locking columns may be left off: missing columns read as 0 and "".
      c.may_end();
      d.locked = c.number("locked");
      d.key_item = c.text("keyitem");
      d.locked_sound = c.sound("lockedsound");
      d.unlock_sound = c.sound("unlocksound");
      d.unlock_delay = c.number("unlockdelay");
      return d;
    }
    case Key::Timer: {
      Timer t = with_box<Timer>(c, is_3d);
      t.interval = c.number("interval");
      t.kind = TimerKind(c.number("kind"));
      t.tick_sound = c.sound("ticksound");
      t.inside_sound = c.sound("insidesound");
      t.amount = c.number("amount");
      return t;
    }
    case Key::Trigger: {
      Trigger t = with_box<Trigger>(c, is_3d);
      t.condition = c.code<TriggerCondition>("condition", 0, 4, "the trigger never fires");
      t.action = TriggerAction(c.number("action"));
      // The sound column may be left off.
      const bool with_sound = tabs == (is_3d ? 11u : 9u);
      layout(with_sound ? "with a sound" : "without a sound");
      t.trigger_sound = with_sound ? c.sound("triggersound") : "none";
      t.amount = c.number("amount");
      t.uses = c.number("uses");
      return t;
    }
    case Key::ElevatorPanel: {
      ElevatorPanel p = with_box<ElevatorPanel>(c, is_3d);
      p.step_time = c.number("steptime");
      p.start_sound = c.sound("startsound");
      p.ride_sound = c.sound("ridesound");
      p.arrive_sound = c.sound("arrivesound");
      p.floor_sound = c.sound("floorsound");
      p.floors = c.number("floors");
      p.floor_height = c.number("floorheight");
      return p;
    }
    case Key::Sign: {
      SignLine sign;
      read_point(c, is_3d, sign);
      sign.text = c.text("text");
      return sign;
    }
    case Key::SignCustom: {
      SignLine sign;
      read_point(c, is_3d, sign);
      sign.has_sound = c.number("hassound");
      sign.press_sound = c.sound("presssound");
      sign.text = c.text("text");
      sign.loop_sound = c.sound("loopsound");
      return sign;
    }
    case Key::TravelPoint:
    case Key::EnvTravelPoint: {
      TravelPoint t;
      read_point(c, is_3d, t);
      t.map = c.text("map");
      t.environment = key == Key::EnvTravelPoint ? c.text("environment") : world.current_package;
      t.dest_x = c.number("destx");
      t.dest_y = c.number("desty");
      t.dest_z = c.number("destz");  // a destination z in 2D as well
      t.auto_travel = c.number("autotravel");
      t.message = c.text("message");
      std::string code = key == Key::EnvTravelPoint ? c.text("code") : std::string();
      return TravelPointLine{std::move(t), std::move(code)};
    }
    case Key::Checkpoint: {
      Checkpoint point;
      read_point(c, is_3d, point);
      point.loop_sound = c.sound("loopsound");
      point.reach_sound = c.sound("reachsound");
      point.respawn_sound = c.sound("respawnsound");
      return point;
    }
    case Key::Item: {
      Item item;
      read_point(c, is_3d, item);
      item.name = c.text("name");
      // Without its own column the description is the name.
      const bool named_only = tabs == (is_3d ? 6u : 5u);
      layout(named_only ? "without a description" : "with a description");
      item.description = named_only ? item.name : c.text("description");
      item.loop_sound = c.sound("loopsound");
      item.pickup_sound = c.sound("pickupsound");
      return item;
    }
    case Key::TileSpeed: {
      TileSpeed t;
      t.tile = c.text("tile");
      t.walk_time = c.number("walktime");
      t.can_jump = -1;
      world.records.tile_speeds.push_front(std::move(t));
      break;
    }
    case Key::WalkSpeed: {
      WalkSpeed w = with_box<WalkSpeed>(c, is_3d);
      w.walk_time = c.number("walktime");
      const bool with_can_jump = tabs == (is_3d ? 8u : 6u);
      layout(with_can_jump ? "with canjump" : "without canjump");
      w.can_jump = with_can_jump ? c.number("canjump") : -1;
      world.records.walk_speeds.push_front(w);
      break;
    }
    case Key::Belt: {
      BeltLine belt = with_box<BeltLine>(c, is_3d);
      belt.interval = c.number("interval");
      belt.direction = BeltDirection(c.number("direction"));
      belt.tile = c.text("tile");
      return belt;
    }
    case Key::Ramb: {
      RandomAmbience r = with_box<RandomAmbience>(c, is_3d);
      r.min_delay = c.number("mindelay");
      r.max_delay = c.number("maxdelay");
      r.prefix = c.text("prefix");
      r.min_index = c.number("minindex");
      r.max_index = c.number("maxindex");
      r.suffix = c.text("suffix");
      return r;
    }
    case Key::Hazard: {
      Hazard h = with_box<Hazard>(c, is_3d);
      // Both sound columns may be left off.
      if (tabs >= (is_3d ? 7u : 5u)) {
        h.death_sound = c.sound("deathsound");
        c.may_end();
        h.loop_sound = c.sound("loopsound");
      }
      return h;
    }
    case Key::Amb:
      add_ambience(world, pools, line, is_3d, false);
      break;
    case Key::Pannable:
      add_ambience(world, pools, line, is_3d, true);
      break;
    default:
      break;
  }
  return std::nullopt;
}

void apply_global(World& world, SoundPools* pools, Key key, const DefinitionLine& line,
                  const StartPosition& start) {
  EnvSettings& s = world.settings;
  LineReport* report = line.report();
  auto steps = [&] {
    if (pools) pools->set_steps(kEnvironmentPool, s.pan_step, s.volume_step, s.behind_pitch);
  };
  constexpr ColumnUse kValue{.name = "value"};
  constexpr ColumnUse kText{.name = "text"};
  constexpr ColumnUse kFile{.name = "file", .sound = true};
  switch (key) {
    case Key::Mode: {
      const std::string mode = lower_case(line.text(2, kValue));
      if (mode == "2d") s.mode = MapMode::TwoD;
      if (mode == "3d") s.mode = MapMode::ThreeD;
      if (report && mode != "2d" && mode != "3d" && line.tabs() >= 1)
        report->note(2, in_quotes(line.raw(2)) + " is not a mode (2d or 3d); the mode stays " +
                            (world.is_3d() ? "3d" : "2d"));
      break;
    }
    case Key::MaxX:
      s.max_x = line.number(2, kValue);
      break;
    case Key::MaxY:
      s.max_y = line.number(2, kValue);
      break;
    case Key::MaxZ:
      s.max_z = line.number(2, kValue);
      break;
    case Key::WalkTime:
      // Two readings: a random form may give the two settings different values.
      s.walk_time = line.number(2, kValue);
      s.base_walk_time = line.number(2, kValue);
      s.env_walk_time = s.walk_time;
      break;
    case Key::RunTime:
      s.run_time = line.number(2, kValue);
      break;
    case Key::AirTime:
      s.air_time = line.number(2, kValue);
      break;
    case Key::JumpHeight:
      s.jump_height = line.number(2, kValue);
      s.env_jump_height = s.jump_height;
      break;
    case Key::CanJump:
      s.can_jump = line.number(2, kValue);
      break;
    case Key::HardLandTiles:
      s.hard_land_tiles = line.number(2, kValue);
      break;
    case Key::StartingHealth:
      s.starting_health = line.number(2, kValue);
      world.player.health = s.starting_health;
      break;
    case Key::StartX:
      if (start.x == -1) world.player.x = line.number(2, {.name = "x", .axis = Axis::X});
      break;
    case Key::StartY:
      if (start.y == -1) world.player.y = line.number(2, {.name = "y", .axis = Axis::Y});
      break;
    case Key::StartZ:
      if (world.is_3d() && start.z == -1)
        world.player.z = line.number(2, {.name = "z", .axis = Axis::Z});
      if (report && !world.is_3d()) {
        report->note(1, "startz is ignored in a 2D map");
        report->judged = true;
      }
      break;
    case Key::JumpSound:
      s.jump_sound = line.text(2, kFile);
      break;
    case Key::FallSound:
      s.fall_sound = line.text(2, kFile);
      break;
    case Key::SignSound:
      s.sign_sound = line.text(2, kFile);
      break;
    case Key::SignPress:
      s.sign_press = line.text(2, kFile);
      break;
    case Key::AirSound:
      s.air_sound = line.text(2, kFile);
      break;
    case Key::WallSound:
      s.wall_sound = line.text(2, kText);
      break;
    case Key::Extension:
      s.extension = line.text(2, kText);
      break;
    case Key::PanStep:
      s.pan_step = float(clamped(line, 2, "panstep", line.number(2, kValue), 1, 134));
      steps();
      break;
    case Key::VolStep:
      s.volume_step = float(clamped(line, 2, "volstep", line.number(2, kValue), 0, 34));
      steps();
      break;
    case Key::BehindPitch:
      s.behind_pitch = float(line.number(2, kValue));
      steps();
      break;
    case Key::Camera:
      s.camera = line.number(2, kValue);
      break;
    case Key::CamWalls:
      s.camera_walls = line.number(2, kValue);
      break;
    case Key::Spy:
      s.spy = line.number(2, kValue);
      break;
    case Key::SpyTiles:
      s.spy_tiles = line.number(2, kValue);
      break;
    case Key::SpyZones:
      s.spy_zones = line.number(2, kValue);
      break;
    case Key::SpySigns:
      s.spy_signs = line.number(2, kValue);
      break;
    case Key::SpyDoors:
      s.spy_doors = line.number(2, kValue);
      break;
    case Key::SpyPoints:
      s.spy_points = line.number(2, kValue);
      break;
    case Key::SpyWalls:
      s.spy_walls = line.number(2, kValue);
      break;
    case Key::Echo:
      s.echo = line.number(2, kValue);
      break;
    case Key::Coords:
      s.coords = line.number(2, kValue);
      if (line.tabs() == 2) s.place = line.number(3, {.name = "place"});
      break;
    case Key::LoadSound:
      if (!pools)
        (void)line.text(2, kFile);
      else if (world.loading_sound < 0 || !pools->playing(kEnvironmentPool, world.loading_sound))
        world.loading_sound = pools->play(kEnvironmentPool, {.file = line.text(2, kFile)});
      break;
    default:
      break;
  }
}

}  // namespace

std::vector<std::string_view> definition_keywords() {
  std::vector<std::string_view> keywords;
  for (const auto& entry : kKeys) keywords.push_back(entry.first);
  keywords.push_back(kPasswordKey);
  return keywords;
}

std::optional<ObjectLine> apply_world_line(World& world, SoundPools* pools,
                                           const DefinitionLine& line, const StartPosition& start) {
  LineReport* report = line.report();
  Key key;
  if (!find_key(line.key(), key)) {
    if (report) note_unknown_key(*report, line.key(), line.tabs());
    return std::nullopt;
  }
  if (key < Key::Platform) {
    apply_global(world, pools, key, line, start);
    if (report) report->count_columns(key_name(key), line.tabs() + 1);
    return std::nullopt;
  }
  // Object lines follow the mode in force; tilespeed has one layout for both.
  const MapMode mode = world.settings.mode;
  if (key != Key::TileSpeed && mode != MapMode::TwoD && mode != MapMode::ThreeD) {
    if (report) {
      report->note(1, "object lines are ignored while the mode is neither 2d nor 3d");
      report->judged = true;
    }
    return std::nullopt;
  }
  // The loader's path returns the object as it is made, without a copy.
  if (!report) return apply_object(world, pools, key, line);
  if (key != Key::TileSpeed) report->mode = world.is_3d() ? "3D" : "2D";
  std::optional<ObjectLine> object = apply_object(world, pools, key, line);
  report->count_columns(key_name(key), line.tabs() + 1);
  return object;
}

std::optional<ObjectLine> apply_world_line(Session& ctx, const DefinitionLine& line,
                                           const StartPosition& start) {
  return apply_world_line(ctx.world, &ctx.pools, line, start);
}

}  // namespace ambiora
