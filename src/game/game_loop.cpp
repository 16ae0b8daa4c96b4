/*
 * Runs the game frame by frame until something hands control elsewhere. A frame advances timers
 * and gravity, pumps the platform, updates the objects of the world, reads the keys and finally
 * moves a jump along. Any step can end the loop by setting leave in the game state, which is
 * tested after each one so that later steps do not work on a world being left. Key handling can
 * also return its Next directly. Walking, climbing and the camera each have their own clock in the
 * game state.
 */
#include "game/game_loop.h"

#include <string>

#include "app/context.h"
#include "game/checked_math.h"
#include "game/environment_menu.h"
#include "game/jumping.h"
#include "game/location_report.h"
#include "game/map_builder.h"
#include "game/movement.h"
#include "game/object_hooks.h"
#include "game/reset.h"
#include "objects/doors.h"
#include "package/compile.h"
#include "platform/keys.h"
#include "world/loader.h"

namespace ambiora {

namespace {

// Milliseconds a camera key is held before it repeats, then the time between repeats.
constexpr int64_t kCameraRepeatDelay = 250;
constexpr int64_t kCameraRepeatInterval = 45;
// The floor for the step interval in a jump.
constexpr int64_t kShortestAirInterval = 30;

bool controlheld(const Keyboard& kb) {
  return kb.keyheld(keys::LeftControl) || kb.keyheld(keys::RightControl);
}

bool shiftheld(const Keyboard& kb) {
  return kb.keyheld(keys::LeftShift) || kb.keyheld(keys::RightShift);
}

void turn(Context& ctx, bool left) {
  Player& p = ctx.world.player;
  // The heading moves in steps of 45 degrees, and the listener must follow it so that placed
  // sounds are heard from the new heading.
  p.facing = left ? turnleft(p.facing, 45) : turnright(p.facing, 45);
  ctx.speak(compassname(p.facing));
  listenerupdate(ctx);
}

// Gives the camera keys a typematic repeat. A key pressed at 1000 moves at once, again at 1250
// when the delay has passed, and from then on every 45 ms: 1295, 1340 and so on, as closely as the
// frames allow. Pressing another of the keys goes back to state 1 and starts the long delay again.
void cameramovement(Context& ctx) {
  GameState& g = ctx.game;
  Keyboard& kb = ctx.keyboard;
  int64_t now = ctx.now();
  bool step = false;
  for (int key : {keys::Left, keys::Right, keys::Up, keys::Down, keys::PageUp, keys::PageDown,
                  keys::I, keys::K}) {
    if (kb.keyonce(key)) {
      g.camerakeytime = now;
      g.camerakeystate = 1;
      step = true;
      break;
    }
  }
  if (g.camerakeystate == 1 && satsub(now, g.camerakeytime) >= kCameraRepeatDelay) {
    g.camerakeytime = now;
    g.camerakeystate = 2;
    step = true;
  }
  if (g.camerakeystate == 2 && satsub(now, g.camerakeytime) >= kCameraRepeatInterval && !step) {
    g.camerakeytime = now;
    step = true;
  }
  if (!step) return;
  // The step follows the keys held now, not the one that triggered it, so two held arrows move the
  // camera along both axes in one step.
  if (kb.keyheld(keys::Left)) cameramove(ctx, 1);
  if (kb.keyheld(keys::Right)) cameramove(ctx, 2);
  if (kb.keyheld(keys::Up)) cameramove(ctx, 3);
  if (kb.keyheld(keys::Down)) cameramove(ctx, 4);
  if (ctx.world.is3d()) {
    if (kb.keyheld(keys::PageUp) || kb.keyheld(keys::I)) cameramove(ctx, 5);
    if (kb.keyheld(keys::PageDown) || kb.keyheld(keys::K)) cameramove(ctx, 6);
  }
}

// One walking step when the interval has passed; the lines are tried in order, so a diagonal
// step leaves the straight lines nothing to do in the same frame.
void walk(Context& ctx) {
  GameState& g = ctx.game;
  World& w = ctx.world;
  Player& p = w.player;
  const Keyboard& kb = ctx.keyboard;
  bool up = kb.keyheld(keys::Up), down = kb.keyheld(keys::Down);
  bool left = kb.keyheld(keys::Left), right = kb.keyheld(keys::Right);
  // Reads the clock anew at each call, so a step taken earlier in this frame counts.
  auto due = [&] { return satsub(ctx.now(), g.laststeptime) >= g.stepinterval; };
  auto step = [&](int direction) {
    g.laststeptime = ctx.now();
    move(ctx, direction, 1);
    triggercheck(ctx, 0, 4, -1);
  };

  if (up && left && due()) step(7);
  if (up && right && due()) step(8);
  if (down && left && due()) step(9);
  if (down && right && due()) step(10);
  if (left && due()) step(1);
  if (right && due()) step(2);
  // On a 2D map y is also the height, so a step up is refused in a fall, and a step down in a fall
  // or a jump; otherwise the keys would compete with gravity for the same coordinate. The clock is
  // stamped even for a refused step, which uses up the interval.
  if (up && due()) {
    g.laststeptime = ctx.now();
    if (w.is3d() || !p.falling) step(3);
  }
  if (down && due()) {
    g.laststeptime = ctx.now();
    if (w.is3d() || (!p.falling && !p.jumping)) step(4);
  }
  if (!w.is3d()) return;
  // Climbing has its own clock, so a player can walk and climb in the same frame.
  auto verticaldue = [&] { return satsub(ctx.now(), g.lastverticalsteptime) >= g.stepinterval; };
  // Climbing stops at maxz and descending at 0. A jump blocks only the way down, a fall blocks
  // both.
  if ((kb.keyheld(keys::PageUp) || kb.keyheld(keys::I)) && verticaldue() && p.z < w.settings.maxz &&
      !p.falling) {
    g.lastverticalsteptime = ctx.now();
    move(ctx, 5, 1);
    triggercheck(ctx, 0, 4, -1);
  }
  if ((kb.keyheld(keys::PageDown) || kb.keyheld(keys::K)) && verticaldue() && p.z > 0 &&
      !p.falling && !p.jumping) {
    g.lastverticalsteptime = ctx.now();
    move(ctx, 6, 1);
    triggercheck(ctx, 0, 4, -1);
  }
}

// The key table of one frame, in its order. A Next when the loop is to be left.
std::optional<Next> handlekeys(Context& ctx) {
  GameState& g = ctx.game;
  World& w = ctx.world;
  Player& p = w.player;
  EnvSettings& s = w.settings;
  Keyboard& kb = ctx.keyboard;
  kb.snapshot();

  if (kb.keyonce(keys::H))
    ctx.speak(std::to_string(p.health) + " out of " + std::to_string(s.starting_health));
  // Kept in a variable so that E is ignored in a frame where Q was pressed too.
  bool qpressed = kb.keyonce(keys::Q);
  if (qpressed && w.is3d()) turn(ctx, true);
  if (kb.keyonce(keys::E) && !qpressed && w.is3d()) turn(ctx, false);
  if (kb.keyonce(keys::F) && w.is3d())
    ctx.speak(compassname(p.facing) + ", " + std::to_string(p.facing) + " degrees.");
  // Both keys are read before the test; inside the || the right one would go unread whenever the
  // left one was pressed.
  bool leftcontrol = kb.keyonce(keys::LeftControl);
  bool rightcontrol = kb.keyonce(keys::RightControl);
  if (leftcontrol || rightcontrol) ctx.speech.silence();
  if (kb.keyonce(keys::Delete) && ownsource(ctx, w.currentpackage, 1)) return environmentmenu(ctx);
  if (kb.keyonce(keys::F5) && ownsource(ctx, w.currentpackage, 0))
    return compileenvironment(ctx, sourcefolder(ctx), 1);
  if (kb.keyonce(keys::P) && ownsource(ctx, w.currentpackage, 1)) {
    if (auto next = runmapbuilder(ctx)) return next;
  }
  if (kb.keyonce(keys::S)) ctx.speak(inventoryreport(ctx));
  bool cameraheld = kb.keyheld(keys::G);
  if (cameraheld && s.camera == 1) cameramovement(ctx);
  // Letting go of G returns the camera to the player and clears the repeat state, so the next look
  // starts fresh.
  if (!cameraheld) {
    p.camx = p.x;
    p.camy = p.y;
    p.camz = p.z;
    g.camerakeystate = 0;
  }
  if (shiftheld(kb) && s.spy == 1) {
    // One scan per frame, tried in the order up, down, left, right; the numbers are the directions
    // that cameramove and walk use.
    int direction = kb.keyonce(keys::Up)      ? 3
                    : kb.keyonce(keys::Down)  ? 4
                    : kb.keyonce(keys::Left)  ? 1
                    : kb.keyonce(keys::Right) ? 2
                                              : 0;
    if (direction) scanreport(ctx, direction);
  }
  if (kb.keyonce(keys::Enter)) {
    usepanel(ctx);
    usedoor(ctx);
    readsign(ctx);
    usetravelpoint(ctx);
    // Any of the four actions may have set leave, and then the remaining keys of this frame must
    // not act.
    if (g.leave) return g.leave;
  }
  if (kb.keyonce(keys::B)) ctx.speak(p.zonename.empty() ? std::string("No location") : p.zonename);
  // A jump takes precedence over the run key. This must come before walk, which measures its steps
  // against the interval.
  g.stepinterval = p.jumping ? g.airinterval : controlheld(kb) ? g.runinterval : s.walktime;
  if (kb.keyonce(keys::Escape)) {
    if (ctx.directload == 1) return ToExit{};
    resetenvironment(ctx);
    return ToMainMenu{};
  }
  if (kb.keyonce(keys::Space)) startjump(ctx);
  if (kb.keyonce(keys::C)) ctx.speak(positiontext(ctx));
  // Holding G stops walking even where the camera setting is off, and shift does the same without
  // the spy setting.
  if (!p.intransit && !cameraheld && !shiftheld(kb) && !doorat(ctx, p.x, p.y, p.z, 0)) walk(ctx);
  return g.leave;
}

}  // namespace

std::optional<Next> gameframe(Context& ctx) {
  GameState& g = ctx.game;
  World& w = ctx.world;
  EnvSettings& s = w.settings;
  using Step = void (*)(Context&);

  for (Step step : {updatetimers, gravitytick}) {
    step(ctx);
    if (g.leave) return g.leave;
  }
  ctx.pump();
  for (Step step : {updatedoors, updatehazards, updatecheckpoints, updateitems, updatetravelpoints,
                    updatesigns, updateramb, updatebelts, updatepanels, checkhealth}) {
    step(ctx);
    if (g.leave) return g.leave;
  }
  if (s.echo == 1) echotick(ctx);
  // With a walktime of 240 and an airtime of 100 a step in the air takes 140 ms; an airtime of 230
  // would give 10, which is raised to 30.
  g.airinterval = std::max(satsub(s.walktime, s.airtime), kShortestAirInterval);
  g.runinterval = satsub(s.walktime, s.runtime);
  // Without the focus the keys are left alone, but the world and a running jump go on.
  if (ctx.platform.window.foreground()) {
    if (auto next = handlekeys(ctx)) return next;
  }
  // Comes after the keys, so a jump begun in this frame can take its first rise step at once.
  jumparc(ctx);
  return g.leave;
}

void enterloop(Context& ctx) {
  GameState& g = ctx.game;
  // A leave left over from before would end the first frame.
  g.leave.reset();
  zoneannounce(ctx);
  // Landing code writes the saved value back into the echo setting, so it must hold the real
  // setting before the first jump or fall.
  ctx.world.player.savedecho = ctx.world.settings.echo;
  g.stepinterval = ctx.world.settings.walktime;
  g.lastverticalsteptime = 0;
}

Next gameloop(Context& ctx) {
  enterloop(ctx);
  for (;;) {
    if (std::optional<Next> next = gameframe(ctx)) {
      // next already holds its own copy, so clearing the state does not touch the result.
      ctx.game.leave.reset();
      return *next;
    }
  }
}

}  // namespace ambiora
