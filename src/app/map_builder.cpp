/*
 * Hands the loaded map to an external builder program and waits until that program ends. The map
 * file is stamped before the start and again afterwards; a difference leads to a recompile that
 * reloads, otherwise the game goes on. Meanwhile the environment sounds are paused and the window
 * is hidden, and each path that returns to the running game undoes both.
 */
#include "app/map_builder.h"

#include <system_error>

#include "app/compile_run.h"
#include "app/context.h"
#include "platform/file_io.h"
#include "ui/text_entry.h"

namespace ambiora {

namespace {

// Equality compares all three fields, so a file that appears, vanishes, changes size or gets a new
// time counts as changed. The contents are not compared.
struct FileStamp {
  bool exists = false;
  uintmax_t size = 0;
  std::filesystem::file_time_type mtime{};
  bool operator==(const FileStamp&) const = default;
};

// A failure at either step gives the default stamp, so a file missing both before and after
// compares as unchanged.
FileStamp stamp_of(const std::filesystem::path& path) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  stamp.mtime = std::filesystem::last_write_time(path, ec);
  if (ec) return {};
  stamp.exists = true;
  return stamp;
}

}  // namespace

std::string source_folder(const Context& ctx) {
  const std::string& package = ctx.world.current_package;
  // Cuts four characters without checking what they are: "town.env" has 8, so 4 remain and give
  // "town". A name shorter than four gives an empty string.
  return package.substr(0, package.size() >= 4 ? package.size() - 4 : 0);
}

std::string builder_program(const Context& ctx) {
  const std::string& name = ctx.config.builder;
  if (name.find_first_of(kPathSeparators) != std::string::npos) return name;
  std::filesystem::path beside = ctx.program_folder / path_from_utf8(name);
  if (is_program_file(beside)) return utf8_of(beside);
  return name;
}

std::vector<std::string> builder_arguments(const Context& ctx) {
  const World& world = ctx.world;
  return {world.is_3d() ? "3d" : "2d",    source_folder(ctx),
          world.current_map_file,         std::to_string(world.player.x),
          std::to_string(world.player.y), std::to_string(world.player.z)};
}

std::optional<Next> run_map_builder(Context& ctx) {
  const World& world = ctx.world;
  // Checked before any sound is paused or the window hidden, so this return has nothing to undo.
  if (world.current_map_file.find(' ') != std::string::npos ||
      world.current_package.find(' ') != std::string::npos) {
    notify(ctx, kBlanksInNames);
    return std::nullopt;
  }
  std::string folder = source_folder(ctx);
  ctx.pools.pause_all(kEnvironmentPool);
  std::filesystem::path map = ctx.work_dir / "content" / folder / world.current_map_file;
  // Taken before the builder starts, since a later stamp could already include its edits.
  FileStamp before = stamp_of(map);

  Window& window = ctx.platform.window;
  std::optional<ProcessId> builder =
      ctx.platform.shell.spawn(builder_program(ctx), builder_arguments(ctx));
  if (!builder) {
    // Not part of this system and maybe not installed: go on as if it changed nothing.
    window.show_and_raise();
    ctx.pools.resume_all(kEnvironmentPool);
    ctx.speak("No map builder is installed.");
    return std::nullopt;
  }
  window.hide();
  while (ctx.platform.shell.running(*builder)) ctx.pump();
  window.show_and_raise();

  if (stamp_of(map) != before) {
    ctx.pools.play(kInterfacePool, {.file = "changed.ogg"});
    return compile_environment(ctx, folder, AfterCompile::Reload);
  }
  ctx.pools.resume_all(kEnvironmentPool);
  return std::nullopt;
}

}  // namespace ambiora
