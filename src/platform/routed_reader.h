#pragma once
// The screen-reader service of library mode on a system with two ways to speak: through the
// user's running screen reader, or with the system's own voice when none runs (Windows: UI
// Automation notifications, else SAPI 5). The way is chosen at load and again at every text, so
// that a screen reader started or stopped meanwhile takes over or hands back at the next text.
//
// Through the screen reader, an interrupting text cuts off what it is saying and another one
// follows it; silence is left to the screen reader, which stops its speech by itself on the
// Control key that asks for silence here. With the voice, an interrupting text purges what the
// voice was saying, silence purges it, and the voice is stopped whenever the screen reader takes
// over, so that the two never talk at once.
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ambiora {

// The system services the routes use; tests fake them.
class SpeechRoutes {
 public:
  virtual ~SpeechRoutes() = default;
  // Whether a screen reader runs now (the system's own screen-reader flag).
  virtual bool screen_reader_running() = 0;
  // Hands text to the running screen reader; false when it reached nobody.
  virtual bool announce(std::string_view text, bool interrupt) = 0;
  // The system voice, which speaks on its own thread: every call returns at once.
  virtual void voice_load() = 0;
  virtual void voice_speak(std::string_view text, bool interrupt) = 0;
  virtual void voice_stop() = 0;
  // Why the voice cannot speak, once that is known; empty while it speaks or may still.
  virtual std::string voice_unavailable_reason() = 0;
};

class RoutedReader : public ScreenReader {
 public:
  explicit RoutedReader(SpeechRoutes& routes) : routes_(routes) {}

  void load() override;
  void silence() override;
  void output(std::string_view text, bool interrupt) override;
  std::string unavailable_reason() const override;

  enum class Route { None, ScreenReader, Voice };
  Route route() const { return route_; }

 private:
  // Chooses the way for the next text; stops the voice when the screen reader takes over.
  void choose_route();

  SpeechRoutes& routes_;
  Route route_ = Route::None;
  // The running screen reader could not be reached with the last text.
  bool announce_failed_ = false;
};

}  // namespace ambiora
