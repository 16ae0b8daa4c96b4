/*
 * Plays a loaded environment frame by frame until something asks for another screen. game_loop
 * prepares the state with enter_loop and then calls game_frame, which runs updates, gravity, the
 * wait, health, keys and the jump in a fixed order. The parts meet in the Context: game.leave
 * holds the screen to go to and ends the frame where it is next checked, while the keys may also
 * return a screen directly. Walking intervals are worked out in game_frame, chosen in handle_keys
 * and used up in walk, so that order matters.
 */
#include "app/game_loop.h"

#include <filesystem>
#include <string>

#include "app/compile_run.h"
#include "app/context.h"
#include "app/environment_menu.h"
#include "app/map_builder.h"
#include "app/sound_options.h"
#include "game/frame_rest.h"
#include "game/jumping.h"
#include "game/location_report.h"
#include "game/movement.h"
#include "objects/cameras.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/object_kinds.h"
#include "objects/reset.h"
#include "objects/triggers.h"
#include "platform/keys.h"
#include "ui/key_help.h"
#include "world/checked_math.h"
#include "world/loader.h"

namespace ambiora {

namespace {

// The environment's name as the window title gives it: the package file's name without ".env".
std::string environment_name(const std::string& package) {
  std::string name = std::filesystem::path(package).filename().string();
  // env/Town.env gives Town. The length test keeps a file called just .env whole, so cutting never
  // leaves an empty name.
  if (name.size() > 4 && name.ends_with(".env")) name.resize(name.size() - 4);
  return name;
}

constexpr std::string_view kNoTurning = "Turning works only in 3D maps.";
constexpr std::string_view kNoFacing = "Facing works only in 3D maps.";

// own_source for the keys that work on the loaded package's source; when it fails, says why.
bool source_at_hand(Context& ctx, SourceCheck check) {
  const std::string& package = ctx.world.current_package;
  if (own_source(ctx, package, check)) return true;
  // The failed check does not tell which part failed, so the plain folder check is asked
  // afterwards, only to choose the message.
  if (!own_source(ctx, package, SourceCheck::Folder))
    ctx.speak("This package has no source folder here.");
  else
    ctx.speak("This package was not compiled from its source folder as it is now. F5 compiles it.");
  return false;
}

// Milliseconds, each counted from the last camera step: a key pressed at 1000 moves the camera at
// once, again from 1250 on, and if that step came at 1250, the next from 1295 on.
constexpr int64_t kCameraRepeatDelay = 250;
constexpr int64_t kCameraRepeatInterval = 45;
// Lower limit in milliseconds for the air_interval that game_frame works out.
constexpr int64_t kShortestAirInterval = 30;

bool control_held(const Keyboard& keyboard) {
  return keyboard.key_held(keys::LeftControl) || keyboard.key_held(keys::RightControl);
}

bool shift_held(const Keyboard& keyboard) {
  return keyboard.key_held(keys::LeftShift) || keyboard.key_held(keys::RightShift);
}

void turn(Context& ctx, bool left) {
  Player& player = ctx.world.player;
  player.facing = left ? turn_left(player.facing, 45) : turn_right(player.facing, 45);
  ctx.speak(compass_name(player.facing));
  update_listener(ctx);
}

// A fresh press moves the camera at once and restarts the delay; after that the state and
// camera_key_time decide when held keys count again. Letting go of an arrow does not end the
// repeating: steps then find no held key and move nothing, until handle_keys sets Idle when G is
// released.
void camera_movement(Context& ctx) {
  GameState& game = ctx.game;
  Keyboard& keyboard = ctx.keyboard;
  int64_t now = ctx.now();
  bool step = false;
  for (int key : {keys::Left, keys::Right, keys::Up, keys::Down, keys::PageUp, keys::PageDown,
                  keys::I, keys::K}) {
    if (keyboard.key_once(key)) {
      game.camera_key_time = now;
      game.camera_key_state = CameraKey::FirstMoveDone;
      step = true;
      break;
    }
  }
  if (game.camera_key_state == CameraKey::FirstMoveDone &&
      saturating_sub(now, game.camera_key_time) >= kCameraRepeatDelay) {
    game.camera_key_time = now;
    game.camera_key_state = CameraKey::Repeating;
    step = true;
  }
  if (game.camera_key_state == CameraKey::Repeating &&
      saturating_sub(now, game.camera_key_time) >= kCameraRepeatInterval && !step) {
    game.camera_key_time = now;
    step = true;
  }
  if (!step) return;
  // The held keys decide the direction, not the key that began the step, so two arrows together
  // move the camera both ways in one step.
  if (keyboard.key_held(keys::Left)) move_camera(ctx, Direction::Left);
  if (keyboard.key_held(keys::Right)) move_camera(ctx, Direction::Right);
  if (keyboard.key_held(keys::Up)) move_camera(ctx, Direction::Forward);
  if (keyboard.key_held(keys::Down)) move_camera(ctx, Direction::Back);
  if (ctx.world.is_3d()) {
    if (keyboard.key_held(keys::PageUp) || keyboard.key_held(keys::I))
      move_camera(ctx, Direction::Up);
    if (keyboard.key_held(keys::PageDown) || keyboard.key_held(keys::K))
      move_camera(ctx, Direction::Down);
  }
}

// One walking step when the interval has passed; the lines are tried in order, so a diagonal
// step leaves the straight lines nothing to do in the same frame.
void walk(Context& ctx) {
  GameState& game = ctx.game;
  World& world = ctx.world;
  Player& player = world.player;
  const Keyboard& keyboard = ctx.keyboard;
  bool up = keyboard.key_held(keys::Up), down = keyboard.key_held(keys::Down);
  bool left = keyboard.key_held(keys::Left), right = keyboard.key_held(keys::Right);
  // Reads the clock and last_step_time anew at each line below, so a step taken on one line counts
  // for the next. With an interval of 400, a step at 1000 makes the next one due at 1400.
  auto due = [&] { return saturating_sub(ctx.now(), game.last_step_time) >= game.step_interval; };
  auto step = [&](Direction direction) {
    // The time is noted before the move and whatever comes of it, so a step that gets nowhere uses
    // up the interval too.
    game.last_step_time = ctx.now();
    move(ctx, direction);
    check_triggers(ctx, MovementEvent::WalkingStep);
  };

  if (up && left && due()) step(Direction::ForwardLeft);
  if (up && right && due()) step(Direction::ForwardRight);
  if (down && left && due()) step(Direction::BackLeft);
  if (down && right && due()) step(Direction::BackRight);
  if (left && due()) step(Direction::Left);
  if (right && due()) step(Direction::Right);
  if (up && due()) {
    // Noted outside step as well: in a 2D map Up pressed during a fall uses up the interval
    // without a move or a trigger check.
    game.last_step_time = ctx.now();
    if (world.is_3d() || !player.falling) step(Direction::Forward);
  }
  if (down && due()) {
    game.last_step_time = ctx.now();
    // In 2D maps Back is stricter than Forward: a jump rules it out as well as a fall.
    if (world.is_3d() || (!player.falling && !player.jumping)) step(Direction::Back);
  }
  if (!world.is_3d()) return;
  // Climbing keeps its own time, so a level change and a horizontal step can happen in the same
  // frame.
  auto vertical_due = [&] {
    return saturating_sub(ctx.now(), game.last_vertical_step_time) >= game.step_interval;
  };
  // Strictly below max_z, so the last step up ends on max_z itself; the way down ends at 0 in the
  // same manner. A jump blocks only the way down.
  if ((keyboard.key_held(keys::PageUp) || keyboard.key_held(keys::I)) && vertical_due() &&
      player.z < world.settings.max_z && !player.falling) {
    game.last_vertical_step_time = ctx.now();
    move(ctx, Direction::Up);
    check_triggers(ctx, MovementEvent::WalkingStep);
  }
  if ((keyboard.key_held(keys::PageDown) || keyboard.key_held(keys::K)) && vertical_due() &&
      player.z > 0 && !player.falling && !player.jumping) {
    game.last_vertical_step_time = ctx.now();
    move(ctx, Direction::Down);
    check_triggers(ctx, MovementEvent::WalkingStep);
  }
}

// F1 to F4: the help, the repeat and the volumes. While the help is open the game stands still:
// no frame runs, and the time it was open is taken out of the game's clock, so a jump, a ride
// or a timer goes on afterwards exactly where it was. True when the help was open.
bool help_and_volume_keys(Context& ctx) {
  Keyboard& keyboard = ctx.keyboard;
  if (keyboard.key_once(keys::F1)) {
    // Taken before the help opens, because stand_still_since needs the moment at which the pause
    // began.
    const int64_t opened = ctx.platform.clock.now_ms();
    show_key_help(ctx, "Game keys. Arrows read them; Escape goes back.", game_key_help());
    ctx.stand_still_since(opened);
    ctx.speak("Back to the game.");
    return true;
  }
  if (keyboard.key_once(keys::F2)) say_again(ctx);
  const bool lower = keyboard.key_once(keys::F3), raise = keyboard.key_once(keys::F4);
  // Both keys are asked first, so F3 and F4 pressed in the same frame cancel out and nothing is
  // changed or said.
  if (lower != raise) {
    const VolumeGroup group =
        shift_held(keyboard) ? VolumeGroup::Interface : VolumeGroup::Environment;
    ctx.speak(change_volume(ctx, group, raise ? 1 : -1));
    if (group == VolumeGroup::Interface) play_volume_sample(ctx, group);
  }
  return false;
}

// The key table of one frame, in its order. A Next when the loop is to be left.
std::optional<Next> handle_keys(Context& ctx) {
  GameState& game = ctx.game;
  World& world = ctx.world;
  Player& player = world.player;
  EnvSettings& settings = world.settings;
  Keyboard& keyboard = ctx.keyboard;

  if (keyboard.key_once(keys::H))
    ctx.speak(std::to_string(player.health) + " out of " +
              std::to_string(settings.starting_health));
  // Q and E are each asked once and the answers kept, since the refusal for 2D maps needs them
  // again. Pressed together in a 3D map, Q wins and only the left turn happens.
  bool q_pressed = keyboard.key_once(keys::Q);
  if (q_pressed && world.is_3d()) turn(ctx, true);
  const bool e_pressed = keyboard.key_once(keys::E);
  if (e_pressed && !q_pressed && world.is_3d()) turn(ctx, false);
  if ((q_pressed || e_pressed) && !world.is_3d()) ctx.speak(kNoTurning);
  const bool f_pressed = keyboard.key_once(keys::F);
  if (f_pressed && world.is_3d())
    ctx.speak(compass_name(player.facing) + ", " + std::to_string(player.facing) + " degrees.");
  else if (f_pressed)
    ctx.speak(kNoFacing);
  bool left_control = keyboard.key_once(keys::LeftControl);
  bool right_control = keyboard.key_once(keys::RightControl);
  if (left_control || right_control) ctx.speech.silence();
  // The key comes first in the condition: source_at_hand speaks when it fails, so it may run only
  // on a real press.
  if (keyboard.key_once(keys::Delete) && source_at_hand(ctx, SourceCheck::FolderAndHash))
    return environment_menu(ctx);
  // The folder alone is enough here, without the hash: this key is the one that brings an outdated
  // package up to date.
  if (keyboard.key_once(keys::F5) && source_at_hand(ctx, SourceCheck::Folder))
    return compile_environment(ctx, source_folder(ctx), AfterCompile::Reload);
  if (keyboard.key_once(keys::P) && source_at_hand(ctx, SourceCheck::FolderAndHash)) {
    // Without a Next from the map builder the frame carries on with the keys below.
    if (auto next = run_map_builder(ctx)) return next;
  }
  if (keyboard.key_once(keys::S)) ctx.speak(inventory_report(ctx));
  bool camera_held = keyboard.key_held(keys::G);
  if (camera_held && settings.camera == 1) camera_movement(ctx);
  // Without G the camera sits on the player in each frame that reads the keys, so the next use of
  // G starts from the player's place and with a fresh delay.
  if (!camera_held) {
    player.camera_x = player.x;
    player.camera_y = player.y;
    player.camera_z = player.z;
    game.camera_key_state = CameraKey::Idle;
  }
  if (shift_held(keyboard) && settings.spy == 1) {
    // The first match in this order wins, so one frame gives at most one scan: Up and Left pressed
    // together scan forward.
    const Direction direction = keyboard.key_once(keys::Up)      ? Direction::Forward
                                : keyboard.key_once(keys::Down)  ? Direction::Back
                                : keyboard.key_once(keys::Left)  ? Direction::Left
                                : keyboard.key_once(keys::Right) ? Direction::Right
                                                                 : Direction::None;
    if (direction != Direction::None) scan_report(ctx, direction);
  }
  if (keyboard.key_once(keys::Enter)) {
    // The loop does not stop at an action that sets game.leave; the rest still run, and only then
    // is the frame left.
    for (const EnterAction& action : enter_actions()) action.use(ctx);
    if (game.leave) return game.leave;
  }
  if (keyboard.key_once(keys::B))
    ctx.speak(player.zone_name.empty() ? std::string("No location") : player.zone_name);
  // Must be set before walk reads it below. A jump comes first, so Control makes no difference in
  // the air.
  game.step_interval = player.jumping           ? game.air_interval
                       : control_held(keyboard) ? game.run_interval
                                                : settings.walk_time;
  if (keyboard.key_once(keys::Escape)) {
    // A package started directly has no main menu to go back to, so the program ends without a
    // reset.
    if (ctx.direct_load) return ToExit{};
    reset_environment(ctx);
    return ToMainMenu{};
  }
  if (keyboard.key_once(keys::Space)) start_jump(ctx);
  if (keyboard.key_once(keys::C)) ctx.speak(position_text(ctx));
  // G and Shift give the arrows another use, so either one stops walking, even where the
  // environment's camera or spy setting is off.
  if (!player.in_transit && !camera_held && !shift_held(keyboard) &&
      !door_at(ctx, player.x, player.y, player.z, DoorQuery::OpenAutomaticDoor))
    walk(ctx);
  // Picks up a screen asked for during the walk or by a key above that did not return itself.
  return game.leave;
}

}  // namespace

// One pass of the game; a result means the loop is to end. game.leave is looked at after each
// update and after gravity and health, so later steps do not go on working in a world that is
// about to be left.
std::optional<Next> game_frame(Context& ctx) {
  GameState& game = ctx.game;
  World& world = ctx.world;
  EnvSettings& settings = world.settings;

  for (const FrameUpdate& update : frame_updates(FramePhase::First)) {
    update.run(ctx);
    if (game.leave) return game.leave;
  }
  gravity_tick(ctx);
  if (game.leave) return game.leave;
  // The frame's wait: up to 1 ms while anything is under way, longer only at rest and never
  // past the next thing that is due.
  ctx.wait_until(next_frame_due(ctx));
  for (const FrameUpdate& update : frame_updates(FramePhase::Objects)) {
    update.run(ctx);
    if (game.leave) return game.leave;
  }
  check_health(ctx);
  if (game.leave) return game.leave;
  if (settings.echo == 1) echo_tick(ctx);
  // With walk_time 300 and air_time 100 the interval is 200; with air_time 290 the difference of
  // 10 is raised to 30.
  game.air_interval =
      std::max(saturating_sub(settings.walk_time, settings.air_time), kShortestAirInterval);
  game.run_interval = saturating_sub(settings.walk_time, settings.run_time);
  // In the background the keys are left unread, while updates, gravity and the jump go on.
  if (ctx.platform.window.foreground()) {
    ctx.keyboard.snapshot();
    // After the help the frame goes on as it stood when the help was opened; its other keys
    // wait for the next frame.
    if (!help_and_volume_keys(ctx)) {
      // A Next from the keys skips the jump below.
      if (auto next = handle_keys(ctx)) return next;
    }
  }
  jump_arc(ctx);
  return game.leave;
}

// These texts stand apart from the code that acts on the keys, so a change to a key, to the 45
// degrees of a turn or to the rule for 2D maps has to be made here too.
std::vector<std::string> game_key_help() {
  std::vector<std::string> keys{
      "H: says your health, out of the health you started with.",
      "Q: turns you left by 45 degrees and says your heading. 3D maps only.",
      "E: turns you right by 45 degrees and says your heading. 3D maps only.",
      "F: says your heading, as a compass direction and in degrees. 3D maps only.",
      "Control: stops the speech.",
      "Delete: the environment menu, to move, fetch an item or load another map; for the author, "
      "when the environment's source folder is here.",
      "F5: compiles the environment from its source folder again and reloads it; for the author.",
      "P: opens the map builder on this map; for the author.",
      "S: says what you carry.",
      "G held with the arrows: sends the listening camera ahead without moving you; in 3D maps "
      "Page Up and Page Down, or I and K, send it up and down. Where the environment allows it.",
      "Shift with an arrow: says what lies that way: tiles, zones, signs, doors, travel points, "
      "items and hazards.",
      "Enter: uses the lift, door, sign or travel point you stand on.",
      "B: says the name of the place you are in.",
      "Control held while you walk: runs, with shorter steps.",
      "Escape: leaves the environment for the main menu; ends Ambiora when it was started to "
      "play this package.",
      "Space: jumps.",
      "C: says your position and what you stand on.",
      "Left and Right arrows: walk. In 2D maps west and east; in 3D maps sideways, relative to "
      "your heading.",
      "Up and Down arrows: in 3D maps walk forward and back along your heading; in 2D maps climb "
      "up and down where the map lets you.",
      "An Up or Down arrow with a Left or Right arrow: walks diagonally.",
      "Page Up or I, Page Down or K: climbs up or down a level, where there are stairs. 3D maps "
      "only.",
  };
  // Moves each text out of the shared list rather than copying it; the two volume lines follow so
  // that they end the help.
  for (std::string& key : shared_key_help()) keys.push_back(std::move(key));
  keys.emplace_back("F3 and F4: lower and raise the volume of the environment by 2 dB.");
  keys.emplace_back(
      "Shift with F3 and F4: lower and raise the volume of the interface sounds by 2 dB.");
  return keys;
}

void enter_loop(Context& ctx) {
  GameState& game = ctx.game;
  // Cleared before the first frame, or a request left from an earlier run would end this one at
  // once.
  game.leave.reset();
  ctx.platform.window.set_title("Ambiora: " + environment_name(ctx.world.current_package));
  announce_zone(ctx);
  ctx.world.player.saved_echo = ctx.world.settings.echo;
  // handle_keys sets this only while the window is in the foreground, so it gets a starting value
  // here.
  game.step_interval = ctx.world.settings.walk_time;
  game.last_vertical_step_time = 0;
  game.last_frame.reset();
}

Next game_loop(Context& ctx) {
  enter_loop(ctx);
  for (;;) {
    if (std::optional<Next> next = game_frame(ctx)) {
      // next is a copy of its own, so clearing the request does not touch the returned screen.
      ctx.game.leave.reset();
      return *next;
    }
  }
}

}  // namespace ambiora
