#pragma once
// What a map leaves silent, for the authors' checker: the sounds it plays without any line
// naming them (the footsteps, landings, jumps and bumps named after its tiles, the player's
// jump and fall sounds, the signs' default sounds, the camera's) when they are not there, and a
// start with no floor or no zone under it.
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "world/world.h"

namespace ambiora {

// A line of the map and the column in it that asks for something; line 0: the map as a whole.
struct LinePlace {
  size_t line = 0, column = 0;
};

// What the lines of one map laid and declared, gathered while the map is read.
struct MapUses {
  std::vector<LinePlace> box_places;  // where each box of the tile layer was laid, in its order
  struct SignSound {
    std::string name;  // the signsound setting in force at the sign's line
    LinePlace place;
  };
  std::vector<SignSound> sign_loops;    // signs that leave their loop to that setting
  std::vector<LinePlace> sign_presses;  // signs that press with the signpress setting
  std::vector<LinePlace> hazards;
  bool jump_granted = false;  // a speed zone or a trigger lets the player jump
};

// How a sound the map plays stands: there, or absent (detail: "" when it is simply not there,
// else what is wrong with it, such as another letter case).
struct SoundState {
  bool present = false;
  std::string detail;
};
using SoundLookup = std::function<SoundState(const std::string& name)>;

struct Silence {
  LinePlace place;
  std::string text;
};

// The implicit sounds of a read map (its settings as they stand after the last line) that are
// missing, one finding per sound (or family of footsteps) with the lines that need it. Names in
// said were reported already and are left out; the names reported here are added to it.
std::vector<Silence> find_silences(const World& world, const MapUses& uses,
                                   const SoundLookup& lookup, std::set<std::string>& said);

// A start position with no floor under it, or no zone around it. start: the line that sets it
// (line 0 when none does).
std::vector<Silence> start_silences(const World& world, LinePlace start);

}  // namespace ambiora
