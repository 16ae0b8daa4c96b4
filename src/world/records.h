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
  std::string ticksound, insidesound;
  int64_t lasttick = 0;
};

struct Trigger {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t action = 0, amount = 0, uses = 0;
  int64_t lastfire = 0;
  int64_t condition = 0;
  std::string triggersound;
  int64_t initialuses = 0;
  int64_t armed = 1;
};

struct Door {
  std::string keyitem;
  int64_t x1 = 0, y1 = 0, z1 = 0;
  int64_t x2 = 0, y2 = 0, z2 = 0;
  std::string doorsound;
  int doorslot = -1;
  int travelslot = -1;
  std::string opensound, arrivesound, unlocksound, lockedsound, travelsound;
  int64_t moving = 0, unlocking = 0, unlockdelay = 0, steptime = 0, laststep = 0;
  int64_t autoopen = 0, locked = 0, unlockstart = 0;
};

struct ElevatorPanel {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t steptime = 0;
  std::string floorsound, ridesound;
  int rideslot = -1;
  std::string startsound;
  int startslot = -1;
  std::string arrivesound;
  int64_t riding = 0, targety = 0, targetz = 0, floors = 0, floorcount = 0, floorheight = 0;
  int64_t laststep = 0;
};

struct WalkSpeed {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t walktime = 0;
  int64_t canjump = -1;
};

struct TileSpeed {
  std::string tile;
  int64_t walktime = 0;
  int64_t canjump = -1;
};

struct Belt {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t interval = 0, direction = 0, lastmove = 0;
};

struct RandomAmbience {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  int64_t mindelay = 0, maxdelay = 0;
  std::string prefix;
  int64_t minindex = 0, maxindex = 0;
  std::string suffix;
  int64_t lastplay = 0, delay = 0;
};

struct Hazard {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
  std::string deathsound, loopsound;
};

struct Sign {
  int64_t x = 0, y = 0, z = 0;
  std::string text;
  int loopslot = -1;
  int64_t pending = 0, presstime = 0;
  std::string presssound, loopsound;
};

struct Item {
  int64_t x = 0, y = 0, z = 0;
  int loopslot = -1;
  std::string loopsound, pickupsound, name, description;
};

struct InventoryEntry {
  std::string name, description;
  int64_t count = 0;
};

struct TravelPoint {
  int64_t x = 0, y = 0, z = 0;
  int64_t destx = 0, desty = 0, destz = 0;
  std::string message, map, environment;
  int64_t autotravel = 0;
};

struct Checkpoint {
  int64_t x = 0, y = 0, z = 0;
  int loopslot = -1;
  std::string loopsound, reachsound, respawnsound;
};

struct AmbStart {
  std::string file;
  double volume = 0;
};

// The fifteen lists of one loaded map.
struct Records {
  RecordList<Timer> timers;              // newest first
  RecordList<Trigger> triggers;          // newest first
  RecordList<Door> doors;                // newest first
  RecordList<ElevatorPanel> panels;      // declaration order
  RecordList<WalkSpeed> walkspeeds;      // newest first
  RecordList<TileSpeed> tilespeeds;      // newest first
  RecordList<Belt> belts;                // newest first
  RecordList<RandomAmbience> rambs;      // newest first
  RecordList<Hazard> hazards;            // newest first
  RecordList<Sign> signs;                // newest first
  RecordList<Item> items;                // declaration order
  RecordList<InventoryEntry> inventory;  // order of first pick-up
  RecordList<TravelPoint> travelpoints;  // newest first
  RecordList<Checkpoint> checkpoints;    // declaration order
  RecordList<AmbStart> ambstart;         // declaration order, only while loading
};

}  // namespace ambiora
