// Definition files from anywhere: every line applied as the loader does, on the headless platform.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/context.h"
#include "app/startup.h"
#include "objects/object_lines.h"
#include "package/text_decode.h"
#include "platform/headless/headless_platform.h"
#include "world/definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ambiora;
  HeadlessPlatform hp;
  Context ctx(hp.platform(), AppConfig{});
  create_pools(ctx);
  ctx.rng.seed(1);
  const std::string text = decode_text(std::span(data, size));
  const DrawRandom draw = [&ctx](int64_t a, int64_t b) { return ctx.random(a, b); };
  for_each_line(text, [&](std::string_view line) {
    apply_line(ctx, DefinitionLine(line, draw), StartPosition{});
  });
  // The layers must answer anywhere after any file.
  (void)ctx.world.tile_at(0, 0, 0);
  (void)ctx.world.zone_at(-1, 5, 3);
  (void)ctx.world.wall_at(INT64_MAX, INT64_MIN, 0);
  return 0;
}
