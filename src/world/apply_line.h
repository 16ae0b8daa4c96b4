#pragma once
// Applies one line of a definition file as far as the world holds it: global keys, tiles, zones,
// rooms, speed zones and ambience. A line that declares an object of one of the object kinds
// is read into its record and handed back for the object modules to add.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "world/definition.h"
#include "world/records.h"

namespace ambiora {

class Session;
class SoundPools;
struct World;

// The start position the loader was given; -1 lets the file decide (startx, starty, startz).
struct StartPosition {
  int64_t x = -1, y = -1, z = -1;
};

// Every keyword a definition file may start a line with, in lower case: the keys the reader
// applies (global keys, then object lines), then envpassword, which only travel points into the
// environment read. The guide for authors lists each one.
std::vector<std::string_view> definition_keywords();

// Lines whose key is no key are ignored.
std::optional<ObjectLine> apply_world_line(Session& ctx, const DefinitionLine& line,
                                           const StartPosition& start);
// The same on a world alone. pools: where the line's sounds start (the loading sound, ambience)
// and take their positioning steps; nullptr when the line is only read, as the authors'
// checker reads it.
std::optional<ObjectLine> apply_world_line(World& world, SoundPools* pools,
                                           const DefinitionLine& line, const StartPosition& start);

}  // namespace ambiora
