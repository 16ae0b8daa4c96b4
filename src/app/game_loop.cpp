#include "app/game_loop.h"

#include <filesystem>
#include <string>

#include "app/compile_run.h"
#include "app/context.h"
#include "app/environment_menu.h"
#include "app/map_builder.h"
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
#include "world/checked_math.h"
#include "world/loader.h"

namespace ambiora {

namespace {

// The environment's name as the window title gives it: the package file's name without ".env".
std::string environment_name(const std::string& package) {
  std::string name = std::filesystem::path(package).filename().string();
  if (name.size() > 4 && name.ends_with(".env")) name.resize(name.size() - 4);
  return name;
}

constexpr int64_t kCameraRepeatDelay = 250;
constexpr int64_t kCameraRepeatInterval = 45;
constexpr int64_t kShortestAirInterval = 30;

bool control_held(const Keyboard& kb) {
  return kb.key_held(keys::LeftControl) || kb.key_held(keys::RightControl);
}

bool shift_held(const Keyboard& kb) {
  return kb.key_held(keys::LeftShift) || kb.key_held(keys::RightShift);
}

void turn(Context& ctx, bool left) {
  Player& p = ctx.world.player;
  p.facing = left ? turn_left(p.facing, 45) : turn_right(p.facing, 45);
  ctx.speak(compass_name(p.facing));
  update_listener(ctx);
}

void camera_movement(Context& ctx) {
  GameState& g = ctx.game;
  Keyboard& kb = ctx.keyboard;
  int64_t now = ctx.now();
  bool step = false;
  for (int key : {keys::Left, keys::Right, keys::Up, keys::Down, keys::PageUp, keys::PageDown,
                  keys::I, keys::K}) {
    if (kb.key_once(key)) {
      g.camera_key_time = now;
      g.camera_key_state = CameraKey::FirstMoveDone;
      step = true;
      break;
    }
  }
  if (g.camera_key_state == CameraKey::FirstMoveDone &&
      saturating_sub(now, g.camera_key_time) >= kCameraRepeatDelay) {
    g.camera_key_time = now;
    g.camera_key_state = CameraKey::Repeating;
    step = true;
  }
  if (g.camera_key_state == CameraKey::Repeating &&
      saturating_sub(now, g.camera_key_time) >= kCameraRepeatInterval && !step) {
    g.camera_key_time = now;
    step = true;
  }
  if (!step) return;
  if (kb.key_held(keys::Left)) move_camera(ctx, Direction::Left);
  if (kb.key_held(keys::Right)) move_camera(ctx, Direction::Right);
  if (kb.key_held(keys::Up)) move_camera(ctx, Direction::Forward);
  if (kb.key_held(keys::Down)) move_camera(ctx, Direction::Back);
  if (ctx.world.is_3d()) {
    if (kb.key_held(keys::PageUp) || kb.key_held(keys::I)) move_camera(ctx, Direction::Up);
    if (kb.key_held(keys::PageDown) || kb.key_held(keys::K)) move_camera(ctx, Direction::Down);
  }
}

// One walking step when the interval has passed; the lines are tried in order, so a diagonal
// step leaves the straight lines nothing to do in the same frame.
void walk(Context& ctx) {
  GameState& g = ctx.game;
  World& w = ctx.world;
  Player& p = w.player;
  const Keyboard& kb = ctx.keyboard;
  bool up = kb.key_held(keys::Up), down = kb.key_held(keys::Down);
  bool left = kb.key_held(keys::Left), right = kb.key_held(keys::Right);
  auto due = [&] { return saturating_sub(ctx.now(), g.last_step_time) >= g.step_interval; };
  auto step = [&](Direction direction) {
    g.last_step_time = ctx.now();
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
    g.last_step_time = ctx.now();
    if (w.is_3d() || !p.falling) step(Direction::Forward);
  }
  if (down && due()) {
    g.last_step_time = ctx.now();
    if (w.is_3d() || (!p.falling && !p.jumping)) step(Direction::Back);
  }
  if (!w.is_3d()) return;
  auto vertical_due = [&] {
    return saturating_sub(ctx.now(), g.last_vertical_step_time) >= g.step_interval;
  };
  if ((kb.key_held(keys::PageUp) || kb.key_held(keys::I)) && vertical_due() &&
      p.z < w.settings.max_z && !p.falling) {
    g.last_vertical_step_time = ctx.now();
    move(ctx, Direction::Up);
    check_triggers(ctx, MovementEvent::WalkingStep);
  }
  if ((kb.key_held(keys::PageDown) || kb.key_held(keys::K)) && vertical_due() && p.z > 0 &&
      !p.falling && !p.jumping) {
    g.last_vertical_step_time = ctx.now();
    move(ctx, Direction::Down);
    check_triggers(ctx, MovementEvent::WalkingStep);
  }
}

// The key table of one frame, in its order. A Next when the loop is to be left.
std::optional<Next> handle_keys(Context& ctx) {
  GameState& g = ctx.game;
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;
  Keyboard& kb = ctx.keyboard;
  kb.snapshot();

  if (kb.key_once(keys::H))
    ctx.speak(std::to_string(p.health) + " out of " + std::to_string(s.starting_health));
  bool q_pressed = kb.key_once(keys::Q);
  if (q_pressed && w.is_3d()) turn(ctx, true);
  if (kb.key_once(keys::E) && !q_pressed && w.is_3d()) turn(ctx, false);
  if (kb.key_once(keys::F) && w.is_3d())
    ctx.speak(compass_name(p.facing) + ", " + std::to_string(p.facing) + " degrees.");
  bool left_control = kb.key_once(keys::LeftControl);
  bool right_control = kb.key_once(keys::RightControl);
  if (left_control || right_control) ctx.speech.silence();
  if (kb.key_once(keys::Delete) && own_source(ctx, w.current_package, SourceCheck::FolderAndHash))
    return environment_menu(ctx);
  if (kb.key_once(keys::F5) && own_source(ctx, w.current_package, SourceCheck::Folder))
    return compile_environment(ctx, source_folder(ctx), AfterCompile::Reload);
  if (kb.key_once(keys::P) && own_source(ctx, w.current_package, SourceCheck::FolderAndHash)) {
    if (auto next = run_map_builder(ctx)) return next;
  }
  if (kb.key_once(keys::S)) ctx.speak(inventory_report(ctx));
  bool camera_held = kb.key_held(keys::G);
  if (camera_held && s.camera == 1) camera_movement(ctx);
  if (!camera_held) {
    p.camera_x = p.x;
    p.camera_y = p.y;
    p.camera_z = p.z;
    g.camera_key_state = CameraKey::Idle;
  }
  if (shift_held(kb) && s.spy == 1) {
    const Direction direction = kb.key_once(keys::Up)      ? Direction::Forward
                                : kb.key_once(keys::Down)  ? Direction::Back
                                : kb.key_once(keys::Left)  ? Direction::Left
                                : kb.key_once(keys::Right) ? Direction::Right
                                                           : Direction::None;
    if (direction != Direction::None) scan_report(ctx, direction);
  }
  if (kb.key_once(keys::Enter)) {
    for (const EnterAction& action : enter_actions()) action.use(ctx);
    if (g.leave) return g.leave;
  }
  if (kb.key_once(keys::B))
    ctx.speak(p.zone_name.empty() ? std::string("No location") : p.zone_name);
  g.step_interval = p.jumping ? g.air_interval : control_held(kb) ? g.run_interval : s.walk_time;
  if (kb.key_once(keys::Escape)) {
    if (ctx.direct_load) return ToExit{};
    reset_environment(ctx);
    return ToMainMenu{};
  }
  if (kb.key_once(keys::Space)) start_jump(ctx);
  if (kb.key_once(keys::C)) ctx.speak(position_text(ctx));
  if (!p.in_transit && !camera_held && !shift_held(kb) &&
      !door_at(ctx, p.x, p.y, p.z, DoorQuery::OpenAutomaticDoor))
    walk(ctx);
  return g.leave;
}

}  // namespace

std::optional<Next> game_frame(Context& ctx) {
  GameState& g = ctx.game;
  World& w = ctx.world;
  EnvSettings& s = w.settings;

  for (const FrameUpdate& update : frame_updates(FramePhase::First)) {
    update.run(ctx);
    if (g.leave) return g.leave;
  }
  gravity_tick(ctx);
  if (g.leave) return g.leave;
  ctx.pump();
  for (const FrameUpdate& update : frame_updates(FramePhase::Objects)) {
    update.run(ctx);
    if (g.leave) return g.leave;
  }
  check_health(ctx);
  if (g.leave) return g.leave;
  if (s.echo == 1) echo_tick(ctx);
  g.air_interval = std::max(saturating_sub(s.walk_time, s.air_time), kShortestAirInterval);
  g.run_interval = saturating_sub(s.walk_time, s.run_time);
  if (ctx.platform.window.foreground()) {
    if (auto next = handle_keys(ctx)) return next;
  }
  jump_arc(ctx);
  return g.leave;
}

void enter_loop(Context& ctx) {
  GameState& g = ctx.game;
  g.leave.reset();
  ctx.platform.window.set_title("Ambiora: " + environment_name(ctx.world.current_package));
  announce_zone(ctx);
  ctx.world.player.saved_echo = ctx.world.settings.echo;
  g.step_interval = ctx.world.settings.walk_time;
  g.last_vertical_step_time = 0;
}

Next game_loop(Context& ctx) {
  enter_loop(ctx);
  for (;;) {
    if (std::optional<Next> next = game_frame(ctx)) {
      ctx.game.leave.reset();
      return *next;
    }
  }
}

}  // namespace ambiora
