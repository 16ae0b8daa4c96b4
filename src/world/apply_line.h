#pragma once
// Applies one line of a definition file as far as the world holds it: global keys and the boxes
// of the tile and zone layers. A line that declares an object is read into its record and handed
// back for the object modules to add. Which keywords there are comes from a key table: the
// world's own keys, and the keywords the object kinds give (objects/object_kinds.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "world/definition.h"
#include "world/records.h"

namespace ambiora {

class Columns;
class Session;
class SoundPools;
struct World;

// The start position the loader was given; -1 lets the file decide (startx, starty, startz).
struct StartPosition {
  int64_t x = -1, y = -1, z = -1;
};

// How the line of an object keyword is read into its record.
using ReadObject = ObjectLine (*)(Columns& columns, const World& world);

// One keyword of an object kind, and the reader of its lines.
struct ObjectKeyword {
  std::string_view keyword;  // in lower case
  ReadObject read = nullptr;
  // Read with one layout in either mode (tilespeed); other object lines follow the mode.
  bool any_mode = false;
};

// Every key a definition line can start with, looked up in any letter case.
class KeyTable {
 public:
  struct KeyLine;  // a world key's line being applied
  using ApplyKey = void (*)(KeyLine& key);
  struct Entry {
    std::string_view keyword;   // in lower case
    ApplyKey apply = nullptr;   // a key of the world: a setting or a box
    ReadObject read = nullptr;  // an object keyword
    bool follows_mode = false;  // read with the 2D or 3D layout of the mode in force
    bool exact_case = false;    // counts only when written in lower case (loadsound)
  };

  // The world's keys, then the object keywords, in their order.
  explicit KeyTable(std::span<const ObjectKeyword> objects);
  // The entry of a line's key, or nullptr when it is no key.
  const Entry* find(std::string_view written) const;
  // Every keyword, in table order.
  std::vector<std::string_view> keywords() const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  // The entries again, by the length of their keyword: those of length n are
  // by_length_[of_length_[n] .. of_length_[n + 1]).
  std::vector<Entry> by_length_;
  std::vector<size_t> of_length_;
};

// Lines whose key is no key are ignored.
std::optional<ObjectLine> apply_world_line(const KeyTable& keys, Session& ctx,
                                           const DefinitionLine& line, const StartPosition& start);
// The same on a world alone. pools: where the line's sounds start (the loading sound) and take
// their positioning steps; nullptr when the line is only read, as the authors' checker reads it.
std::optional<ObjectLine> apply_world_line(const KeyTable& keys, World& world, SoundPools* pools,
                                           const DefinitionLine& line, const StartPosition& start);

}  // namespace ambiora
