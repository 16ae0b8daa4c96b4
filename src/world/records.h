#pragma once
// The records of one loaded environment, one plain struct per object kind. Lists of kinds that
// are held newest-first are filled with push_front, the others with push_back.
#include <cstdint>
#include <deque>
#include <string>

namespace ambiora {

template <typename T>
using RecordList = std::deque<T>;

// An inclusive box of tiles, x1..x2, y1..y2, z1..z2 (z is 0 throughout a 2D map).
struct Box {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
};

// What a timer does to the player inside its box at every tick, as timer lines number it.
enum class TimerKind : int64_t { Harm = 1, Heal = 2 };

// Which movement events a trigger answers, as trigger lines number them. Every event carries
// one or more of these (see check_triggers).
enum class TriggerCondition : int64_t {
  Step = 0,         // walking steps and the rise steps of a jump
  SoftLanding = 1,  // soft landings and the descent steps of a jump
  HardLanding = 2,
  AnyLanding = 3,   // any landing or descent step
  AnyMovement = 4,  // all of the above and door steps
};

// What a trigger does when it fires, as trigger lines number it.
enum class TriggerAction : int64_t {
  LoseHealth = 1,
  GainHealth = 2,
  LowerJumpHeight = 3,
  RaiseJumpHeight = 4,
  WalkFaster = 5,  // walk time and the base walk time both drop by the amount
  WalkSlower = 6,
  SetWalkTime = 7,
  SetJumpHeight = 8,
  Jump = 9,
  SetCanJump = 10,  // only to 0 or 1
};

// Which way a belt carries the player, along one axis of the map, as belt lines number it.
enum class BeltDirection : int64_t {
  MinusX = 1,
  PlusX = 2,
  PlusY = 3,  // stops at the belt's last row
  MinusY = 4,
  PlusZ = 5,  // stops at the belt's last level
  MinusZ = 6,
};

struct Timer : Box {
  int64_t interval = 0;
  TimerKind kind{};
  int64_t amount = 0;
  std::string tick_sound, inside_sound;
  int64_t last_tick = 0;
};

struct Trigger : Box {
  TriggerAction action{};
  int64_t amount = 0, uses = 0;
  int64_t last_fire = 0;
  TriggerCondition condition{};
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

struct ElevatorPanel : Box {
  int64_t step_time = 0;
  std::string floor_sound, ride_sound;
  int ride_slot = -1;
  std::string start_sound;
  int start_slot = -1;
  std::string arrive_sound;
  int64_t riding = 0, target_y = 0, target_z = 0, floors = 0, floor_count = 0, floor_height = 0;
  int64_t last_step = 0;
};

struct WalkSpeed : Box {
  int64_t walk_time = 0;
  int64_t can_jump = -1;
};

struct TileSpeed {
  std::string tile;
  int64_t walk_time = 0;
  int64_t can_jump = -1;
};

struct Belt : Box {
  int64_t interval = 0;
  BeltDirection direction{};
  int64_t last_move = 0;
};

struct RandomAmbience : Box {
  int64_t min_delay = 0, max_delay = 0;
  std::string prefix;
  int64_t min_index = 0, max_index = 0;
  std::string suffix;
  int64_t last_play = 0, delay = 0;
};

struct Hazard : Box {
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
  std::string loop_sound{}, pickup_sound{}, name{}, description{};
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
  std::string loop_sound{}, reach_sound{}, respawn_sound{};
};

// Lines that say more than their record keeps.
struct BeltLine : Box {
  int64_t interval = 0;
  BeltDirection direction{};
  std::string tile;  // laid over the box
};

struct SignLine {
  int64_t x = 0, y = 0, z = 0;
  int64_t has_sound = 1;  // 1: the loop plays at the sign
  std::string text{}, press_sound{}, loop_sound{};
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
