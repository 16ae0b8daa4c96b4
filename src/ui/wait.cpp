#include "ui/wait.h"

#include "world/session.h"

namespace ambiora {

WaitEnd wait_audibly(Session& ctx, const std::function<bool()>& done, int64_t until_ms) {
  const int64_t began = ctx.now();
  int64_t next_tick = began + kSilentWaitMs;
  Keyboard& kb = ctx.keyboard;
  for (;;) {
    if (done()) return WaitEnd::Done;
    const int64_t now = ctx.now();
    if (now >= until_ms) return WaitEnd::TimedOut;
    if (now >= next_tick) {
      ctx.pools.play(kInterfacePool, {.file = "load.ogg", .volume = -16});
      next_tick = now + kTickMs;
    }
    ctx.pump();
    if (!ctx.platform.window.foreground()) continue;
    kb.snapshot();
    // The release of the Enter that started the wait is taken here, not by the next screen.
    kb.key_once(keys::Enter);
    if (kb.key_once(keys::Escape)) return WaitEnd::Cancelled;
  }
}

}  // namespace ambiora
