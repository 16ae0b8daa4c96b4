#pragma once
// The records of one loaded environment, one plain struct per object kind, each with the reader
// of its definition line next to it. Lists of kinds that are held newest-first are filled with
// push_front, the others with push_back.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>

namespace ambiora {

class Columns;
struct World;

template <typename T>
using RecordList = std::deque<T>;

// Sound names in records: the empty text and "none" both mean no sound.
inline bool no_sound(std::string_view name) {
  return name.empty() || name == "none";
}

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
// A timer line: x1 x2 y1 y2 [z1 z2] interval kind ticksound insidesound amount.
Timer read_timer(Columns& columns, const World& world);

struct Trigger : Box {
  TriggerAction action{};
  int64_t amount = 0, uses = 0;
  int64_t last_fire = 0;
  TriggerCondition condition{};
  std::string trigger_sound;
  int64_t initial_uses = 0;
  bool armed = true;  // its sound may play
};
// A trigger line: the box, condition, action, [triggersound,] amount and uses; the sound column
// is there only with 9 TABs (2D) or 11 (3D).
Trigger read_trigger(Columns& columns, const World& world);

struct Door {
  std::string key_item;
  int64_t x1 = 0, y1 = 0, z1 = 0;
  int64_t x2 = 0, y2 = 0, z2 = 0;
  std::string door_sound;
  int door_slot = -1;
  int travel_slot = -1;
  std::string open_sound, arrive_sound, unlock_sound, locked_sound, travel_sound;
  bool moving = false;     // carrying the player
  bool unlocking = false;  // between unlocking and the end of unlock_delay
  int64_t unlock_delay = 0, step_time = 0, last_step = 0;
  int64_t auto_open = 0, locked = 0, unlock_start = 0;
};
// A door line: the start and end tiles, four sounds, steptime and autoopen, then the five
// locking columns, which may be left off.
Door read_door(Columns& columns, const World& world);

struct ElevatorPanel : Box {
  int64_t step_time = 0;
  std::string floor_sound, ride_sound;
  int ride_slot = -1;
  std::string start_sound;
  int start_slot = -1;
  std::string arrive_sound;
  bool riding = false;
  int64_t target_y = 0, target_z = 0, floors = 0, floor_count = 0, floor_height = 0;
  int64_t last_step = 0;
};
// An elevator_panel line: the box, steptime, four sounds, floors and floorheight.
ElevatorPanel read_panel(Columns& columns, const World& world);

struct WalkSpeed : Box {
  int64_t walk_time = 0;
  int64_t can_jump = -1;
};
// A walkspeed line: the box, walktime and, with 6 TABs (2D) or 8 (3D), canjump.
WalkSpeed read_walk_speed(Columns& columns, const World& world);

struct TileSpeed {
  std::string tile;
  int64_t walk_time = 0;
  int64_t can_jump = -1;
};
// A tilespeed line: tile and walktime, in either mode.
TileSpeed read_tile_speed(Columns& columns, const World& world);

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
// A ramb line: the box, mindelay maxdelay, and the family prefix minindex maxindex suffix.
RandomAmbience read_random_ambience(Columns& columns, const World& world);

struct Hazard : Box {
  std::string death_sound, loop_sound;
};
// A hazard line: the box, then deathsound and loopsound with at least 5 TABs (2D) or 7 (3D).
Hazard read_hazard(Columns& columns, const World& world);

struct Sign {
  int64_t x = 0, y = 0, z = 0;
  std::string text;
  int loop_slot = -1;
  bool pending = false;  // pressed: its text is still to be spoken
  int64_t press_time = 0;
  std::string press_sound, loop_sound;
};

struct Item {
  int64_t x = 0, y = 0, z = 0;
  int loop_slot = -1;
  std::string loop_sound{}, pickup_sound{}, name{}, description{};
};
// An item line: the point, name, description (left off with 5 TABs in 2D or 6 in 3D: the name
// is the description) and the loop and pickup sounds.
Item read_item(Columns& columns, const World& world);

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
// A checkpoint line: the point, loopsound reachsound respawnsound.
Checkpoint read_checkpoint(Columns& columns, const World& world);

// Lines that say more than their record keeps.
struct BeltLine : Box {
  int64_t interval = 0;
  BeltDirection direction{};
  std::string tile;  // laid over the box
};
// A belt line: the box, interval, direction and tile.
BeltLine read_belt(Columns& columns, const World& world);

struct SignLine {
  int64_t x = 0, y = 0, z = 0;
  int64_t has_sound = 1;  // 1: the loop plays at the sign
  std::string text{}, press_sound{}, loop_sound{};
};
// A sign line: the point and text; the loop plays the signsound setting.
SignLine read_sign_line(Columns& columns, const World& world);
// A signcustom line: the point, hassound, presssound, text and loopsound.
SignLine read_custom_sign(Columns& columns, const World& world);

struct TravelPointLine {
  TravelPoint point;
  std::string code{};  // the target environment's password, for a point into another one
};
// A travelpoint line, into the environment being read: the point, map, destination (with a z in
// 2D as well), autotravel and message.
TravelPointLine read_travel_point(Columns& columns, const World& world);
// An envtravelpoint line: the same with the target environment after the map, and its code.
TravelPointLine read_env_travel_point(Columns& columns, const World& world);

struct AmbienceStart {
  std::string file;
  double volume = 0;
};

// An ambience line: a looping sound heard over a box (amb) or from a point (pannable).
struct AmbienceLine : Box {
  std::string file;
  int64_t pitch = 100, volume = 0;
  bool pannable = false;  // a point at the box's low corner, never spread over the box
};
// An amb line: the box, file and, with enough columns, pitch (at least 10) and volume (at most 0).
AmbienceLine read_amb(Columns& columns, const World& world);
// A pannable line: the point, file, pitch and volume as written.
AmbienceLine read_pannable(Columns& columns, const World& world);

// An object a definition line declares, for the object modules to add.
using ObjectLine =
    std::variant<Door, Timer, Trigger, ElevatorPanel, SignLine, TravelPointLine, Checkpoint, Item,
                 TileSpeed, RandomAmbience, AmbienceLine, WalkSpeed, BeltLine, Hazard>;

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
