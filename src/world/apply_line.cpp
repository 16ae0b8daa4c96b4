#include "world/apply_line.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "app/context.h"
#include "objects/belts.h"
#include "objects/checkpoints.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/object_sound.h"
#include "objects/panels.h"
#include "objects/random_ambience.h"
#include "objects/signs.h"
#include "objects/timers.h"
#include "objects/travel_points.h"
#include "objects/triggers.h"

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
    if (name != lower) continue;
    if (k == Key::LoadSound && written != name) return false;
    key = k;
    return true;
  }
  return false;
}

int64_t plus(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// Reads the columns of a line one after another, from column 2.
class Columns {
 public:
  explicit Columns(const DefinitionLine& line) : line_(line) {}
  int64_t number() { return line_.number(next_++); }
  std::string text() { return line_.text(next_++); }
  // A z column in 3D; 0 (nothing read) in 2D.
  int64_t z(bool is_3d) { return is_3d ? number() : 0; }

 private:
  const DefinitionLine& line_;
  size_t next_ = 2;
};

Box read_box(Columns& c, bool is_3d) {
  Box b;
  b.x1 = c.number();
  b.x2 = c.number();
  b.y1 = c.number();
  b.y2 = c.number();
  if (is_3d) {
    b.z1 = c.number();
    b.z2 = c.number();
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
    world.tiles.add_3d(plus(b.x1, -1), plus(b.x2, 1), plus(b.y1, -1), plus(b.y2, 1), plus(b.z1, -1),
                       b.z2, wall);
    world.tiles.add_3d(b.x1, b.x2, b.y1, b.y2, plus(b.z1, 1), plus(b.z2, -2), "air");
    world.tiles.add_3d(b.x1, b.x2, b.y1, b.y2, b.z1, b.z1, floor);
  } else {
    world.tiles.add_2d(plus(b.x1, -1), plus(b.x2, 1), plus(b.y1, -1), b.y2, wall);
    world.tiles.add_2d(b.x1, b.x2, plus(b.y1, 1), plus(b.y2, -2), "air");
    world.tiles.add_2d(b.x1, b.x2, b.y1, b.y1, floor);
  }
  if (!zone.empty()) add_box(world.zones, is_3d, b, zone);
}

// amb (a box, heard over its extent) and pannable (a point) lines.
void add_ambience(Context& ctx, const DefinitionLine& line, bool is_3d, bool pannable) {
  Columns c(line);
  Box b;
  b.x1 = c.number();
  if (!pannable) b.x2 = c.number();
  b.y1 = c.number();
  if (!pannable) b.y2 = c.number();
  if (is_3d) {
    b.z1 = c.number();
    if (!pannable) b.z2 = c.number();
  }
  const std::string file = c.text();
  // Tab counts from which the pitch and volume columns are read.
  size_t with_pitch = 0;
  if (pannable)
    with_pitch = is_3d ? 5 : 4;
  else
    with_pitch = is_3d ? 8 : 6;
  int64_t pitch = 100, volume = 0;
  if (line.tabs() >= with_pitch) {
    pitch = c.number();
    if (line.tabs() == with_pitch + 1) volume = c.number();
  }
  if (!pannable) {
    pitch = std::max<int64_t>(pitch, 10);
    volume = std::min<int64_t>(volume, 0);
  }
  if (!file.empty() && volume != -105)
    ctx.world.records.ambience_starts.push_back({file, double(volume)});
  if (no_sound(file)) return;
  const Player& p = ctx.world.player;
  const float start_volume = pannable ? -100.0f : -80.0f;
  int slot = -1;
  if (is_3d)
    slot = ctx.pools.play_3d(
        0, {.file = file, .loop = true, .volume = start_volume, .pitch = float(pitch)},
        {.listener = {p.x, p.y, p.z}, .source = {b.x1, b.y1, b.z1}});
  else
    slot = ctx.pools.play_2d(
        0, {.file = file, .loop = true, .volume = start_volume, .pitch = float(pitch)},
        {.listener = {p.x, p.y, 0}, .source = {b.x1, b.y1, 0}});
  if (slot >= 0 && !pannable)
    ctx.pools.set_area(kEnvironmentPool, slot,
                       {.right = extent(b.x1, b.x2),
                        .front = extent(b.y1, b.y2),
                        .up = is_3d ? extent(b.z1, b.z2) : 0});
}

void apply_object(Context& ctx, Key key, const DefinitionLine& line) {
  World& world = ctx.world;
  const bool is_3d = world.is_3d();
  const size_t tabs = line.tabs();
  Columns c(line);
  switch (key) {
    case Key::Platform: {
      const int64_t x1 = c.number(), x2 = c.number();
      if (is_3d) {
        const int64_t y1 = c.number(), y2 = c.number(), z = c.number();
        world.tiles.add_3d(x1, x2, y1, y2, z, z, c.text());
      } else {
        const int64_t y = c.number();
        world.tiles.add_2d(x1, x2, y, y, c.text());
      }
      break;
    }
    case Key::Block: {
      const Box b = read_box(c, is_3d);
      add_box(world.tiles, is_3d, b, c.text());
      break;
    }
    case Key::Zone: {
      const Box b = read_box(c, is_3d);
      add_box(world.zones, is_3d, b, c.text());
      break;
    }
    case Key::Room: {
      const Box b = read_box(c, is_3d);
      const std::string floor = c.text(), wall = c.text(), zone = c.text();
      build_room(world, is_3d, b, floor, wall, zone);
      break;
    }
    case Key::Door: {
      Door d;
      d.x1 = c.number();
      d.y1 = c.number();
      d.z1 = c.z(is_3d);
      d.x2 = c.number();
      d.y2 = c.number();
      d.z2 = c.z(is_3d);
      d.door_sound = c.text();
      d.open_sound = c.text();
      d.arrive_sound = c.text();
      d.travel_sound = c.text();
      d.step_time = c.number();
      d.auto_open = c.number();
      // The five locking columns may be left off: missing columns read as 0 and "".
      d.locked = c.number();
      d.key_item = c.text();
      d.locked_sound = c.text();
      d.unlock_sound = c.text();
      d.unlock_delay = c.number();
      add_door(ctx, std::move(d));
      break;
    }
    case Key::Timer: {
      Timer t = with_box<Timer>(c, is_3d);
      t.interval = c.number();
      t.kind = TimerKind(c.number());
      t.tick_sound = c.text();
      t.inside_sound = c.text();
      t.amount = c.number();
      add_timer(ctx, std::move(t));
      break;
    }
    case Key::Trigger: {
      Trigger t = with_box<Trigger>(c, is_3d);
      t.condition = TriggerCondition(c.number());
      t.action = TriggerAction(c.number());
      // The sound column may be left off.
      t.trigger_sound = tabs == (is_3d ? 11u : 9u) ? c.text() : "none";
      t.amount = c.number();
      t.uses = c.number();
      add_trigger(ctx, std::move(t));
      break;
    }
    case Key::ElevatorPanel: {
      ElevatorPanel p = with_box<ElevatorPanel>(c, is_3d);
      p.step_time = c.number();
      p.start_sound = c.text();
      p.ride_sound = c.text();
      p.arrive_sound = c.text();
      p.floor_sound = c.text();
      p.floors = c.number();
      p.floor_height = c.number();
      add_panel(ctx, std::move(p));
      break;
    }
    case Key::Sign: {
      SignLine sign;
      sign.x = c.number();
      sign.y = c.number();
      sign.z = c.z(is_3d);
      sign.text = c.text();
      add_sign(ctx, std::move(sign));
      break;
    }
    case Key::SignCustom: {
      SignLine sign;
      sign.x = c.number();
      sign.y = c.number();
      sign.z = c.z(is_3d);
      sign.has_sound = c.number();
      sign.press_sound = c.text();
      sign.text = c.text();
      sign.loop_sound = c.text();
      add_sign(ctx, std::move(sign));
      break;
    }
    case Key::TravelPoint:
    case Key::EnvTravelPoint: {
      TravelPoint t;
      t.x = c.number();
      t.y = c.number();
      t.z = c.z(is_3d);
      t.map = c.text();
      t.environment = key == Key::EnvTravelPoint ? c.text() : world.current_package;
      t.dest_x = c.number();
      t.dest_y = c.number();
      t.dest_z = c.number();  // a destination z in 2D as well
      t.auto_travel = c.number();
      t.message = c.text();
      const std::string code = key == Key::EnvTravelPoint ? c.text() : std::string();
      add_travel_point(ctx, std::move(t), code);
      break;
    }
    case Key::Checkpoint: {
      Checkpoint point;
      point.x = c.number();
      point.y = c.number();
      point.z = c.z(is_3d);
      point.loop_sound = c.text();
      point.reach_sound = c.text();
      point.respawn_sound = c.text();
      add_checkpoint(ctx, std::move(point));
      break;
    }
    case Key::Item: {
      Item item;
      item.x = c.number();
      item.y = c.number();
      item.z = c.z(is_3d);
      item.name = c.text();
      // Without its own column the description is the name.
      item.description = tabs == (is_3d ? 6u : 5u) ? item.name : c.text();
      item.loop_sound = c.text();
      item.pickup_sound = c.text();
      place_item(ctx, std::move(item));
      break;
    }
    case Key::TileSpeed: {
      TileSpeed t;
      t.tile = c.text();
      t.walk_time = c.number();
      t.can_jump = -1;
      world.records.tile_speeds.push_front(std::move(t));
      break;
    }
    case Key::WalkSpeed: {
      WalkSpeed w = with_box<WalkSpeed>(c, is_3d);
      w.walk_time = c.number();
      w.can_jump = tabs == (is_3d ? 8u : 6u) ? c.number() : -1;
      world.records.walk_speeds.push_front(w);
      break;
    }
    case Key::Belt: {
      BeltLine belt = with_box<BeltLine>(c, is_3d);
      belt.interval = c.number();
      belt.direction = BeltDirection(c.number());
      belt.tile = c.text();
      add_belt(ctx, std::move(belt));
      break;
    }
    case Key::Ramb: {
      RandomAmbience r = with_box<RandomAmbience>(c, is_3d);
      r.min_delay = c.number();
      r.max_delay = c.number();
      r.prefix = c.text();
      r.min_index = c.number();
      r.max_index = c.number();
      r.suffix = c.text();
      add_random_ambience(ctx, std::move(r));
      break;
    }
    case Key::Hazard: {
      Hazard h = with_box<Hazard>(c, is_3d);
      // Both sound columns may be left off.
      if (tabs >= (is_3d ? 7u : 5u)) {
        h.death_sound = c.text();
        h.loop_sound = c.text();
      }
      add_hazard(ctx, std::move(h));
      break;
    }
    case Key::Amb:
      add_ambience(ctx, line, is_3d, false);
      break;
    case Key::Pannable:
      add_ambience(ctx, line, is_3d, true);
      break;
    default:
      break;
  }
}

void apply_global(Context& ctx, Key key, const DefinitionLine& line, const StartPosition& start) {
  World& world = ctx.world;
  EnvSettings& s = world.settings;
  auto steps = [&] {
    ctx.pools.set_steps(kEnvironmentPool, s.pan_step, s.volume_step, s.behind_pitch);
  };
  switch (key) {
    case Key::Mode: {
      std::string mode = line.text(2);
      for (char& ch : mode)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
      if (mode == "2d") s.mode = MapMode::TwoD;
      if (mode == "3d") s.mode = MapMode::ThreeD;
      break;
    }
    case Key::MaxX:
      s.max_x = line.number(2);
      break;
    case Key::MaxY:
      s.max_y = line.number(2);
      break;
    case Key::MaxZ:
      s.max_z = line.number(2);
      break;
    case Key::WalkTime:
      // Two readings: a random form may give the two settings different values.
      s.walk_time = line.number(2);
      s.base_walk_time = line.number(2);
      s.env_walk_time = s.walk_time;
      break;
    case Key::RunTime:
      s.run_time = line.number(2);
      break;
    case Key::AirTime:
      s.air_time = line.number(2);
      break;
    case Key::JumpHeight:
      s.jump_height = line.number(2);
      s.env_jump_height = s.jump_height;
      break;
    case Key::CanJump:
      s.can_jump = line.number(2);
      break;
    case Key::HardLandTiles:
      s.hard_land_tiles = line.number(2);
      break;
    case Key::StartingHealth:
      s.starting_health = line.number(2);
      world.player.health = s.starting_health;
      break;
    case Key::StartX:
      if (start.x == -1) world.player.x = line.number(2);
      break;
    case Key::StartY:
      if (start.y == -1) world.player.y = line.number(2);
      break;
    case Key::StartZ:
      if (world.is_3d() && start.z == -1) world.player.z = line.number(2);
      break;
    case Key::JumpSound:
      s.jump_sound = line.text(2);
      break;
    case Key::FallSound:
      s.fall_sound = line.text(2);
      break;
    case Key::SignSound:
      s.sign_sound = line.text(2);
      break;
    case Key::SignPress:
      s.sign_press = line.text(2);
      break;
    case Key::AirSound:
      s.air_sound = line.text(2);
      break;
    case Key::WallSound:
      s.wall_sound = line.text(2);
      break;
    case Key::Extension:
      s.extension = line.text(2);
      break;
    case Key::PanStep:
      s.pan_step = float(std::clamp<int64_t>(line.number(2), 1, 134));
      steps();
      break;
    case Key::VolStep:
      s.volume_step = float(std::clamp<int64_t>(line.number(2), 0, 34));
      steps();
      break;
    case Key::BehindPitch:
      s.behind_pitch = float(line.number(2));
      steps();
      break;
    case Key::Camera:
      s.camera = line.number(2);
      break;
    case Key::CamWalls:
      s.camera_walls = line.number(2);
      break;
    case Key::Spy:
      s.spy = line.number(2);
      break;
    case Key::SpyTiles:
      s.spy_tiles = line.number(2);
      break;
    case Key::SpyZones:
      s.spy_zones = line.number(2);
      break;
    case Key::SpySigns:
      s.spy_signs = line.number(2);
      break;
    case Key::SpyDoors:
      s.spy_doors = line.number(2);
      break;
    case Key::SpyPoints:
      s.spy_points = line.number(2);
      break;
    case Key::SpyWalls:
      s.spy_walls = line.number(2);
      break;
    case Key::Echo:
      s.echo = line.number(2);
      break;
    case Key::Coords:
      s.coords = line.number(2);
      if (line.tabs() == 2) s.place = line.number(3);
      break;
    case Key::LoadSound:
      if (world.loading_sound < 0 || !ctx.pools.playing(kEnvironmentPool, world.loading_sound))
        world.loading_sound = ctx.pools.play(kEnvironmentPool, {.file = line.text(2)});
      break;
    default:
      break;
  }
}

}  // namespace

void apply_line(Context& ctx, const DefinitionLine& line, const StartPosition& start) {
  Key key;
  if (!find_key(line.key(), key)) return;
  if (key < Key::Platform) {
    apply_global(ctx, key, line, start);
    return;
  }
  // Object lines follow the mode in force; tilespeed has one layout for both.
  const MapMode mode = ctx.world.settings.mode;
  if (key != Key::TileSpeed && mode != MapMode::TwoD && mode != MapMode::ThreeD) return;
  apply_object(ctx, key, line);
}

}  // namespace ambiora
