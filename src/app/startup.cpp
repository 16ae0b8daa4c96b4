#include "app/startup.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "app/context.h"
#include "app/driver.h"
#include "app/settings.h"
#include "app/sound_options.h"
#include "online/download_screen.h"
#include "online/run_report.h"
#include "platform/files.h"
#include "ui/text_entry.h"

namespace ambiora {

void create_pools(Context& ctx) {
  ctx.pools.create(kEnvironmentPool, kEnvironmentPoolSetup);
  ctx.pools.create(kInterfacePool, kInterfacePoolSetup);
  ctx.pools.open_package(kInterfacePool, (ctx.work_dir / "sounds.dat").string());
}

namespace {

// A relative path is the shell's: taken from the current folder when the package is there, else
// from the program's folder (where a start from the desktop finds it). A package found in the
// current folder keeps its short name when that folder is the program's own.
std::string command_line_package(const Context& ctx, const std::string& argument) {
  const std::filesystem::path path(argument);
  if (path.is_absolute()) return argument;
  std::error_code ec;
  const std::filesystem::path here = ctx.work_dir / path;
  if (!std::filesystem::is_regular_file(here, ec)) return argument;
  if (std::filesystem::equivalent(here, ctx.program_folder / path, ec)) return argument;
  return std::filesystem::absolute(here, ec).lexically_normal().string();
}

// What programs killed while they wrote left behind, unless a running program still holds it:
// part files and claims in env/, the replacements (NAME.<process>-<n>.new) of the settings
// file and of the files the compile and the wizard write into source folders.
void remove_abandoned_files(const Context& ctx) {
  remove_abandoned_downloads(ctx.work_dir / "env");
  remove_abandoned(ctx.data_folder, [](std::string_view name) {
    return name == "ambiora.ini.new" || is_temp_name(name, ".new");
  });
  const auto replacement = [](std::string_view name) {
    return name == "hash.new" || is_temp_name(name, ".new");
  };
  std::error_code ec;
  for (std::filesystem::directory_iterator it(ctx.work_dir / "content", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && !it->is_symlink(kind))
      remove_abandoned(it->path(), replacement, false);
  }
}

}  // namespace

int run_ambiora(Context& ctx, const std::string& argument) {
  try {
    if (ctx.data_folder.empty()) ctx.data_folder = default_data_folder();
    create_pools(ctx);
    load_settings(ctx);
    SoundLimits limits = ctx.pools.cache().limits();
    limits.budget_bytes = size_t(ctx.config.sound_memory_mb) << 20;
    ctx.pools.set_sound_limits(limits);
    start_run_report(ctx);
    std::error_code ec;
    std::filesystem::create_directories(ctx.data_folder, ec);
    if (ctx.speech_mode == SpeechMode::Text) {
      ctx.platform.window.create_text_field();
      ctx.platform.window.focus_text_field();
    }
    // A chosen HRTF set that is gone (the library or its data changed) is said before anything.
    if (std::string fallback = apply_preferences(ctx); !fallback.empty()) notify(ctx, fallback);
    if (argument.empty()) {
      std::filesystem::create_directory(ctx.work_dir / "env", ec);
      std::filesystem::create_directory(ctx.work_dir / "content", ec);
      remove_abandoned_files(ctx);
      return run_screens(ctx, ToMainMenu{});
    }
    // Started to play one package: everything else is found next to the program.
    const std::string package = command_line_package(ctx, argument);
    ctx.direct_load = true;
    ctx.work_dir = ctx.program_folder;
    ctx.pools.open_package(kInterfacePool, (ctx.work_dir / "sounds.dat").string());
    return run_screens(ctx, ToLoad{.package = package, .direct = true});
  } catch (const ShutdownRequested&) {
    return 0;
  }
}

}  // namespace ambiora
