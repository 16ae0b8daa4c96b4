#pragma once
// Speech on Windows: the routes of RoutedReader made of the system's services. The screen
// reader's route is the window's UI Automation notifications; the voice is SAPI 5, driven from
// a thread of its own so that starting it (loading a voice can take a moment) or a voice that
// stops answering never holds up a screen. The screen-reader flag is the system's
// (SPI_GETSCREENREADER), which NVDA, JAWS and Narrator set while they run.
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/routed_reader.h"
#include "platform/win32/desktop_window.h"

namespace ambiora {

// SAPI 5's default voice: asynchronous, each interrupting text purging what it was saying; text
// is never read as SAPI's markup (a sign's text cannot change the voice).
class SapiVoice {
 public:
  SapiVoice();
  ~SapiVoice();
  SapiVoice(const SapiVoice&) = delete;
  SapiVoice& operator=(const SapiVoice&) = delete;

  // Starts the voice's thread (once); returns at once.
  void load();
  void speak(std::string_view text, bool interrupt);
  void stop();
  // Why the voice cannot speak (no voice object, a Speak call that failed), once known.
  std::string unavailable_reason() const;

  struct Shared;  // state shared with the voice's thread

 private:
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

class Win32SpeechRoutes : public SpeechRoutes {
 public:
  explicit Win32SpeechRoutes(Win32Window& window) : window_(window) {}

  bool screen_reader_running() override;
  bool announce(std::string_view text, bool interrupt) override {
    return window_.announce(text, interrupt);
  }
  void voice_load() override { voice_.load(); }
  void voice_speak(std::string_view text, bool interrupt) override {
    voice_.speak(text, interrupt);
  }
  void voice_stop() override { voice_.stop(); }
  std::string voice_unavailable_reason() override { return voice_.unavailable_reason(); }

 private:
  Win32Window& window_;
  SapiVoice voice_;
};

}  // namespace ambiora
