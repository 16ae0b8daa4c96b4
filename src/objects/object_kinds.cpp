/*
 * Ties each kind of map object to its functions in one constant table and derives from it, at
 * compile time, the lists that loading and the frame need. A keyword's reader turns a line into an
 * ObjectLine, kind_of finds the row for the record inside, and that row's add function unpacks the
 * record and hands it to the kind's module. Updates and Enter actions are copied out of the rows
 * and sorted by rank, so the order of the rows does not decide the order in which they run.
 */
#include "objects/object_kinds.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "objects/ambience.h"
#include "objects/belts.h"
#include "objects/checkpoints.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/panels.h"
#include "objects/random_ambience.h"
#include "objects/signs.h"
#include "objects/speeds.h"
#include "objects/timers.h"
#include "objects/travel_points.h"
#include "objects/triggers.h"

namespace ambiora {

namespace {

// The place of Record among ObjectLine's alternatives.
template <typename Record, size_t I = 0>
constexpr size_t record_index() {
  // Tries the alternatives from 0 up, so the third one gives 2. A type that ObjectLine does not
  // have runs past the last alternative and fails to compile.
  if constexpr (std::is_same_v<std::variant_alternative_t<I, ObjectLine>, Record>)
    return I;
  else
    return record_index<Record, I + 1>();
}

// Gets the record type from an add function's second parameter. The general template is left
// undefined, so a function that is not void (Session&, Record) cannot be used in a row.
template <typename Function>
struct AddedRecord;
template <typename Record>
struct AddedRecord<void (*)(Session&, Record)> {
  using type = Record;
};

template <auto Add>
void add_as(Session& ctx, ObjectLine&& line) {
  using Record = typename AddedRecord<decltype(Add)>::type;
  // std::get throws std::bad_variant_access if the line holds another record, so the row must come
  // from kind_of for the same line.
  Add(ctx, std::get<Record>(std::move(line)));
}

// A kind's add function, taking the record out of the line read for it.
template <auto Add>
constexpr AddObject adds() {
  using Record = typename AddedRecord<decltype(Add)>::type;
  // Both parts come from the same Record, so the index and the unpacking cannot disagree.
  return {record_index<Record>(), add_as<Add>};
}

// A reader of one record, as the key table calls it.
template <auto Read>
ObjectLine read_as(Columns& columns, const World& world) {
  // Whatever type Read returns becomes an ObjectLine here, which gives all readers one signature.
  return Read(columns, world);
}

// add_travel_point takes the code as a separate argument, which adds cannot handle; this wrapper
// takes both as one record.
void add_travel_point_line(Session& ctx, TravelPointLine line) {
  add_travel_point(ctx, std::move(line.point), line.code);
}

// Asks for any door, not just open automatic ones, because Enter also acts on locked doors.
bool any_door_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  return door_at(ctx, x, y, z, DoorQuery::AnyDoor);
}

// The rows, in the order their keywords are listed (the checker's suggestions among equally near
// keywords follow it). A frame runs the timers first, then, after gravity and the window's
// events, the updates ranked 1 (doors) to 9 (panels); Enter tries panels, doors, signs and
// travel points in that order.
constexpr ObjectKind kKinds[] = {
    {.name = "doors",
     .lines = {{{.keyword = "door", .read = read_as<read_door>}}},
     .add = adds<add_door>(),
     .update = {FramePhase::Objects, 1, update_doors},
     .enter = {2, use_door},
     .at = any_door_at,
     .clear = clear_doors},
    {.name = "timers",
     .lines = {{{.keyword = "timer", .read = read_as<read_timer>}}},
     .add = adds<add_timer>(),
     .update = {FramePhase::First, 1, update_timers},
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_timers},
    {.name = "triggers",
     .lines = {{{.keyword = "trigger", .read = read_as<read_trigger>}}},
     .add = adds<add_trigger>(),
     .update = kNoFrameWork,  // they fire on movement events (check_triggers)
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_triggers},
    {.name = "elevator panels",
     .lines = {{{.keyword = "elevator_panel", .read = read_as<read_panel>}}},
     .add = adds<add_panel>(),
     .update = {FramePhase::Objects, 9, update_panels},
     .enter = {1, use_panel},
     .at = nullptr,
     .clear = clear_panels},
    {.name = "signs",
     .lines = {{{.keyword = "sign", .read = read_as<read_sign_line>},
                {.keyword = "signcustom", .read = read_as<read_custom_sign>}}},
     .add = adds<add_sign>(),
     .update = {FramePhase::Objects, 6, update_signs},
     .enter = {3, read_sign},
     .at = sign_at,
     .clear = clear_signs},
    {.name = "travel points",
     .lines = {{{.keyword = "travelpoint", .read = read_as<read_travel_point>},
                {.keyword = "envtravelpoint", .read = read_as<read_env_travel_point>}}},
     .add = adds<add_travel_point_line>(),
     .update = {FramePhase::Objects, 5, update_travel_points},
     .enter = {4, use_travel_point},
     .at = travel_point_at,
     .clear = clear_travel_points},
    {.name = "checkpoints",
     .lines = {{{.keyword = "checkpoint", .read = read_as<read_checkpoint>}}},
     .add = adds<add_checkpoint>(),
     .update = {FramePhase::Objects, 3, update_checkpoints},
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_checkpoints},
    {.name = "items",
     .lines = {{{.keyword = "item", .read = read_as<read_item>}}},
     .add = adds<place_item>(),
     .update = {FramePhase::Objects, 4, update_items},
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_items},
    {.name = "tile speeds",
     .lines = {{{.keyword = "tilespeed", .read = read_as<read_tile_speed>, .any_mode = true}}},
     .add = adds<add_tile_speed>(),
     .update = kNoFrameWork,  // movement reads them
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_tile_speeds},
    {.name = "random ambience",
     .lines = {{{.keyword = "ramb", .read = read_as<read_random_ambience>}}},
     .add = adds<add_random_ambience>(),
     .update = {FramePhase::Objects, 7, update_random_ambience},
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_random_ambience},
    {.name = "ambience",
     .lines = {{{.keyword = "amb", .read = read_as<read_amb>},
                {.keyword = "pannable", .read = read_as<read_pannable>}}},
     .add = adds<add_ambience>(),
     .update = kNoFrameWork,  // it loops from the end of loading on
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_ambience},
    {.name = "walk speeds",
     .lines = {{{.keyword = "walkspeed", .read = read_as<read_walk_speed>}}},
     .add = adds<add_walk_speed>(),
     .update = kNoFrameWork,  // movement reads them
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_walk_speeds},
    {.name = "belts",
     .lines = {{{.keyword = "belt", .read = read_as<read_belt>}}},
     .add = adds<add_belt>(),
     .update = {FramePhase::Objects, 8, update_belts},
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_belts},
    {.name = "hazards",
     .lines = {{{.keyword = "hazard", .read = read_as<read_hazard>}}},
     .add = adds<add_hazard>(),
     .update = {FramePhase::Objects, 2, update_hazards},
     .enter = kNoEnterAction,
     .at = nullptr,
     .clear = clear_hazards},
};

constexpr size_t kRecordCount = std::variant_size_v<ObjectLine>;

// Which row adds each record of ObjectLine.
constexpr auto kRowOfRecord = [] {
  std::array<size_t, kRecordCount> rows{};
  // The number of rows, one past the last valid row, marks a record that no row has claimed yet.
  rows.fill(std::size(kKinds));
  for (size_t row = 0; row < std::size(kKinds); ++row) rows[kKinds[row].add.record] = row;
  return rows;
}();

// Counts the rows for each record: 0 means it was forgotten, 2 that a later row would replace an
// earlier one in kRowOfRecord. Either stops the build, which is why kind_of can use its row
// unchecked.
constexpr bool every_record_has_one_row() {
  for (size_t record = 0; record < kRecordCount; ++record) {
    size_t rows = 0;
    for (const ObjectKind& kind : kKinds) rows += kind.add.record == record ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(every_record_has_one_row(), "every record a line declares is added by one kind");

// Flattens the two keyword slots of each row into one list without the empty ones: 14 rows have 28
// slots, of which 17 are filled. The count comes first because the array's size must be a
// constant.
constexpr auto kObjectKeywords = [] {
  constexpr size_t count = [] {
    size_t n = 0;
    for (const ObjectKind& kind : kKinds)
      for (const ObjectKeyword& line : kind.lines) n += line.keyword.empty() ? 0 : 1;
    return n;
  }();
  std::array<ObjectKeyword, count> keywords{};
  size_t n = 0;
  for (const ObjectKind& kind : kKinds)
    for (const ObjectKeyword& line : kind.lines)
      if (!line.keyword.empty()) keywords[n++] = line;
  return keywords;
}();

// Rows of other phases are left out, so those with no frame work appear in neither list. Signs
// (rank 6) stand before travel points (5) in the table but run after them. std::sort does not keep
// the order of equal ranks, so ranks within a phase must differ.
template <FramePhase Phase>
constexpr auto updates_of() {
  constexpr size_t count = [] {
    size_t n = 0;
    for (const ObjectKind& kind : kKinds) n += kind.update.phase == Phase ? 1 : 0;
    return n;
  }();
  std::array<FrameUpdate, count> updates{};
  size_t n = 0;
  for (const ObjectKind& kind : kKinds)
    if (kind.update.phase == Phase) updates[n++] = kind.update;
  std::sort(updates.begin(), updates.end(),
            [](const FrameUpdate& a, const FrameUpdate& b) { return a.rank < b.rank; });
  return updates;
}
constexpr auto kFirstUpdates = updates_of<FramePhase::First>();
constexpr auto kObjectUpdates = updates_of<FramePhase::Objects>();

// Rank 0 means no action, so only four rows remain: panels, doors, signs and travel points. Their
// ranks must differ too.
constexpr auto kEnterActions = [] {
  constexpr size_t count = [] {
    size_t n = 0;
    for (const ObjectKind& kind : kKinds) n += kind.enter.rank > 0 ? 1 : 0;
    return n;
  }();
  std::array<EnterAction, count> actions{};
  size_t n = 0;
  for (const ObjectKind& kind : kKinds)
    if (kind.enter.rank > 0) actions[n++] = kind.enter;
  std::sort(actions.begin(), actions.end(),
            [](const EnterAction& a, const EnterAction& b) { return a.rank < b.rank; });
  return actions;
}();

}  // namespace

std::span<const ObjectKind> object_kinds() {
  return kKinds;
}

std::span<const FrameUpdate> frame_updates(FramePhase phase) {
  switch (phase) {
    case FramePhase::First:
      return kFirstUpdates;
    case FramePhase::Objects:
      return kObjectUpdates;
    // None and Unset have no list and give an empty span.
    default:
      return {};
  }
}

std::span<const EnterAction> enter_actions() {
  return kEnterActions;
}

const KeyTable& definition_keys() {
  // Built on the first call and shared by all later ones.
  static const KeyTable keys(kObjectKeywords);
  return keys;
}

// Kinds with a null at are skipped. Elevator panels are among them although they have an Enter
// action, so a panel alone does not count as something to use.
bool something_to_use_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  for (const ObjectKind& kind : kKinds)
    if (kind.at && kind.at(ctx, x, y, z)) return true;
  return false;
}

// A Door line, for example, leads to row 0, the first in kKinds. The line must hold a record: a
// variant left valueless by an exception has an index outside the table.
const ObjectKind& kind_of(const ObjectLine& line) {
  return kKinds[kRowOfRecord[line.index()]];
}

}  // namespace ambiora
