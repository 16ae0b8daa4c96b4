#include "app/compile_run.h"

#include <cerrno>

#include "app/context.h"
#include "objects/object_kinds.h"
#include "objects/reset.h"
#include "objects/travel_points.h"
#include "package/compile.h"
#include "ui/text_entry.h"
#include "world/definition_check.h"

namespace ambiora {

namespace {

// After the report: an author whose definition files lose something hears how many findings
// the checker has and may walk through them, one menu item each, the last item leading back
// (back: its text). Without findings nothing is said.
void offer_findings(Context& ctx, const std::filesystem::path& source, const std::string& name,
                    std::string_view back) {
  std::string error;
  const std::unique_ptr<EnvironmentFiles> files = folder_files(source, error);
  if (!files) return;
  const CheckPlace place{.package_name = name + ".env",
                         .env_folder = ctx.work_dir / "env",
                         .key = ctx.config.package_key};
  const std::vector<Finding> findings = check_environment(*files, place, definition_keys());
  if (findings.empty()) return;
  const std::string count = findings.size() == 1 ? "1 warning. Press Enter to hear it."
                                                 : std::to_string(findings.size()) +
                                                       " warnings. Press Enter to hear them.";
  if (!ask_enter(ctx, count)) return;
  ctx.menu.clear();
  for (size_t i = 0; i < findings.size(); ++i)
    ctx.menu.add_item(spoken_line(findings[i]), std::to_string(i + 1), Selectable::No);
  ctx.menu.add_item(back, "back");
  ctx.menu.run(ctx, "Warnings for " + name + ". Arrows move through them.", "menuclick2.ogg",
               "menuenter.ogg");
}

}  // namespace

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
    if (loading < 0 || !ctx.pools.playing(kEnvironmentPool, loading))
      ctx.pools.play(kInterfacePool,
                     {.file = "load.ogg", .volume = -8, .pitch = float(ctx.random(94, 109))});
  };
  CompileResult result;
  if (!out.empty()) {
    result = compile_folder(source, out, ctx.config.package_key, tick);
  } else {
    result.failure = CompileFailure::SourceUnreadable;
    result.status = {EINVAL};
  }
  // A compile that wrote nothing is never reported as one that did.
  if (!result.written())
    notify(ctx, "The compilation of " + folder + " failed: " +
                    compile_failure_text(result, "content/" + folder, "env/" + folder + ".env") +
                    ".");

  if (after == AfterCompile::Report) {
    if (result.written()) {
      const int64_t elapsed = ctx.now() - began;
      notify(ctx, "The compilation of " + folder + " finished in " + std::to_string(elapsed) +
                      " ms. " + std::to_string(result.files) + " files (" +
                      std::to_string(result.total / 1024) + " K) were packed. Pack size: " +
                      std::to_string(result.package_size / 1024) + "K. ");
    }
    if (result.failure != CompileFailure::SourceUnreadable)
      offer_findings(ctx, source, folder, "back to the main menu");
    return ToMainMenu{};
  }
  // A recompile from the game offers the findings too, before the game goes on.
  if (result.written()) offer_findings(ctx, source, folder, "back to the game");
  // A failed compile left the package as it was: the game goes on in it all the same.
  const Player& player = ctx.world.player;
  ToLoad next{.package = folder + ".env",
              .map = ctx.world.current_map_file,
              .x = player.x,
              .y = player.y,
              .z = player.z};
  ctx.world.player.bumped = false;
  reset_environment(ctx);
  return next;
}

}  // namespace ambiora
