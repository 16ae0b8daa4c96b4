/*
 * Builds the main menu afresh on each visit, runs it and turns the id of the chosen item into what
 * comes next. Items that open a screen call it directly and pass its Next on. The speech item
 * instead changes the mode, saves it and returns ToMainMenu, so that the menu is built again with
 * the other label. The menu object belongs to the context and is shared with other screens, so it
 * is cleared before it is filled.
 */
#include "app/compile_menu.h"
#include "app/context.h"
#include "app/driver.h"
#include "app/load_menu.h"
#include "app/options_menu.h"
#include "app/settings.h"
#include "app/wizard.h"
#include "objects/checkpoints.h"
#include "online/run_report.h"
#include "online/service_screens.h"
#include "ui/text_entry.h"

namespace ambiora {

Next show_main_menu(Context& ctx) {
  collect_run_report(ctx);
  ctx.platform.window.set_title("Ambiora: Main Menu");
  Menu& menu = ctx.menu;
  menu.clear();
  clear_checkpoints(ctx);
  menu.add_item("Load an environment", "load");
  menu.add_item("Compile an environment", "compile");
  menu.add_item("New environment", "new");
  menu.add_item("Get environments", "get");
  menu.add_item("Upload environment", "upload");
  // The label names the mode that a choice would switch to, not the one in use.
  menu.add_item(ctx.speech_mode == SpeechMode::ScreenReader
                    ? "Use text (more reliable)"
                    : "Use screen reader library (Unreliable)",
                "sr");
  menu.add_item("Options", "options");
  menu.add_item(service_is_set(ctx) ? "Ambiora has been ran a total of " + ctx.run_count + " times!"
                                    : std::string(kRunsNotCounted),
                "runs", Selectable::No);
  menu.add_item("Exit", "exit");

  int chosen = menu.run(ctx, "Main Menu", "menuclick3.ogg", "menuenter2.ogg");
  if (chosen == Menu::kCancelled) return ToExit{};
  const std::string id = menu.item(chosen).id;
  if (id == "load") return load_menu(ctx);
  if (id == "compile") return compile_menu(ctx);
  if (id == "new") return new_environment(ctx);
  if (id == "get") return get_environments(ctx);
  if (id == "upload") return open_upload_page(ctx);
  if (id == "options") return options_menu(ctx);
  if (id == "sr") {
    // Changed before saving, because save_settings writes the mode it finds in the context.
    ctx.speech_mode =
        ctx.speech_mode == SpeechMode::Text ? SpeechMode::ScreenReader : SpeechMode::Text;
    // The switch holds for this run either way; the user hears when the next will not have it.
    if (FileStatus saved = save_settings(ctx); !saved)
      notify(ctx, "The setting could not be saved: " + settings_path(ctx).filename().string() +
                      " cannot be written (" + saved.reason() + "). It holds until Ambiora ends.");
    return ToMainMenu{};
  }
  // The "exit" item ends up here, having no branch of its own.
  return ToExit{};
}

}  // namespace ambiora
