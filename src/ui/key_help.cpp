/*
 * Turns lists of key descriptions into a Menu whose items are only heard. Menu::run() opens such a
 * list on F1 and is called again from inside it, on a second Menu, so the first keeps its
 * position. The text lists end with the shared F1 and F2 lines.
 */
#include "ui/key_help.h"

#include "ui/menu.h"
#include "world/session.h"

namespace ambiora {

void show_key_help(Session& ctx, std::string_view title, const std::vector<std::string>& keys) {
  Menu help;
  // Otherwise F1 in the help would open one more help inside it, without end.
  help.set_key_help(false);
  // Enter passes over items that are not selectable, so run() returns here only on Escape.
  for (const std::string& key : keys) help.add_item(key, key, Selectable::No);
  help.run(ctx, title, "menuclick3.ogg", "");
}

void say_again(Session& ctx) {
  // Copied first, as speaking sets it anew.
  const std::string last = ctx.last_words();
  ctx.speak(last);
}

std::vector<std::string> shared_key_help() {
  return {"F1: this list of keys.", "F2: says the last text again."};
}

std::vector<std::string> text_entry_key_help() {
  std::vector<std::string> keys{
      "Typing: writes the character at the cursor and says it. The first character typed "
      "replaces an answer that is offered.",
      "Left arrow: moves to the character before and says it.",
      "Right arrow: moves to the character after and says it; Blank after the last one.",
      "Home: moves to the first character.",
      "End: moves after the last character.",
      "Backspace: deletes the character before the cursor and says it.",
      "Control with Delete: deletes the whole text.",
      "Up or Down arrow: says the whole text.",
      "Tab: writes a tab.",
      "Enter: gives the answer.",
      "Escape: cancels.",
  };
  // The loop keeps the returned list alive, so its strings can be moved out.
  for (std::string& key : shared_key_help()) keys.push_back(std::move(key));
  return keys;
}

std::vector<std::string> message_key_help() {
  std::vector<std::string> keys{
      "Enter: goes on.",
      "Escape: goes on.",
      "An arrow: says the message again.",
  };
  for (std::string& key : shared_key_help()) keys.push_back(std::move(key));
  return keys;
}

}  // namespace ambiora
