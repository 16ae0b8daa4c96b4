// The readers of the object lines, in the order of their records.
#include "world/records.h"

#include <utility>

#include "world/checked_math.h"
#include "world/columns.h"
#include "world/world.h"

namespace ambiora {

// The calls take the columns from left to right, here and in the other readers, so moving one
// shifts the meaning of those after it.
Timer read_timer(Columns& columns, const World& world) {
  Timer timer = read_with_box<Timer>(columns, world.is_3d());
  timer.interval = columns.number("interval");
  timer.kind = TimerKind(columns.number("kind"));
  timer.tick_sound = columns.sound("ticksound");
  timer.inside_sound = columns.sound("insidesound");
  timer.amount = columns.number("amount");
  return timer;
}

// The tab count equals the number of columns: in 3D six for the box, then condition, action,
// sound, amount and uses make 11; a 2D box has four, which gives 9.
Trigger read_trigger(Columns& columns, const World& world) {
  const bool is_3d = world.is_3d();
  Trigger trigger = read_with_box<Trigger>(columns, is_3d);
  trigger.condition = columns.code<TriggerCondition>("condition", 0, 4, "the trigger never fires");
  trigger.action = TriggerAction(columns.number("action"));
  // The sound column may be left off.
  const bool with_sound = columns.tabs() == (is_3d ? 11u : 9u);
  columns.layout(with_sound ? "with a sound" : "without a sound");
  // Settled before reading on, because amount and uses stand after the sound. A 3D line with 10
  // tabs gets "none", and its next column is read as the amount.
  trigger.trigger_sound = with_sound ? columns.sound("triggersound") : "none";
  trigger.amount = columns.number("amount");
  trigger.uses = columns.number("uses");
  return trigger;
}

Door read_door(Columns& columns, const World& world) {
  const bool is_3d = world.is_3d();
  Door door;
  // Read as two separate points, not with read_with_box: the first is the start tile, by which the
  // frame index files doors, so the ends must keep their order.
  door.x1 = columns.coordinate("x1", Axis::X);
  door.y1 = columns.coordinate("y1", Axis::Y);
  door.z1 = columns.z(is_3d, "z1");
  door.x2 = columns.coordinate("x2", Axis::X);
  door.y2 = columns.coordinate("y2", Axis::Y);
  door.z2 = columns.z(is_3d, "z2");
  door.door_sound = columns.sound("doorsound");
  door.open_sound = columns.sound("opensound");
  door.arrive_sound = columns.sound("arrivesound");
  door.travel_sound = columns.sound("travelsound");
  door.step_time = columns.number("steptime");
  door.auto_open = columns.number("autoopen");
  // The five locking columns may be left off: missing columns read as 0 and "".
  columns.may_end();
  door.locked = columns.number("locked");
  door.key_item = columns.text("keyitem");
  door.locked_sound = columns.sound("lockedsound");
  door.unlock_sound = columns.sound("unlocksound");
  door.unlock_delay = columns.number("unlockdelay");
  return door;
}

ElevatorPanel read_panel(Columns& columns, const World& world) {
  ElevatorPanel panel = read_with_box<ElevatorPanel>(columns, world.is_3d());
  panel.step_time = columns.number("steptime");
  panel.start_sound = columns.sound("startsound");
  panel.ride_sound = columns.sound("ridesound");
  panel.arrive_sound = columns.sound("arrivesound");
  panel.floor_sound = columns.sound("floorsound");
  panel.floors = columns.number("floors");
  panel.floor_height = columns.number("floorheight");
  return panel;
}

WalkSpeed read_walk_speed(Columns& columns, const World& world) {
  const bool is_3d = world.is_3d();
  WalkSpeed speed = read_with_box<WalkSpeed>(columns, is_3d);
  speed.walk_time = columns.number("walktime");
  const bool with_can_jump = columns.tabs() == (is_3d ? 8u : 6u);
  columns.layout(with_can_jump ? "with canjump" : "without canjump");
  // -1 keeps a line that leaves the column out apart from one that says 0. In 3D, 8 tabs are six
  // box columns, walktime and canjump; 7 tabs give -1.
  speed.can_jump = with_can_jump ? columns.number("canjump") : -1;
  return speed;
}

// There is no box, since the record applies by tile name. can_jump has no column here and gets the
// same -1 as a walk speed line without one.
TileSpeed read_tile_speed(Columns& columns, const World&) {
  TileSpeed speed;
  speed.tile = columns.text("tile");
  speed.walk_time = columns.number("walktime");
  speed.can_jump = -1;
  return speed;
}

RandomAmbience read_random_ambience(Columns& columns, const World& world) {
  RandomAmbience ambience = read_with_box<RandomAmbience>(columns, world.is_3d());
  ambience.min_delay = columns.number("mindelay");
  ambience.max_delay = columns.number("maxdelay");
  ambience.prefix = columns.text("prefix");
  ambience.min_index = columns.number("minindex");
  ambience.max_index = columns.number("maxindex");
  ambience.suffix = columns.text("suffix");
  return ambience;
}

Hazard read_hazard(Columns& columns, const World& world) {
  const bool is_3d = world.is_3d();
  Hazard hazard = read_with_box<Hazard>(columns, is_3d);
  // Both sound columns may be left off.
  if (columns.tabs() >= (is_3d ? 7u : 5u)) {
    // In 3D, 6 tabs are the box alone and both sounds keep the defaults of Hazard. With 7 the line
    // may end after the death sound, and loop_sound is then set from a missing column.
    hazard.death_sound = columns.sound("deathsound");
    columns.may_end();
    hazard.loop_sound = columns.sound("loopsound");
  }
  return hazard;
}

Checkpoint read_checkpoint(Columns& columns, const World& world) {
  Checkpoint point;
  read_point(columns, world.is_3d(), point);
  point.loop_sound = columns.sound("loopsound");
  point.reach_sound = columns.sound("reachsound");
  point.respawn_sound = columns.sound("respawnsound");
  return point;
}

Item read_item(Columns& columns, const World& world) {
  const bool is_3d = world.is_3d();
  Item item;
  read_point(columns, is_3d, item);
  item.name = columns.text("name");
  // Without its own column the description is the name.
  const bool named_only = columns.tabs() == (is_3d ? 6u : 5u);
  columns.layout(named_only ? "without a description" : "with a description");
  // In 3D, 6 tabs are three coordinates, the name and two sounds; any other count is read with a
  // description. The name must be read first, as it is copied here.
  item.description = named_only ? item.name : columns.text("description");
  item.loop_sound = columns.sound("loopsound");
  item.pickup_sound = columns.sound("pickupsound");
  return item;
}

BeltLine read_belt(Columns& columns, const World& world) {
  BeltLine belt = read_with_box<BeltLine>(columns, world.is_3d());
  belt.interval = columns.number("interval");
  belt.direction = BeltDirection(columns.number("direction"));
  belt.tile = columns.text("tile");
  return belt;
}

// Sets only the place and the text; has_sound and both sounds keep the defaults of SignLine, the
// type shared with custom signs.
SignLine read_sign_line(Columns& columns, const World& world) {
  SignLine sign;
  read_point(columns, world.is_3d(), sign);
  sign.text = columns.text("text");
  return sign;
}

SignLine read_custom_sign(Columns& columns, const World& world) {
  SignLine sign;
  read_point(columns, world.is_3d(), sign);
  sign.has_sound = columns.number("hassound");
  sign.press_sound = columns.sound("presssound");
  sign.text = columns.text("text");
  sign.loop_sound = columns.sound("loopsound");
  return sign;
}

namespace {

// The columns both travel point lines share; environment, when given, is read after the map.
TravelPointLine read_travel(Columns& columns, const World& world, bool into_another) {
  TravelPoint point;
  read_point(columns, world.is_3d(), point);
  point.map = columns.text("map");
  // Without its own column the target is in the package now loaded. open_definition sets
  // current_package before it returns the definition text, so the name is already the right one
  // here.
  point.environment = into_another ? columns.text("environment") : world.current_package;
  point.dest_x = columns.number("destx");
  point.dest_y = columns.number("desty");
  point.dest_z = columns.number("destz");  // a destination z in 2D as well
  point.auto_travel = columns.number("autotravel");
  point.message = columns.text("message");
  // The last column, which only the line into another environment has; otherwise the code stays
  // empty.
  std::string code = into_another ? columns.text("code") : std::string();
  return TravelPointLine{std::move(point), std::move(code)};
}

// amb and pannable: the file, then pitch and volume read from the TAB counts given.
AmbienceLine read_ambience(Columns& columns, AmbienceLine ambience, size_t with_pitch) {
  ambience.file = columns.sound("file");
  // Noted before pitch is read, since reading moves on to the next column; clamped needs both
  // positions below, even when the line left the columns out.
  const size_t pitch_column = columns.next(), volume_column = pitch_column + 1;
  if (columns.tabs() >= with_pitch) {
    ambience.pitch = columns.number("pitch");
    // Volume needs exactly one tab more than pitch. For amb in 2D, 5 tabs leave both at their
    // defaults, 6 give pitch, 7 give pitch and volume.
    if (columns.tabs() == with_pitch + 1) ambience.volume = columns.number("volume");
  }
  if (!ambience.pannable) {
    // These limits hold for amb only. Pitch is kept at 10 or above and volume at 0 or below, so a
    // pitch of 5 becomes 10 and a volume of 3 becomes 0.
    ambience.pitch = columns.clamped(pitch_column, "pitch", ambience.pitch, 10, kInt64Max);
    ambience.volume = columns.clamped(volume_column, "volume", ambience.volume, kInt64Min, 0);
  }
  return ambience;
}

}  // namespace

TravelPointLine read_travel_point(Columns& columns, const World& world) {
  return read_travel(columns, world, false);
}

TravelPointLine read_env_travel_point(Columns& columns, const World& world) {
  return read_travel(columns, world, true);
}

AmbienceLine read_amb(Columns& columns, const World& world) {
  const bool is_3d = world.is_3d();
  AmbienceLine ambience;
  // Assigns only the Box part, so the other fields keep their defaults until read_ambience fills
  // them.
  static_cast<Box&>(ambience) = read_box(columns, is_3d);
  return read_ambience(columns, std::move(ambience), is_3d ? 8 : 6);
}

AmbienceLine read_pannable(Columns& columns, const World& world) {
  const bool is_3d = world.is_3d();
  AmbienceLine ambience;
  // Must be set before read_ambience, which tests it to skip the clamping.
  ambience.pannable = true;
  // A single point, held in the first corner; the second corner keeps its defaults, as does z1 in
  // 2D.
  ambience.x1 = columns.coordinate("x", Axis::X);
  ambience.y1 = columns.coordinate("y", Axis::Y);
  if (is_3d) ambience.z1 = columns.coordinate("z", Axis::Z);
  return read_ambience(columns, std::move(ambience), is_3d ? 5 : 4);
}

}  // namespace ambiora
