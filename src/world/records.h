#pragma once
// The records of one loaded environment, one plain struct per object kind. Lists of kinds that
// are held newest-first are filled with push_front, the others with push_back.
#include <cstdint>
#include <deque>
#include <string>

namespace ambiora {

template <typename T>
using RecordList = std::deque<T>;

struct Timer {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t interval = 0, kind = 0, amount = 0;
  std::string tick_sound, inside_sound;
  int64_t last_tick = 0;
};

struct Trigger {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t action = 0, amount = 0, uses = 0;
  int64_t last_fire = 0;
  int64_t condition = 0;
  std::string trigger_sound;
  int64_t initial_uses = 0;
  int64_t armed = 1;
};

struct Door {
  std::string key_item;
  int64_t x1 = 0, y1 = 0, z1 = 0;
  int64_t x2 = 0, y2 = 0, z2 = 0;
  std::string door_sound;
  int door_slot = -1;
  int travel_slot = -1;
  std::string open_sound, arrive_sound, unlock_sound, locked_sound, travel_sound;
  int64_t moving = 0, unlocking = 0, unlock_delay = 0, step_time = 0, last_step = 0;
  int64_t auto_open = 0, locked = 0, unlock_start = 0;
};

struct ElevatorPanel {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t step_time = 0;
  std::string floor_sound, ride_sound;
  int ride_slot = -1;
  std::string start_sound;
  int start_slot = -1;
  std::string arrive_sound;
  int64_t riding = 0, target_y = 0, target_z = 0, floors = 0, floor_count = 0, floor_height = 0;
  int64_t last_step = 0;
};

struct WalkSpeed {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t walk_time = 0;
  int64_t can_jump = -1;
};

struct TileSpeed {
  std::string tile;
  int64_t walk_time = 0;
  int64_t can_jump = -1;
};

struct Belt {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t interval = 0, direction = 0, last_move = 0;
};

struct RandomAmbience {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t min_delay = 0, max_delay = 0;
  std::string prefix;
  int64_t min_index = 0, max_index = 0;
  std::string suffix;
  int64_t last_play = 0, delay = 0;
};

struct Hazard {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  std::string death_sound, loop_sound;
};

struct Sign {
  int64_t x = 0, y = 0, z = 0;
  std::string text;
  int loop_slot = -1;
  int64_t pending = 0, press_time = 0;
  std::string press_sound, loop_sound;
};

struct Item {
  int64_t x = 0, y = 0, z = 0;
  int loop_slot = -1;
  std::string loop_sound, pickup_sound, name, description;
};

struct InventoryEntry {
  std::string name, description;
  int64_t count = 0;
};

struct TravelPoint {
  int64_t x = 0, y = 0, z = 0;
  int64_t dest_x = 0, dest_y = 0, dest_z = 0;
  std::string message, map, environment;
  int64_t auto_travel = 0;
};

struct Checkpoint {
  int64_t x = 0, y = 0, z = 0;
  int loop_slot = -1;
  std::string loop_sound, reach_sound, respawn_sound;
};

struct AmbienceStart {
  std::string file;
  double volume = 0;
};

// The fifteen lists of one loaded map.
struct Records {
  RecordList<Timer> timers;                     // newest first
  RecordList<Trigger> triggers;                 // newest first
  RecordList<Door> doors;                       // newest first
  RecordList<ElevatorPanel> panels;             // declaration order
  RecordList<WalkSpeed> walk_speeds;            // newest first
  RecordList<TileSpeed> tile_speeds;            // newest first
  RecordList<Belt> belts;                       // newest first
  RecordList<RandomAmbience> random_ambiences;  // newest first
  RecordList<Hazard> hazards;                   // newest first
  RecordList<Sign> signs;                       // newest first
  RecordList<Item> items;                       // declaration order
  RecordList<InventoryEntry> inventory;         // order of first pick-up
  RecordList<TravelPoint> travel_points;        // newest first
  RecordList<Checkpoint> checkpoints;           // declaration order
  RecordList<AmbienceStart> ambience_starts;    // declaration order, only while loading
};

}  // namespace ambiora
