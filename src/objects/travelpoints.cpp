#include "objects/travelpoints.h"

#include "app/context.h"
#include "game/movement.h"
#include "game/reset.h"
#include "objects/object_sound.h"
#include "package/package.h"
#include "world/definition.h"

namespace ambiora {

bool isplainfilename(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string environmentpassword(Context& ctx, std::string_view environment) {
  // Only packages inside env/ are consulted: a name from a file never reaches other folders.
  if (!isplainfilename(environment)) return {};
  const auto package = Package::open((ctx.workdir / "env" / std::string(environment)).string(),
                                     ctx.config.package_key);
  if (!package) return {};
  const std::string text = readpackentry(*package, "environment.txt");
  std::string password;
  bool found = false;
  foreachline(text, [&](std::string_view line) {
    if (found) return;
    const size_t tab = line.find('\t');
    std::string_view key = line.substr(0, tab);
    if (key.size() != 11) return;
    std::string lower(key);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (lower != "envpassword") return;
    found = true;
    if (tab != std::string_view::npos) {
      std::string_view rest = line.substr(tab + 1);
      password = rest.substr(0, rest.find('\t'));
    }
  });
  return password;
}

namespace {

bool leadsnowhere(std::string_view name) {
  return name.empty() || name == ".." || name == "none";
}

// Speaks the message, resets the environment and has the game loop load the target (or show
// the main menu). The point is copied: the reset empties the list it lives in.
void travel(Context& ctx, TravelPoint point) {
  ctx.speak(point.message);
  resetenvironment(ctx);
  if (leadsnowhere(point.map) || leadsnowhere(point.environment)) {
    ctx.game.leave = ToMainMenu{};
    return;
  }
  ctx.game.leave = ToLoad{.package = std::move(point.environment),
                          .map = std::move(point.map),
                          .direct = ctx.directload,
                          .x = point.destx,
                          .y = point.desty,
                          .z = point.destz};
}

}  // namespace

void usetravelpoint(Context& ctx) {
  const World& w = ctx.world;
  for (const TravelPoint& t : w.records.travelpoints) {
    if (!onplayertile(t, w.player)) continue;
    if (t.environment == w.currentpackage && t.map == w.currentmapfile) {
      ctx.speak(t.message);
      setposition(ctx, t.destx, t.desty, t.destz);
      return;
    }
    travel(ctx, t);
    return;
  }
}

void updatetravelpoints(Context& ctx) {
  const World& w = ctx.world;
  for (const TravelPoint& t : w.records.travelpoints) {
    if (t.autotravel == 1 && onplayertile(t, w.player)) {
      travel(ctx, t);
      return;
    }
  }
}

void addtravelpoint(Context& ctx, TravelPoint point, std::string_view code) {
  // Another environment must be a package of env/ whose password the code matches; a name that
  // is not a plain file name has no password to match and could lead anywhere, so it is dropped
  // even with an empty code.
  if (point.environment != ctx.world.currentpackage &&
      (!isplainfilename(point.environment) ||
       code != environmentpassword(ctx, point.environment)))
    return;
  ctx.world.records.travelpoints.push_front(std::move(point));
}

int travelpointat(Context& ctx, int64_t x, int64_t y, int64_t z) {
  for (const TravelPoint& t : ctx.world.records.travelpoints)
    if (t.x == x && t.y == y && t.z == z) return 1;
  return 0;
}

void cleartravelpoints(Context& ctx) {
  ctx.world.records.travelpoints.clear();
}

}  // namespace ambiora
