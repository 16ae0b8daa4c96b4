/*
 * Asks for a name, a map mode and the map's limits, then writes a short template of tab-separated
 * lines into a folder under content/. Nothing is written until the answers are complete, and each
 * return leads to the main menu. One status passes through the name check, the folder's creation
 * and the file's writing, so the first failure skips the later steps and supplies the reason the
 * player hears.
 */
#include "app/wizard.h"

#include <cerrno>
#include <filesystem>

#include "app/context.h"
#include "objects/travel_points.h"
#include "platform/files.h"
#include "ui/text_entry.h"

namespace ambiora {

namespace {

// For "2d", "50" and "40" the lines are mode 2d, maxx 50 and maxy 40; max_z is used for "3d"
// alone.
std::string template_text(const std::string& mode, const std::string& max_x,
                          const std::string& max_y, const std::string& max_z) {
  std::string text = "mode\t" + mode + "\r\nmaxx\t" + max_x + "\r\nmaxy\t" + max_y;
  if (mode == "3d") text += "\r\nmaxz\t" + max_z + "\r\n";
  return text;
}

}  // namespace

std::string choose_map_mode(Context& ctx) {
  ctx.menu.clear();
  ctx.menu.add_item("2d", "2d");
  ctx.menu.add_item("3d", "3d");
  const int chosen = ctx.menu.run(ctx, "Select map mode.", "menuclick2.ogg", "menuenter2.ogg");
  // Items count from 1, so a smaller result means that nothing was chosen.
  if (chosen < 1) return {};
  return ctx.menu.item(chosen).id == "2d" ? "2d" : "3d";
}

Next new_environment(Context& ctx) {
  const std::string name = input_text(ctx, "Enter the name of the new environment.");
  if (name == kCancelled || name.empty()) return ToMainMenu{};
  const std::string mode = choose_map_mode(ctx);
  if (mode.empty()) return ToMainMenu{};
  const std::string max_x = input_text(ctx, "Please enter a maximum x.");
  if (max_x == kCancelled) return ToMainMenu{};
  const std::string max_y = input_text(ctx, "Now, a y.");
  if (max_y == kCancelled) return ToMainMenu{};
  std::string max_z;
  if (mode == "3d") {
    max_z = input_text(ctx, "Enter a maximum z.");
    if (max_z == kCancelled) return ToMainMenu{};
  }

  const std::filesystem::path content = ctx.work_dir / "content";
  std::string file = "environment.txt";
  // Looked up before anything is created, since it decides both whether a second file name is
  // asked for and which closing message is given.
  const bool existed = has_subfolder(content, name);
  // Names stay inside content/ and inside the environment's folder.
  FileStatus status{is_plain_file_name(name) ? 0 : EINVAL};
  if (existed) {
    file = input_text(ctx,
                      "This directory already exists, so you can use this to create another txt "
                      "file that can be traveled to with a travelpoint. Enter this new file's "
                      "name. If you want to exit, press enter without entering any data.");
    if (file == kCancelled || file.empty()) {
      ctx.pools.play(kInterfacePool, {.file = "t_down.ogg"});
      return ToMainMenu{};
    }
  } else if (status) {
    std::error_code error;
    std::filesystem::create_directories(content / name, error);
    if (error) status = {error.value()};
  }
  // An earlier error is kept; this check can only turn a good status into a failure.
  if (status && !is_plain_file_name(file)) status = {EINVAL};
  // The folder is entered only when it is one, not a link that leads out of content/.
  if (status) {
    // Writing through the open folder rather than its path ties the check and the write to the
    // same folder, even if the name is exchanged in between.
    const UniqueFd folder = open_folder(content / name, false);
    status = folder ? replace_file_in(folder.get(), file, template_text(mode, max_x, max_y, max_z))
                    : FileStatus{errno};
  }
  if (!status) {
    notify(ctx,
           "The file " + file + " could not be created in " + name + " (" + status.reason() + ").");
    return ToMainMenu{};
  }
  notify(ctx, existed ? "Text file created."
                      : "The folder is now created With your environment template. Now, place "
                        "sounds And other things you need in the folder.");
  return ToMainMenu{};
}

}  // namespace ambiora
