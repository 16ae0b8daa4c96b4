/*
 * Compares a snapshot of the player, the settings and the record counts with the one the previous
 * call left in the game state. A difference, an airborne or moving player, or a busy door, sign,
 * panel or belt asks for another frame one millisecond on; otherwise the nearer of the next timer
 * and the next random ambience decides.
 */
#include "game/frame_rest.h"

#include <algorithm>

#include "objects/belts.h"
#include "objects/doors.h"
#include "objects/panels.h"
#include "objects/random_ambience.h"
#include "objects/signs.h"
#include "objects/timers.h"
#include "world/session.h"

namespace ambiora {

namespace {

FrameSignature signature_of(const World& world) {
  const Player& player = world.player;
  const EnvSettings& settings = world.settings;
  return {.x = player.x,
          .y = player.y,
          .z = player.z,
          .health = player.health,
          .facing = player.facing,
          .camera_x = player.camera_x,
          .camera_y = player.camera_y,
          .camera_z = player.camera_z,
          .in_transit = player.in_transit,
          .jumping = player.jumping,
          .falling = player.falling,
          .rising = player.rising,
          .echo_pending = player.echo_pending,
          .inventory = world.records.inventory.size(),
          .items = world.records.items.size(),
          .checkpoints = world.records.checkpoints.size(),
          .walk_time = settings.walk_time,
          .jump_height = settings.jump_height,
          .can_jump = settings.can_jump};
}

}  // namespace

int64_t next_frame_due(Session& ctx) {
  const int64_t soon = ctx.now() + 1;
  GameState& game = ctx.game;
  const FrameSignature now = signature_of(ctx.world);
  const bool changed = game.last_frame != now;
  // Stored before any return, so a single change wakes one quick frame and the following call
  // already compares against the new state.
  game.last_frame = now;
  const Player& player = ctx.world.player;
  if (changed || player.jumping || player.falling || player.rising || player.in_transit ||
      player.echo_pending || game.camera_key_state != CameraKey::Idle || game.leave)
    return soon;
  if (doors_active(ctx) || signs_pending(ctx) || panels_riding(ctx) ||
      !belts_under_player(ctx).empty())
    return soon;
  const int64_t due = std::min(next_timer_due(ctx), next_random_ambience_due(ctx));
  // An overdue time is lifted to the next millisecond: at clock 1000, a due time of 990 gives
  // 1001, while 1500 stays 1500.
  return due == DueQueue::kNever ? Session::kNothingDue : std::max(due, soon);
}

}  // namespace ambiora
