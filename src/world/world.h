#pragma once
// One loaded environment: its settings, the player, the record lists and the tile and zone
// layers. Owned by the application context; emptied only by resetenvironment.
#include <cstdint>
#include <string>

#include "world/records.h"
#include "world/tile_grid.h"

namespace ambiora {

// Settings set by the definition file, with their start values.
struct EnvSettings {
  int64_t mode = 0;  // 0: 2D (x, y), 1: 3D (x, y, z); survives the reset
  int64_t maxx = 0, maxy = 0, maxz = 0;
  int64_t walktime = 240;      // current time per walking step
  int64_t basewalktime = 240;  // walk time outside speed zones
  int64_t envwalktime = 240;   // the walktime key's value, restored on respawn
  int64_t runtime = 120;
  int64_t airtime = 180;
  int64_t jumpheight = 5;
  int64_t envjumpheight = 5;
  int64_t canjump = 1;
  int64_t hardlandtiles = 10;
  std::string jumpsound = "jump.ogg";
  std::string fallsound = "fall.ogg";
  std::string wallsound = "wall";
  std::string signsound = "sign.ogg";
  std::string signpress = "signpress.ogg";
  std::string extension = ".ogg";
  std::string airsound = "cameraair.ogg";
  std::string camerahazardsound = "camerahazard.ogg";
  int64_t camera = 1, camwalls = 1;
  int64_t spy = 1, spytiles = 1, spyzones = 1, spysigns = 1, spydoors = 1, spypoints = 1,
          spywalls = 1;
  int64_t coords = 1;
  int64_t place = 1;
  int64_t echo = 1;
  int64_t starting_health = 0;
  // The positioning steps given to sound pool 0 (copied by each sound when it starts).
  float panstep = 22, volstep = 1, behindpitch = 6;
};

struct Player {
  int64_t x = 0, y = 0, z = 0;
  int64_t health = 0;
  int64_t facing = 0;  // degrees, a multiple of 45, 0 = north (+y)
  // jumping and falling
  int64_t jumping = 0, falling = 0, rising = 0, intransit = 0;
  int64_t risecount = 0, apex = 0;
  int64_t risetime = 0, descenttime = 0, descentinterval = 200;
  int64_t fallinterval = 200, falltime = 0, falldistance = 0;
  int64_t savedecho = 1;
  // movement
  int64_t lastdirection = 0;
  int64_t bumped = 0;
  int64_t echopending = 0;
  int64_t lastmovetime = 0;
  int64_t stepvariant = 1;
  std::string zonename;
  // respawn point: (-1, -1, -1, "") until a checkpoint is reached
  int64_t respawnx = -1, respawny = -1, respawnz = -1;
  std::string respawnsound;
  // the listening camera
  int64_t camx = 0, camy = 0, camz = 0;
};

struct World {
  EnvSettings settings;
  Player player;
  Records records;
  TileGrid tiles = TileGrid(true);  // the tile layer ("air" rule applies)
  TileGrid zones;        // the zone layer
  std::string currentpackage;
  std::string currentmapfile = "environment.txt";
  int loadingsound = -1;

  bool is3d() const { return settings.mode == 1; }
  // Point lookups in the current mode (z is ignored in 2D).
  std::string_view tileat(int64_t x, int64_t y, int64_t z) const;
  std::string_view zoneat(int64_t x, int64_t y, int64_t z) const;
  // The tile name when it is a wall (contains the wallsound text), else "".
  std::string_view wallat(int64_t x, int64_t y, int64_t z) const;
};

}  // namespace ambiora
