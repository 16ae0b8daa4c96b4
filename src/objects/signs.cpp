/*
 * Starts sign loops and speaks a sign's text in two stages. read_sign plays the press sound,
 * stamps the time and puts the sign's position in pending_signs; update_signs speaks the text in a
 * later frame. Positions shift when a sign is pushed in front, so index_signs rebuilds both the
 * tile index and the pending set from the list before they are used.
 */
#include "objects/signs.h"

#include <iterator>
#include <set>

#include "objects/object_sound.h"
#include "world/checked_math.h"
#include "world/session.h"

namespace ambiora {

void add_sign(Session& ctx, SignLine line) {
  Sign sign;
  sign.x = line.x;
  sign.y = line.y;
  sign.z = line.z;
  sign.text = std::move(line.text);
  sign.press_sound = std::move(line.press_sound);
  sign.loop_sound =
      no_sound(line.loop_sound) ? ctx.world.settings.sign_sound : std::move(line.loop_sound);
  // The setting that stands in for a missing loop sound can itself be empty or "none", so the
  // result is tested again.
  if (line.has_sound == 1 && sign.loop_sound != "none" && !sign.loop_sound.empty())
    sign.loop_slot =
        start_loop(ctx, {.file = sign.loop_sound, .x = sign.x, .y = sign.y, .z = sign.z});
  ctx.world.records.signs.push_front(std::move(sign));
  ctx.world.index.signs.invalidate();
}

namespace {

// Long enough for the press sound to be heard before the text interrupts it.
constexpr int64_t kSignTextDelay = 20;

// The signs by tile and those waiting to be read out, rebuilt after the list changed.
void index_signs(Session& ctx) {
  FrameIndex& index = ctx.world.index;
  const RecordList<Sign>& signs = ctx.world.records.signs;
  if (!index.signs.stale(signs.size())) return;
  index.pending_signs.clear();
  for (size_t i = 0; i < signs.size(); ++i)
    if (signs[i].pending) index.pending_signs.insert(uint32_t(i));
  // The tile does not matter here: this look is made only so that points_at builds the index. The
  // pending set is gathered first, while the index still counts as stale.
  points_at(index.signs, signs, 0, 0, 0);
}

}  // namespace

const std::vector<uint32_t>& signs_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  index_signs(ctx);
  return points_at(ctx.world.index.signs, ctx.world.records.signs, x, y, z);
}

void read_sign(Session& ctx) {
  const Player& player = ctx.world.player;
  RecordList<Sign>& signs = ctx.world.records.signs;
  for (uint32_t i : signs_at(ctx, player.x, player.y, player.z)) {
    Sign& sign = signs[i];
    play_fixed(ctx, sign.press_sound.empty() ? ctx.world.settings.sign_press : sign.press_sound);
    // A sign pressed again while waiting restarts its delay, and the set still holds its position
    // once.
    sign.pending = true;
    sign.press_time = ctx.now();
    ctx.world.index.pending_signs.insert(i);
  }
}

void update_signs(Session& ctx) {
  index_signs(ctx);
  RecordList<Sign>& signs = ctx.world.records.signs;
  std::set<uint32_t>& pending = ctx.world.index.pending_signs;
  // Only the signs waiting to be read out, in list order.
  for (auto it = pending.begin(); it != pending.end();) {
    Sign& sign = signs[*it];
    // Pressed at 1000, a sign still waits at 1020 and can be spoken from 1021 on.
    if (!sign.pending || saturating_sub(ctx.now(), sign.press_time) <= kSignTextDelay) {
      it = sign.pending ? std::next(it) : pending.erase(it);
      continue;
    }
    sign.pending = false;
    it = pending.erase(it);
    ctx.speak(sign.text);
  }
}

bool signs_pending(Session& ctx) {
  index_signs(ctx);
  return !ctx.world.index.pending_signs.empty();
}

bool sign_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  return !signs_at(ctx, x, y, z).empty();
}

void clear_signs(Session& ctx) {
  ctx.world.records.signs.clear();
  ctx.world.index.signs.invalidate();
}

}  // namespace ambiora
