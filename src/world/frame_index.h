#pragma once
// What lets a frame cost what is due rather than what exists: the records of each kind by the
// tiles they cover, timers and random ambience in order of when they are next due, and the
// records in a state the frame must follow (a door on its way, a sign about to be read, an
// elevator riding). Every index holds positions in its kind's list and is built on first use
// after the list changed; the kinds' own operations say when it did.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "world/box_index.h"
#include "world/due_queue.h"

namespace ambiora {

// A kind's records by the tiles they cover.
struct TileIndex {
  BoxIndex boxes;
  bool built = false;
  std::vector<uint32_t> found;  // the candidates of the last look
  void invalidate() { built = false; }
  // Whether the index must be built for a list of this many records: its kind said the list
  // changed, or the list has another length than when it was built.
  bool stale(size_t records) const { return !built || boxes.size() != records; }
};

// Runs act on every record of list that is due by now, in list order, and queues it again at
// due_of(record); the queue is built first when the list changed.
template <typename List, typename DueOf, typename Act>
void run_due(DueQueue& queue, List& list, int64_t now, DueOf&& due_of, Act&& act) {
  if (queue.stale(list.size())) {
    queue.invalidate();
    for (size_t i = 0; i < list.size(); ++i) queue.push(due_of(list[i]), uint32_t(i));
    queue.mark_built(list.size());
  }
  for (uint32_t position : queue.take_due(now)) {
    act(list[position]);
    queue.push(due_of(list[position]), position);
  }
  // In a big world the records due next are far apart in memory; fetching them now, between
  // frames, spares the next frame waiting on each of them in turn.
  for (uint32_t position : queue.coming()) {
    const auto* record = reinterpret_cast<const char*>(&list[position]);
    for (size_t line = 0; line < sizeof(list[position]); line += 64)
      __builtin_prefetch(record + line);
  }
}
// When the next record of list is due: now when the queue is still to be built, kNever for an
// empty list.
template <typename List>
int64_t next_due(const DueQueue& queue, const List& list, int64_t now) {
  if (queue.stale(list.size())) return list.empty() ? DueQueue::kNever : now;
  return queue.next_due();
}

// The first record of a list naming each text (the tile speed of each tile name).
struct FirstByName {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> first;
  bool built = false;
  size_t records = 0;
  void invalidate() { built = false; }
  bool stale(size_t count) const { return !built || records != count; }
};

struct FrameIndex {
  DueQueue timers, random_ambiences;
  TileIndex doors;  // by start tile
  TileIndex hazards, belts, triggers, panels, walk_speeds;
  TileIndex signs, items, checkpoints, travel_points;
  FirstByName tile_speeds;
  // Positions of doors moving or unlocking, of signs waiting to be read and of riding
  // elevators; known once their kind's tile index is built.
  std::set<uint32_t> active_doors, pending_signs, riding_panels;
};

}  // namespace ambiora
