#include "app/main_menu.h"

#include "app/compile_menu.h"
#include "app/context.h"
#include "app/driver.h"
#include "app/load_menu.h"
#include "app/settings.h"
#include "game/reset.h"
#include "package/wizard.h"
#include "ui/text_entry.h"

namespace ambiora {

std::string uploadpageurl(const Context& ctx) {
  return "https://" + ctx.config.service_host + "/uploadenv.php";
}

Next showmainmenu(Context& ctx) {
  Menu& menu = ctx.menu;
  menu.clearmenu();
  clearcheckpoints(ctx);
  menu.additem("Load an environment", "load");
  menu.additem("Compile an environment", "compile");
  menu.additem("New environment", "new");
  menu.additem("Get environments", "get");
  menu.additem("Upload environment", "upload");
  menu.additem(
      ctx.usetolk == 1 ? "Use text (more reliable)" : "Use screen reader library (Unreliable)",
      "sr");
  menu.additem("Ambiora has been ran a total of " + ctx.runcount + " times!", "runs", 0);
  menu.additem("Exit", "exit");

  int chosen = menu.runmenu(ctx, "Main Menu", "menuclick3.ogg", "menuenter2.ogg");
  if (chosen == -1) return ToExit{};
  const std::string id = menu.item(chosen).id;
  if (id == "load") return loadmenu(ctx);
  if (id == "compile") return compilemenu(ctx);
  if (id == "new") return newenvironment(ctx);
  if (id == "get") {
    notify(ctx, "Getting environments is not available yet.");
    return ToMainMenu{};
  }
  if (id == "upload") {
    ctx.platform.shell.open_url(uploadpageurl(ctx));
    return ToMainMenu{};
  }
  if (id == "sr") {
    ctx.usetolk = absint(ctx.usetolk - 1);
    savesettings(ctx);
    return ToMainMenu{};
  }
  return ToExit{};
}

}  // namespace ambiora
