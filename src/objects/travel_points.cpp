#include "objects/travel_points.h"

#include "objects/object_sound.h"
#include "objects/reset.h"
#include "package/package.h"
#include "world/definition.h"
#include "world/file_names.h"
#include "world/geometry.h"
#include "world/listener.h"
#include "world/session.h"

namespace ambiora {

std::string environment_password(Session& ctx, std::string_view environment) {
  // Only packages inside env/ are consulted: a name from a file never reaches other folders.
  if (!stays_inside_folder(environment)) return {};
  const auto package =
      Package::open((ctx.work_dir / "env" / std::string(environment)).string(), ctx.package_key);
  if (!package) return {};
  return definition_password(read_package_entry(*package, "environment.txt"));
}

namespace {

// Speaks the message, resets the environment and has the game loop load the target (or show
// the main menu). The point is copied: the reset empties the list it lives in.
void travel(Session& ctx, TravelPoint point) {
  ctx.speak(point.message);
  reset_environment(ctx);
  if (leads_nowhere(point.map) || leads_nowhere(point.environment)) {
    ctx.game.leave = ToMainMenu{};
    return;
  }
  ctx.game.leave = ToLoad{.package = std::move(point.environment),
                          .map = std::move(point.map),
                          .direct = ctx.direct_load,
                          .x = point.dest_x,
                          .y = point.dest_y,
                          .z = point.dest_z};
}

}  // namespace

const std::vector<uint32_t>& travel_points_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  return points_at(ctx.world.index.travel_points, ctx.world.records.travel_points, x, y, z);
}

void use_travel_point(Session& ctx) {
  const World& world = ctx.world;
  const Player& player = world.player;
  for (uint32_t i : travel_points_at(ctx, player.x, player.y, player.z)) {
    const TravelPoint& point = world.records.travel_points[i];
    if (point.environment == world.current_package && point.map == world.current_map_file) {
      ctx.speak(point.message);
      set_position(ctx, point.dest_x, point.dest_y, point.dest_z);
      return;
    }
    travel(ctx, point);
    return;
  }
}

void update_travel_points(Session& ctx) {
  const World& world = ctx.world;
  const Player& player = world.player;
  for (uint32_t i : travel_points_at(ctx, player.x, player.y, player.z)) {
    const TravelPoint& point = world.records.travel_points[i];
    if (point.auto_travel == 1) {
      travel(ctx, point);
      return;
    }
  }
}

void add_travel_point(Session& ctx, TravelPoint point, std::string_view code) {
  // Another environment must be a package inside env/ (sub-folders too) whose password the code
  // matches; a name that leads out of env/ could reach anything, so it is dropped even with an
  // empty code. A name that leads to the main menu ("", "none", "..") has the empty password,
  // and no file is opened for it.
  const bool nowhere = leads_nowhere(point.environment);
  const bool inside = nowhere || stays_inside_folder(point.environment);
  if (point.environment != ctx.world.current_package &&
      (!inside || code != (nowhere ? std::string() : environment_password(ctx, point.environment))))
    return;
  ctx.world.records.travel_points.push_front(std::move(point));
  ctx.world.index.travel_points.invalidate();
}

bool travel_point_at(Session& ctx, int64_t x, int64_t y, int64_t z) {
  return !travel_points_at(ctx, x, y, z).empty();
}

void clear_travel_points(Session& ctx) {
  ctx.world.records.travel_points.clear();
  ctx.world.index.travel_points.invalidate();
}

}  // namespace ambiora
