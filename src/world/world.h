#pragma once
// One loaded environment: its settings, the player, the record lists and the tile and zone
// layers. Owned by the application context; emptied only by reset_environment.
#include <cstdint>
#include <string>
#include <string_view>

#include "audio/pool_setup.h"
#include "world/direction.h"
#include "world/frame_index.h"
#include "world/records.h"
#include "world/tile_grid.h"

namespace ambiora {

// The two kinds of map: a side view with gravity along y, or a floor plan with height z. The
// numbers are the ones the settings have always held; any other value turns object lines off.
enum class MapMode : int64_t { TwoD = 0, ThreeD = 1 };

// Settings set by the definition file, with their start values.
struct EnvSettings {
  MapMode mode = MapMode::TwoD;  // survives the reset
  int64_t max_x = 0, max_y = 0, max_z = 0;
  int64_t walk_time = 240;       // current time per walking step
  int64_t base_walk_time = 240;  // walk time outside speed zones
  int64_t env_walk_time = 240;   // the walktime key's value, restored on respawn
  int64_t run_time = 120;
  int64_t air_time = 180;
  int64_t jump_height = 5;
  int64_t env_jump_height = 5;
  int64_t can_jump = 1;
  int64_t hard_land_tiles = 10;
  std::string jump_sound = "jump.ogg";
  std::string fall_sound = "fall.ogg";
  std::string wall_sound = "wall";
  std::string sign_sound = "sign.ogg";
  std::string sign_press = "signpress.ogg";
  std::string extension = ".ogg";
  std::string air_sound = "cameraair.ogg";
  std::string camera_hazard_sound = "camerahazard.ogg";
  int64_t camera = 1, camera_walls = 1;
  int64_t spy = 1, spy_tiles = 1, spy_zones = 1, spy_signs = 1, spy_doors = 1, spy_points = 1,
          spy_walls = 1;
  int64_t coords = 1;
  int64_t place = 1;
  int64_t echo = 1;
  int64_t starting_health = 0;
  // The positioning steps given to sound pool 0 (copied by each sound when it starts).
  float pan_step = kEnvironmentPoolSetup.pan_step;
  float volume_step = kEnvironmentPoolSetup.volume_step;
  float behind_pitch = kEnvironmentPoolSetup.behind_pitch;

  bool operator==(const EnvSettings&) const = default;
};

struct Player {
  int64_t x = 0, y = 0, z = 0;
  int64_t health = 0;
  int64_t facing = 0;  // degrees, a multiple of 45, 0 = north (+y)
  // jumping and falling
  bool jumping = false, falling = false, rising = false;
  bool in_transit = false;  // a door or an elevator carries the player
  int64_t rise_count = 0, apex = 0;
  int64_t rise_time = 0, descent_time = 0, descent_interval = 200;
  int64_t fall_interval = 200, fall_time = 0, fall_distance = 0;
  int64_t saved_echo = 1;
  // movement
  Direction last_direction = Direction::None;
  bool bumped = false;        // the last step met a wall, whose sound has played
  bool echo_pending = false;  // the echo of the last step is still to play
  int64_t last_move_time = 0;
  int64_t step_variant = 1;
  std::string zone_name;
  // respawn point: (-1, -1, -1, "") until a checkpoint is reached
  int64_t respawn_x = -1, respawn_y = -1, respawn_z = -1;
  std::string respawn_sound;
  // the listening camera
  int64_t camera_x = 0, camera_y = 0, camera_z = 0;
};

// The map a package is entered by.
inline constexpr std::string_view kMainMapFile = "environment.txt";

struct World {
  EnvSettings settings;
  Player player;
  Records records;
  // The records by tile and by when they are due: built when first asked for, also by lookups
  // on a world that is otherwise only read.
  mutable FrameIndex index;
  TileGrid tiles = TileGrid(true);  // the tile layer ("air" rule applies)
  TileGrid zones;                   // the zone layer
  std::string current_package;
  std::string current_map_file{kMainMapFile};
  int loading_sound = -1;

  bool is_3d() const { return settings.mode == MapMode::ThreeD; }
  // Point lookups in the current mode (z is ignored in 2D).
  std::string_view tile_at(int64_t x, int64_t y, int64_t z) const;
  std::string_view zone_at(int64_t x, int64_t y, int64_t z) const;
  // The tile name when it is a wall (contains the wallsound text), else "".
  std::string_view wall_at(int64_t x, int64_t y, int64_t z) const;
  // Whether tiles of this name are walls.
  bool is_wall(std::string_view tile) const;
  // Lays a tile box in the current mode (a 2D box covers every z).
  void add_tile(const Box& box, std::string_view name);
};

}  // namespace ambiora
