#include "objects/signs.h"

#include "app/context.h"
#include "game/checked_math.h"
#include "objects/object_sound.h"

namespace ambiora {

void addsign(Context& ctx, int64_t x, int64_t y, int64_t z, int64_t hassound, std::string text,
             std::string presssound, std::string loopsound) {
  Sign sign;
  sign.x = x;
  sign.y = y;
  sign.z = z;
  sign.text = std::move(text);
  sign.presssound = std::move(presssound);
  sign.loopsound = nosound(loopsound) ? ctx.world.settings.signsound : std::move(loopsound);
  if (hassound == 1 && sign.loopsound != "none" && !sign.loopsound.empty())
    sign.loopslot = startloop(ctx, {.file = sign.loopsound, .x = x, .y = y, .z = z});
  ctx.world.records.signs.push_front(std::move(sign));
}

namespace {

// Long enough for the press sound to be heard before the text interrupts it.
constexpr int64_t kSignTextDelay = 20;

}  // namespace

void readsign(Context& ctx) {
  const Player& p = ctx.world.player;
  for (Sign& s : ctx.world.records.signs) {
    if (!onplayertile(s, p)) continue;
    playfixed(ctx, s.presssound.empty() ? ctx.world.settings.signpress : s.presssound);
    s.pending = 1;
    s.presstime = ctx.now();
  }
}

void updatesigns(Context& ctx) {
  for (Sign& s : ctx.world.records.signs) {
    if (s.pending != 1 || satsub(ctx.now(), s.presstime) <= kSignTextDelay) continue;
    s.pending = 0;
    ctx.speak(s.text);
  }
}

int signat(Context& ctx, int64_t x, int64_t y, int64_t z) {
  for (const Sign& s : ctx.world.records.signs)
    if (s.x == x && s.y == y && s.z == z) return 1;
  return 0;
}

void clearsigns(Context& ctx) {
  ctx.world.records.signs.clear();
}

}  // namespace ambiora
