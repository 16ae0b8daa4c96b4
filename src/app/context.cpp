/*
 * Passes the session's calls on to the shell: text goes to the speech in the current mode, choices
 * run in the one shared menu.
 */
#include "app/context.h"

#include <utility>

#include "game/jumping.h"

namespace ambiora {

Context::Context(Platform& platform, AppConfig config)
    : OnlineSession(platform, config.package_key), config(std::move(config)), speech(platform) {}

void Context::speak(std::string_view text) {
  speech.speak(text, speech_mode);
}

int Context::choose(std::string_view title, std::span<const std::string> items) {
  menu.clear();
  for (const std::string& item : items) menu.add_item(item, item);
  const int chosen = menu.run(*this, title, "", "");
  // A cancelled menu gives 0, which no item has.
  return chosen == Menu::kCancelled ? 0 : chosen;
}

void Context::end_pass() {
  speech.end_pass(keyboard.presses());
}

void Context::start_jump() {
  ambiora::start_jump(*this);
}

}  // namespace ambiora
