/*
 * Runs a compile from inside the program and picks the next state. The name is checked first, then
 * compile_folder packs the folder and calls tick for each entry, which keeps events and the
 * keyboard serviced meanwhile. Its result feeds a notification, or is passed over when the
 * environment is reset for loading.
 */
#include "package/compile.h"

#include "app/context.h"
#include "game/reset.h"
#include "objects/travel_points.h"
#include "ui/text_entry.h"

namespace ambiora {

Next compile_environment(Context& ctx, std::string_view name, AfterCompile after) {
  const int64_t began = ctx.now();
  const std::string folder(name);
  std::filesystem::path source, out;
  // Only folders inside content/ are compiled, only into env/.
  if (is_plain_file_name(folder)) {
    source = ctx.work_dir / "content" / folder;
    out = ctx.work_dir / "env" / (folder + ".env");
    std::error_code error;
    std::filesystem::create_directories(ctx.work_dir / "env", error);
  }
  const auto tick = [&ctx](bool packed) {
    ctx.pump();
    ctx.keyboard.snapshot();
    if (!packed) return;
    const int loading = ctx.world.loading_sound;
    if (loading < 0 || ctx.pools.playing(kEnvironmentPool, loading) != 1)
      ctx.pools.play(kInterfacePool,
                     {.file = "load.ogg", .volume = -8, .pitch = float(ctx.random(94, 109))});
  };
  CompileResult result;
  // A refused name leaves out empty, so nothing is compiled and result keeps its zeros.
  if (!out.empty()) result = compile_folder(source, out, ctx.config.package_key, tick);

  if (after == AfterCompile::Report) {
    const int64_t elapsed = ctx.now() - began;
    notify(ctx,
           "The compilation of " + folder + " finished in " + std::to_string(elapsed) + " ms. " +
               std::to_string(result.files) + " files (" + std::to_string(result.total / 1024) +
               " K) were packed. Pack size: " + std::to_string(result.package_size / 1024) + "K. ");
    return ToMainMenu{};
  }
  const Player& p = ctx.world.player;
  // Filled in before the reset, because p refers to the live player and not to a copy.
  ToLoad next{folder + ".env", ctx.world.current_map_file, 0, p.x, p.y, p.z};
  ctx.world.player.bumped = 0;
  reset_environment(ctx);
  return next;
}

}  // namespace ambiora
