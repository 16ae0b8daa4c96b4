#include "platform/routed_reader.h"

namespace ambiora {

void RoutedReader::choose_route() {
  const Route chosen = routes_.screen_reader_running() ? Route::ScreenReader : Route::Voice;
  if (chosen == route_) return;
  if (chosen == Route::ScreenReader) {
    if (route_ == Route::Voice) routes_.voice_stop();
  } else {
    // Started only when it is first needed: with a screen reader it may never be.
    routes_.voice_load();
  }
  route_ = chosen;
  announce_failed_ = false;
}

void RoutedReader::load() {
  choose_route();
}

void RoutedReader::silence() {
  if (route_ == Route::Voice) routes_.voice_stop();
}

void RoutedReader::output(std::string_view text, bool interrupt) {
  choose_route();
  if (route_ == Route::Voice) {
    routes_.voice_speak(text, interrupt);
    return;
  }
  // An empty text only asks for quiet, which the screen reader keeps by itself.
  if (text.empty()) return;
  announce_failed_ = !routes_.announce(text, interrupt);
}

std::string RoutedReader::unavailable_reason() const {
  if (route_ == Route::ScreenReader && announce_failed_)
    return "the running screen reader takes no UI Automation notifications from this program";
  if (route_ == Route::Voice) return routes_.voice_unavailable_reason();
  return {};
}

}  // namespace ambiora
