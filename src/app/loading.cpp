#include "app/loading.h"

#include <string>

#include "app/context.h"
#include "objects/object_lines.h"
#include "ui/text_entry.h"
#include "world/definition.h"
#include "world/listener.h"
#include "world/loader.h"

namespace ambiora {

namespace {

bool loading_sound_plays(Context& ctx) {
  const int slot = ctx.world.loading_sound;
  return slot >= 0 && ctx.pools.playing(kEnvironmentPool, slot);
}

// Waits ms milliseconds of the clock while handling window events.
void wait_pumping(Context& ctx, int64_t ms) {
  const int64_t until = ctx.now() + ms;
  while (ctx.now() < until) ctx.wait_until(until);
}

// Lowers the loading sound by 1 dB every 45 ms and stops it after 31 steps.
void fade_loading_sound(Context& ctx) {
  if (!loading_sound_plays(ctx)) return;
  float volume = -1;
  for (int pass = 0; pass <= 30; ++pass) {
    wait_pumping(ctx, 45);
    if (!loading_sound_plays(ctx)) break;
    ctx.pools.set_sound(kEnvironmentPool, ctx.world.loading_sound, 0, volume, 100);
    volume -= 1;
    if (pass == 30 && loading_sound_plays(ctx))
      ctx.pools.stop(kEnvironmentPool, ctx.world.loading_sound);
  }
}

}  // namespace

Next load_environment(Context& ctx, const ToLoad& request) {
  World& world = ctx.world;
  DefinitionText definition = open_definition(ctx, request);
  switch (definition.outcome) {
    case DefinitionText::Outcome::Read:
      break;
    case DefinitionText::Outcome::NotFound:
      notify(ctx, request.map + " in " + request.package + " not found.");
      return ToMainMenu{};
    case DefinitionText::Outcome::Damaged:
      notify(ctx, request.package + " is damaged and cannot be read.");
      return ToMainMenu{};
  }

  Player& player = world.player;
  if (request.x >= 0) player.x = request.x;
  if (request.y >= 0) player.y = request.y;
  if (request.z >= 0) player.z = request.z;

  const StartPosition start{request.x, request.y, request.z};
  const DrawRandom draw = [&ctx](int64_t a, int64_t b) { return ctx.random(a, b); };
  // The tick of the line before, while it may still sound: ticks follow one another, never
  // overlapping.
  int tick = -1;
  const std::string_view text = definition.text.view();
  // Lines read are done with: a big file's memory goes back a few megabytes at a time, so the
  // text and the records it makes are not all held at once.
  constexpr size_t kReleaseEvery = size_t(8) << 20;
  size_t released = 0;
  for_each_line(text, [&](std::string_view line) {
    const size_t at = size_t(line.data() - text.data());
    if (at - released >= kReleaseEvery) {
      definition.text.release_before(at);
      released = at;
    }
    // Events are taken as they come but never waited for: a long file loads at full speed. The
    // sounds are looked at once per millisecond too, so a tick that ends is followed within a
    // millisecond, whatever the lines cost.
    if (ctx.poll() && !loading_sound_plays(ctx) &&
        !(tick >= 0 && ctx.pools.playing(kInterfacePool, tick)))
      tick = ctx.pools.play(
          kInterfacePool, {.file = "load.ogg", .volume = -8, .pitch = float(ctx.random(94, 109))});
    apply_line(ctx, DefinitionLine(line, draw), start);
  });

  fade_loading_sound(ctx);
  start_ambience(ctx);
  update_listener(ctx);
  // A start outside every zone is said too, so that a load never ends in silence.
  if (player.zone_name.empty()) ctx.speak("No location");
  world.loading_sound = -1;
  if (world.settings.starting_health <= 0) {
    world.settings.starting_health = 5000;
    player.health = 5000;
  }
  return ToGame{};
}

}  // namespace ambiora
