/*
 * Shows the in-game menu and turns the choice into a Next for the game loop. Teleport and fetch
 * change the world in place and return ToGame, so play goes on from the new state. Loading a map
 * resets the environment and returns ToLoad. Every handler that asks a question can still back out
 * with ToGame before it has changed anything.
 */
#include "game/environment_menu.h"

#include <string>
#include <vector>

#include "app/context.h"
#include "game/checked_math.h"
#include "game/movement.h"
#include "game/object_hooks.h"
#include "game/reset.h"
#include "ui/text_entry.h"
#include "world/definition.h"

namespace ambiora {

namespace {

constexpr std::string_view kMovePrompt =
    "Enter coordinates you wish To move To, separated by commas. E.G. 4,5,5. If this is a 2D Map "
    "And a z coordinate is given, it will be ignored.";
constexpr std::string_view kMapPrompt = "enter the name of the map to travel to.";

// "4,5,5" gives three fields, "4," gives "4" and an empty one, and empty text gives one empty
// field. The fields are views into text, which must outlive them.
std::vector<std::string_view> splitcommas(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

Next moveplayer(Context& ctx) {
  resetpanels(ctx);
  std::string answer = inputtext(ctx, kMovePrompt);
  // A comma guarantees at least two fields, so fields[0] and fields[1] exist below.
  if (answer.find(',') == std::string::npos) return ToGame{};
  std::vector<std::string_view> fields = splitcommas(answer);
  Player& p = ctx.world.player;
  int64_t x = parseint(fields[0]);
  int64_t y = parseint(fields[1]);
  if (ctx.world.is3d()) {
    // This test comes before the first write to the player, so an answer of two numbers on a 3D
    // map moves nothing.
    if (fields.size() < 3) {
      notify(ctx, "No z given.");
      return ToGame{};
    }
    p.z = parseint(fields[2]);
  }
  p.x = x;
  p.y = y;
  listenerupdate(ctx);
  return ToGame{};
}

Next fetchitem(Context& ctx) {
  RecordList<Item>& items = ctx.world.records.items;
  ctx.menu.clearmenu();
  for (const Item& item : items) ctx.menu.additem(item.name, item.name);
  ctx.menu.additem("cancel", "cancel");
  int chosen = ctx.menu.runmenu(ctx, "pick an item.", "", "");
  // Positions count from 1; the cancel entry follows the items (an item may be named cancel).
  if (chosen < 1 || size_t(chosen) > items.size()) return ToGame{};
  // A reference is needed here: the item itself moves, not a copy.
  Item& item = items[size_t(chosen) - 1];
  item.x = ctx.world.player.x;
  item.y = ctx.world.player.y;
  item.z = ctx.world.player.z;
  return ToGame{};
}

Next loadmap(Context& ctx) {
  std::string answer = inputtext(ctx, kMapPrompt);
  if (answer == kCancelled) return ToGame{};
  // Copied before the reset, so the returned ToLoad does not depend on what the reset leaves in
  // the world.
  std::string package = ctx.world.currentpackage;
  resetenvironment(ctx);
  return ToLoad{package, answer, 0, -1, -1, -1};
}

}  // namespace

Next environmentmenu(Context& ctx) {
  Menu& menu = ctx.menu;
  menu.clearmenu();
  menu.additem("Move", "move");
  menu.additem("fetch an item", "item");
  menu.additem("load map, load another map within the same environment.", "loadmap");
  menu.additem("cancel", "cancel");
  int chosen = menu.runmenu(ctx, "Environment Menu", "menuclick3.ogg", "menuenter2.ogg");
  if (chosen < 1) return ToGame{};
  // The choice goes by id, so entries can be reordered freely; "cancel" matches no test and
  // reaches the last return.
  const std::string id = menu.item(chosen).id;
  if (id == "move") return moveplayer(ctx);
  if (id == "item") return fetchitem(ctx);
  if (id == "loadmap") return loadmap(ctx);
  return ToGame{};
}

}  // namespace ambiora
