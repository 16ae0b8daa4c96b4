#include "package/compile.h"

#include "app/context.h"
#include "game/reset.h"
#include "objects/travelpoints.h"
#include "ui/text_entry.h"

namespace ambiora {

Next compileenvironment(Context& ctx, std::string_view name, int reload) {
  const int64_t began = ctx.now();
  const std::string folder(name);
  std::filesystem::path source, out;
  // Only folders inside content/ are compiled, only into env/.
  if (isplainfilename(folder)) {
    source = ctx.workdir / "content" / folder;
    out = ctx.workdir / "env" / (folder + ".env");
    std::error_code error;
    std::filesystem::create_directories(ctx.workdir / "env", error);
  }
  const auto tick = [&ctx](bool packed) {
    ctx.pump();
    ctx.keyboard.snapshot();
    if (!packed) return;
    const int loading = ctx.world.loadingsound;
    if (loading < 0 || ctx.pools.poolplaying(0, loading) != 1)
      ctx.pools.poolplay(1, "load.ogg", 0, 0, 0, 0, -8, int(ctx.random(94, 109)));
  };
  CompileResult result;
  if (!out.empty()) result = compilefolder(source, out, ctx.config.package_key, tick);

  if (reload != 1) {
    const int64_t elapsed = ctx.now() - began;
    notify(ctx,
           "The compilation of " + folder + " finished in " + std::to_string(elapsed) + " ms. " +
               std::to_string(result.files) + " files (" + std::to_string(result.total / 1024) +
               " K) were packed. Pack size: " + std::to_string(result.packsize / 1024) + "K. ");
    return ToMainMenu{};
  }
  const Player& p = ctx.world.player;
  ToLoad next{folder + ".env", ctx.world.currentmapfile, 0, p.x, p.y, p.z};
  ctx.world.player.bumped = 0;
  resetenvironment(ctx);
  return next;
}

}  // namespace ambiora
