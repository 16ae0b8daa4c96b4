/*
 * Lists the .env files of the env folder under the work folder, each with a label for its mode,
 * and turns the choice into a load request. For the labels each listed package is opened and its
 * environment.txt read, so showing the menu costs one read per file. The menu text has the
 * shortened name, while the entry's id keeps the full file name for the request.
 */
#include "app/load_menu.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/context.h"
#include "package/package.h"
#include "ui/text_entry.h"

namespace ambiora {
namespace {

bool ends_with_env(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".env";
}

// Removes every ".env", but only in lower case: "a.env.env" becomes "a", while "Cave.ENV", which
// ends_with_env accepts, keeps its ending.
std::string without_env(std::string name) {
  for (size_t at; (at = name.find(".env")) != std::string::npos;) name.erase(at, 4);
  return name;
}

std::string package_label(Context& ctx, const std::filesystem::path& path) {
  std::unique_ptr<Package> package = Package::open(path.string(), ctx.config.package_key);
  // A package that does not open stays in the list, labelled like one whose mode is not found.
  if (!package) return std::string(environment_label(""));
  return std::string(environment_label(read_package_entry(*package, "environment.txt")));
}

}  // namespace

std::string_view environment_label(std::string_view definition) {
  if (definition.find("mode\t2d") != std::string_view::npos) return "2D environment";
  if (definition.find("mode\t3d") != std::string_view::npos) return "3D environment";
  return "Uh oh...";
}

Next load_menu(Context& ctx) {
  ctx.menu.clear();
  std::filesystem::path folder = ctx.work_dir / "env";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    notify(ctx, "No environments currently available.");
    return ToMainMenu{};
  }
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // The type check has an error code of its own, so one odd entry cannot end the loop, which
    // stops when ec is set.
    std::error_code kind;
    std::string name = it->path().filename().string();
    if (ends_with_env(name) && !it->is_directory(kind)) names.push_back(name);
  }
  // The file system's own order is arbitrary here; by name it is the same on every visit.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    ctx.menu.add_item(without_env(name) + ": " + package_label(ctx, folder / name), name);
  if (names.empty()) {
    notify(ctx, "No environments To load.");
    return ToMainMenu{};
  }
  int chosen = ctx.menu.run(ctx, "Select an environment to load.", "menuclick2.ogg", "");
  if (chosen == Menu::kCancelled || ctx.menu.item(chosen).id.empty()) return ToMainMenu{};
  ctx.pools.play(kInterfacePool, {.file = "menuenter4.ogg"});
  return ToLoad{ctx.menu.item(chosen).id, "environment.txt", 0, -1, -1, -1};
}

}  // namespace ambiora
