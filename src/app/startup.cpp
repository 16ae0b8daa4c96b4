#include "app/startup.h"

#include <system_error>

#include "app/context.h"
#include "app/driver.h"
#include "app/settings.h"

namespace ambiora {

void createpools(Context& ctx) {
  ctx.pools.poolcreate(0, 22, 1, 6, 1200);
  ctx.pools.poolcreate(1, 22, 1, 6, 90);
  ctx.pools.poolpackage(1, (ctx.workdir / "sounds.dat").string());
}

int runambiora(Context& ctx, const std::string& argument) {
  try {
    if (ctx.datafolder.empty()) ctx.datafolder = default_datafolder();
    createpools(ctx);
    loadsettings(ctx);
    std::error_code ec;
    std::filesystem::create_directories(ctx.datafolder, ec);
    if (ctx.usetolk == 0) {
      ctx.platform.window.create_text_field();
      ctx.platform.window.focus_text_field();
    }
    if (argument.empty()) {
      std::filesystem::create_directory(ctx.workdir / "env", ec);
      std::filesystem::create_directory(ctx.workdir / "content", ec);
      return runscreens(ctx, ToMainMenu{});
    }
    // Started to play one package: everything else is found next to the program.
    ctx.directload = 1;
    ctx.workdir = ctx.programdir;
    ctx.pools.poolpackage(1, (ctx.workdir / "sounds.dat").string());
    return runscreens(ctx, ToLoad{argument, "environment.txt", 1, -1, -1, -1});
  } catch (const ShutdownRequested&) {
    return 0;
  }
}

}  // namespace ambiora
