#pragma once
// The real desktop platform: wall clock, GTK window and shell, speech-dispatcher, libcurl, the
// braille display of BRLTTY, and an audio output made by the caller's factory. How main builds it:
//
//   #include "platform/gtk/real_platform.h"
//   #include "platform/openal/openal_audio.h"
//
//   ambiora::RealPlatform real(
//       [&] { return ambiora::make_openal_audio(clock, kPoolVoices); },  // any AudioOutput factory
//       ambiora::executable_dir());                   // where bare program names are found first
//   ambiora::Context ctx(real.platform(), config);
//   // ... the driver loop; the window's close request shows up in ctx.pump().
//
// The constructor throws GtkUnavailable when there is no display to open. The speech-dispatcher
// connection is started at once, in the background, so the first words are not lost.
//
// A helper process that needs only message boxes and the clipboard (the fault report) makes a
// GtkRuntime and a GtkShell without a window:
//
//   ambiora::GtkRuntime gtk;
//   ambiora::GtkShell shell(nullptr, ambiora::executable_dir());
//   shell.message_box(...); shell.set_clipboard(...);
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/gtk_window.h"
#include "platform/http/curl_http.h"
#include "platform/platform.h"
#include "platform/process_runner.h"
#include "platform/speech/speech_dispatcher_reader.h"
#include "platform/wall_clock.h"

namespace ambiora {

struct GtkUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// GTK initialised for this process (gtk_init_check); throws GtkUnavailable without a display.
struct GtkRuntime {
  GtkRuntime();
};

struct RealPlatform {
  using AudioFactory = std::function<std::unique_ptr<AudioOutput>()>;

  RealPlatform(const AudioFactory& make_audio, std::filesystem::path program_dir);
  ~RealPlatform();
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  Platform& platform() { return platform_; }

  GtkRuntime gtk;
  WallClock clock;
  GtkWindowBackend window;
  SpeechDispatcherReader reader;
  std::unique_ptr<AudioOutput> audio;
  GtkShell shell;
  CurlHttp http;
  // BRLTTY's display through BrlAPI, taken while the window is the active one.
  std::unique_ptr<BrailleDisplay> braille;

 private:
  Platform platform_;
};

}  // namespace ambiora
