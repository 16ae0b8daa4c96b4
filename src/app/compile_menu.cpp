/*
 * Offers the folders under content/ as a menu and passes the chosen name to compile_environment;
 * every way out returns to the main menu.
 */
#include "app/compile_menu.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/context.h"
#include "package/compile.h"
#include "ui/text_entry.h"

namespace ambiora {

Next compile_menu(Context& ctx) {
  ctx.menu.clear();
  std::filesystem::path folder = ctx.work_dir / "content";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    notify(ctx, "No environments currently available.");
    return ToMainMenu{};
  }
  std::vector<std::string> names;
  // Errors land in ec instead of being thrown, so a listing that fails midway offers the names
  // gathered so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind)) names.push_back(it->path().filename().string());
  }
  // Directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) ctx.menu.add_item(name, name);
  if (names.empty()) {
    notify(ctx, "No environments available to compile.");
    return ToMainMenu{};
  }
  int chosen =
      ctx.menu.run(ctx, "Select an environment to compile.", "menuclick2.ogg", "menuenter.ogg");
  // The sign is tested first because the index goes straight into item().
  if (chosen >= 0 && !ctx.menu.item(chosen).id.empty())
    compile_environment(ctx, ctx.menu.item(chosen).id, AfterCompile::Report);
  return ToMainMenu{};
}

}  // namespace ambiora
