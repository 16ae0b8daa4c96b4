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
  const Player& player = ctx.world.player;
  for (Sign& sign : ctx.world.records.signs) {
    if (!on_player_tile(sign, player)) continue;
    play_fixed(ctx, sign.press_sound.empty() ? ctx.world.settings.sign_press : sign.press_sound);
    sign.pending = true;
    sign.press_time = ctx.now();
  }
}

void update_signs(Session& ctx) {
  for (Sign& sign : ctx.world.records.signs) {
    if (!sign.pending || saturating_sub(ctx.now(), sign.press_time) <= kSignTextDelay) continue;
    sign.pending = false;
    ctx.speak(sign.text);
  }
}

bool sign_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  for (const Sign& sign : ctx.world.records.signs)
    if (sign.x == x && sign.y == y && sign.z == z) return true;
  return false;
}

void clear_signs(Session& ctx) {
  ctx.world.records.signs.clear();
}

}  // namespace ambiora
