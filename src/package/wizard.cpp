/*
 * Asks for a new environment's name, map mode and limits, then writes them as a starting text file
 * in the folder of that name under content. Nothing is created until these questions are answered,
 * so backing out of one leaves the disk as it was. Success, failure and cancelling all lead back
 * to the main menu.
 */
#include "package/wizard.h"

#include <filesystem>
#include <fstream>

#include "app/context.h"
#include "objects/travelpoints.h"
#include "ui/text_entry.h"

namespace ambiora {

namespace {

// Only the 3d form ends with a line break; in 2d the text stops right after the value of maxy.
std::string templatetext(const std::string& mode, const std::string& maxx, const std::string& maxy,
                         const std::string& maxz) {
  std::string text = "mode\t" + mode + "\r\nmaxx\t" + maxx + "\r\nmaxy\t" + maxy;
  if (mode == "3d") text += "\r\nmaxz\t" + maxz + "\r\n";
  return text;
}

// Replaces the file whole: an older, longer file must not keep its tail.
bool writetemplate(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), std::streamsize(text.size()));
  // Closing flushes the buffer, so a write error that shows up only then still counts in the
  // result.
  out.close();
  return bool(out);
}

}  // namespace

std::string choosemapmode(Context& ctx) {
  ctx.menu.clearmenu();
  ctx.menu.additem("2d", "2d");
  ctx.menu.additem("3d", "3d");
  const int chosen = ctx.menu.runmenu(ctx, "Select map mode.", "menuclick2.ogg", "menuenter2.ogg");
  // A result below 1 is no choice; the empty string tells newenvironment to go back.
  if (chosen < 1) return {};
  return ctx.menu.item(chosen).id == "2d" ? "2d" : "3d";
}

Next newenvironment(Context& ctx) {
  const std::string name = inputtext(ctx, "Enter the name of the new environment.");
  if (name == kCancelled || name.empty()) return ToMainMenu{};
  const std::string mode = choosemapmode(ctx);
  if (mode.empty()) return ToMainMenu{};
  const std::string maxx = inputtext(ctx, "Please enter a maximum x.");
  if (maxx == kCancelled) return ToMainMenu{};
  const std::string maxy = inputtext(ctx, "Now, a y.");
  if (maxy == kCancelled) return ToMainMenu{};
  // Stays empty in 2d, where templatetext does not use it.
  std::string maxz;
  if (mode == "3d") {
    maxz = inputtext(ctx, "Enter a maximum z.");
    if (maxz == kCancelled) return ToMainMenu{};
  }

  const std::filesystem::path content = ctx.workdir / "content";
  std::string file = "environment.txt";
  // Looked up before any folder is made, because it decides whether a file name is asked for,
  // whether the folder is created and which message ends the work.
  const bool existed = hassubfolder(content, name) == 1;
  // With a name that is not plain, ok stays false to the end, and neither folder nor file is made.
  bool ok = isplainfilename(name);
  if (existed) {
    file = inputtext(ctx,
                     "This directory already exists, so you can use this to create another txt "
                     "file that can be traveled to with a travelpoint. Enter this new file's "
                     "name. If you want to exit, press enter without entering any data.");
    if (file == kCancelled || file.empty()) {
      ctx.pools.poolplay(1, "t_down.ogg", 0, 0, 0, 0, 0, 100);
      return ToMainMenu{};
    }
  } else if (ok) {
    std::error_code error;
    // The error is tested and not the return value, which is also false when the folder was
    // already there.
    std::filesystem::create_directories(content / name, error);
    ok = !error;
  }
  // Names stay inside content/ and inside the environment's folder.
  ok = ok && isplainfilename(file) &&
       writetemplate(content / name / file, templatetext(mode, maxx, maxy, maxz));
  if (!ok) {
    notify(ctx, "The file " + file + " could not be created in " + name + ".");
    return ToMainMenu{};
  }
  notify(ctx, existed ? "Text file created."
                      : "The folder is now created With your environment template. Now, place "
                        "sounds And other things you need in the folder.");
  return ToMainMenu{};
}

}  // namespace ambiora
