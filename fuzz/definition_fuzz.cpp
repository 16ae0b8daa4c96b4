// Definition files from anywhere: every line applied as the loader does, on the headless platform.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/context.h"
#include "app/startup.h"
#include "package/text_decode.h"
#include "platform/headless/headless_platform.h"
#include "world/apply_line.h"
#include "world/definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ambiora;
  HeadlessPlatform hp;
  Context ctx(hp.platform(), AppConfig{});
  createpools(ctx);
  ctx.rng.seed(1);
  const std::string text = decode_text(std::span(data, size));
  const DrawRandom draw = [&ctx](int64_t a, int64_t b) { return ctx.random(a, b); };
  foreachline(text, [&](std::string_view line) {
    applyline(ctx, DefinitionLine(line, draw), StartPosition{});
  });
  // The layers must answer anywhere after any file.
  (void)ctx.world.tileat(0, 0, 0);
  (void)ctx.world.zoneat(-1, 5, 3);
  (void)ctx.world.wallat(INT64_MAX, INT64_MIN, 0);
  return 0;
}
