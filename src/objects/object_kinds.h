#pragma once
// The table of object kinds. One row per kind names the keywords of its lines and their readers,
// how a line's record is added, its per-frame update and its place in the frame, its Enter
// action, its tile query and its clear. Loading, the game loop's frame and Enter key, and the
// reset walk this table, and the key table of definition files is built from it. Adding a kind
// is: its record and reader (world/records.h), its module in objects/, and its row.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "world/apply_line.h"
#include "world/records.h"

namespace ambiora {

class Session;

// When a kind's per-frame update runs.
enum class FramePhase {
  Unset,    // the row does not say: the kind table's test fails on it
  None,     // no per-frame work: the kind acts on events, or others read its records
  First,    // the first work of a frame, before gravity and the window's events
  Objects,  // with the other object updates after the window's events, in order of rank
};

// A kind's per-frame update.
struct FrameUpdate {
  FramePhase phase = FramePhase::Unset;
  int rank = 0;  // its place among the updates of its phase, lowest first
  void (*run)(Session& ctx) = nullptr;
};
inline constexpr FrameUpdate kNoFrameWork{.phase = FramePhase::None};

// What Enter does for a kind; each action acts only where it applies.
struct EnterAction {
  int rank = 0;  // Enter tries the actions lowest rank first, from 1; 0: the kind has none
  void (*use)(Session& ctx) = nullptr;
};
inline constexpr EnterAction kNoEnterAction{};

// How a kind adds the record its line was read into.
struct AddObject {
  size_t record = 0;  // the record's place among ObjectLine's alternatives
  void (*add)(Session& ctx, ObjectLine&& line) = nullptr;
};

struct ObjectKind {
  std::string_view name;               // the kind in the plural, as tests name it
  std::array<ObjectKeyword, 2> lines;  // the keywords of its lines; the second may be empty
  AddObject add;
  FrameUpdate update;
  EnterAction enter;
  // Whether its Enter action has something to act on at a tile (nullptr: nothing on tiles);
  // Enter in an elevator panel's box gives way to any of them.
  bool (*at)(Session& ctx, int64_t x, int64_t y, int64_t z) = nullptr;
  // Empties its records when the environment is reset (the sounds are gone already).
  void (*clear)(Session& ctx) = nullptr;
};

// Every kind, in the order their keywords are listed.
std::span<const ObjectKind> object_kinds();
// The updates of one phase, in the order a frame runs them.
std::span<const FrameUpdate> frame_updates(FramePhase phase);
// The Enter actions, in the order Enter tries them.
std::span<const EnterAction> enter_actions();
// The kind that adds a record of this line.
const ObjectKind& kind_of(const ObjectLine& line);
// The key table of definition files: the world's keys and every kind's keywords.
const KeyTable& definition_keys();
// Whether the Enter action of any kind has something to act on at the tile.
bool something_to_use_at(Session& ctx, int64_t x, int64_t y, int64_t z);

}  // namespace ambiora
