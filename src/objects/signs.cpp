#include "objects/signs.h"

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
  if (line.has_sound == 1 && sign.loop_sound != "none" && !sign.loop_sound.empty())
    sign.loop_slot =
        start_loop(ctx, {.file = sign.loop_sound, .x = sign.x, .y = sign.y, .z = sign.z});
  ctx.world.records.signs.push_front(std::move(sign));
}

namespace {

// Long enough for the press sound to be heard before the text interrupts it.
constexpr int64_t kSignTextDelay = 20;

}  // namespace

void read_sign(Session& ctx) {
  const Player& p = ctx.world.player;
  for (Sign& s : ctx.world.records.signs) {
    if (!on_player_tile(s, p)) continue;
    play_fixed(ctx, s.press_sound.empty() ? ctx.world.settings.sign_press : s.press_sound);
    s.pending = true;
    s.press_time = ctx.now();
  }
}

void update_signs(Session& ctx) {
  for (Sign& s : ctx.world.records.signs) {
    if (!s.pending || saturating_sub(ctx.now(), s.press_time) <= kSignTextDelay) continue;
    s.pending = false;
    ctx.speak(s.text);
  }
}

bool sign_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  for (const Sign& s : ctx.world.records.signs)
    if (s.x == x && s.y == y && s.z == z) return true;
  return false;
}

void clear_signs(Session& ctx) {
  ctx.world.records.signs.clear();
}

}  // namespace ambiora
