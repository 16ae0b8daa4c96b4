/*
 * Lets an author teleport the player, bring an item over or switch maps from within the game.
 * environment_menu shows the choices and hands over to one helper, which asks its own question.
 * Moving and fetching change the world in place and return ToGame; a map change resets the
 * environment and returns ToLoad.
 */
#include "app/environment_menu.h"

#include <string>
#include <vector>

#include "app/context.h"
#include "game/movement.h"
#include "objects/items.h"
#include "objects/panels.h"
#include "objects/reset.h"
#include "ui/text_entry.h"
#include "world/checked_math.h"
#include "world/definition.h"

namespace ambiora {

namespace {

constexpr std::string_view kMovePrompt =
    "Enter coordinates you wish To move To, separated by commas. E.G. 4,5,5. If this is a 2D Map "
    "And a z coordinate is given, it will be ignored.";
constexpr std::string_view kMapPrompt = "enter the name of the map to travel to.";

// Empty fields are kept: 4,,5 gives three fields and a trailing comma a last empty one, so the
// result is never empty.
std::vector<std::string_view> split_commas(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

Next move_player(Context& ctx) {
  reset_panels(ctx);
  std::string answer = input_text(ctx, kMovePrompt);
  // A comma is required, so an answer such as 7 moves nothing, and below this line fields[0] and
  // fields[1] exist.
  if (answer.find(',') == std::string::npos) return ToGame{};
  std::vector<std::string_view> fields = split_commas(answer);
  Player& player = ctx.world.player;
  int64_t x = parse_int(fields[0]);
  int64_t y = parse_int(fields[1]);
  if (ctx.world.is_3d()) {
    // Checked before any coordinate is written, so a missing z leaves the player in place.
    if (fields.size() < 3) {
      notify(ctx, "No z given.");
      return ToGame{};
    }
    player.z = parse_int(fields[2]);
  }
  player.x = x;
  player.y = y;
  update_listener(ctx);
  return ToGame{};
}

Next fetch_item(Context& ctx) {
  RecordList<Item>& items = ctx.world.records.items;
  ctx.menu.clear();
  for (const Item& item : items) ctx.menu.add_item(item.name, item.name);
  ctx.menu.add_item("cancel", "cancel");
  int chosen = ctx.menu.run(ctx, "pick an item.", "", "");
  // Positions count from 1; the cancel entry follows the items (an item may be named cancel).
  if (chosen < 1 || size_t(chosen) > items.size()) return ToGame{};
  Item& item = items[size_t(chosen) - 1];
  item.x = ctx.world.player.x;
  item.y = ctx.world.player.y;
  item.z = ctx.world.player.z;
  item_moved(ctx);
  return ToGame{};
}

Next load_map(Context& ctx) {
  std::string answer = input_text(ctx, kMapPrompt);
  if (answer == kCancelled) return ToGame{};
  // Copied before the reset, so the name does not depend on what the reset leaves behind.
  std::string package = ctx.world.current_package;
  reset_environment(ctx);
  return ToLoad{package, answer, 0, -1, -1, -1};
}

}  // namespace

Next environment_menu(Context& ctx) {
  Menu& menu = ctx.menu;
  menu.clear();
  menu.add_item("Move", "move");
  menu.add_item("fetch an item", "item");
  menu.add_item("load map, load another map within the same environment.", "loadmap");
  menu.add_item("cancel", "cancel");
  int chosen = menu.run(ctx, "Environment Menu", "menuclick3.ogg", "menuenter2.ogg");
  // Turned away before the lookup, which needs a position from 1 up.
  if (chosen < 1) return ToGame{};
  const std::string id = menu.item(chosen).id;
  if (id == "move") return move_player(ctx);
  if (id == "item") return fetch_item(ctx);
  if (id == "loadmap") return load_map(ctx);
  return ToGame{};
}

}  // namespace ambiora
