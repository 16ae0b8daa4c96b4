/*
 * Hands the current map's source file to an external editor program and compiles the environment
 * again if that file changed. While the editor runs, the sound pools are paused, the window is
 * hidden and the context is pumped until the process ends. The decision rests on comparing a stamp
 * of the file from before the start with one from after the exit. An empty result means there is
 * nothing new to move on to.
 */
#include "game/map_builder.h"

#include <unistd.h>

#include <system_error>

#include "app/context.h"
#include "package/compile.h"
#include "ui/text_entry.h"

namespace ambiora {

namespace {

struct FileStamp {
  bool exists = false;
  uintmax_t size = 0;
  std::filesystem::file_time_type mtime{};
  bool operator==(const FileStamp&) const = default;
};

// A failure at either query gives the default stamp, never a half-filled one. Two failed readings
// therefore compare equal, while a file that appears or vanishes between them counts as changed.
FileStamp stampof(const std::filesystem::path& path) {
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

std::string sourcefolder(const Context& ctx) {
  const std::string& package = ctx.world.currentpackage;
  return package.substr(0, package.size() >= 4 ? package.size() - 4 : 0);
}

// A name with a slash is used as it stands. Otherwise an executable of that name in the program's
// own folder wins, and failing that the bare name is left for spawn to resolve.
std::string builderprogram(const Context& ctx) {
  const std::string& name = ctx.config.builder;
  if (name.find('/') != std::string::npos) return name;
  std::filesystem::path beside = ctx.programdir / name;
  if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  return name;
}

std::vector<std::string> builderarguments(const Context& ctx) {
  const World& w = ctx.world;
  // The order is the interface to the builder: mode, folder, map file, then x, y and z.
  return {w.is3d() ? "3d" : "2d",     sourcefolder(ctx),          w.currentmapfile,
          std::to_string(w.player.x), std::to_string(w.player.y), std::to_string(w.player.z)};
}

std::optional<Next> runmapbuilder(Context& ctx) {
  const World& w = ctx.world;
  // Checked before anything is paused or hidden, so this return has nothing to undo.
  if (w.currentmapfile.find(' ') != std::string::npos ||
      w.currentpackage.find(' ') != std::string::npos) {
    notify(ctx, kBlanksInNames);
    return std::nullopt;
  }
  std::string folder = sourcefolder(ctx);
  ctx.pools.poolpauseall(0);
  std::filesystem::path map = ctx.workdir / "content" / folder / w.currentmapfile;
  // Must be taken before the builder starts, or a quick save could already be in it and go
  // unnoticed.
  FileStamp before = stampof(map);

  Window& window = ctx.platform.window;
  std::optional<ProcessId> builder =
      ctx.platform.shell.spawn(builderprogram(ctx), builderarguments(ctx));
  if (!builder) {
    // Not part of this system and maybe not installed: go on as if it changed nothing.
    window.show_and_raise();
    ctx.pools.poolresumeall(0);
    return std::nullopt;
  }
  window.hide();
  while (ctx.platform.shell.running(*builder)) ctx.pump();
  window.show_and_raise();

  if (stampof(map) != before) {
    ctx.pools.poolplay(1, "changed.ogg", 0, 0, 0, 0, 0, 100);
    return compileenvironment(ctx, folder, 1);
  }
  ctx.pools.poolresumeall(0);
  return std::nullopt;
}

}  // namespace ambiora
