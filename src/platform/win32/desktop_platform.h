#pragma once
// The real desktop platform on Windows: wall clock, Win32 window and shell, the screen reader
// or SAPI 5 for speech, libcurl, and an audio output made by the caller's factory (see
// platform/gtk/real_platform.h for the use).
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/http/curl_http.h"
#include "platform/platform.h"
#include "platform/routed_reader.h"
#include "platform/wall_clock.h"
#include "platform/win32/desktop_shell.h"
#include "platform/win32/desktop_speech.h"
#include "platform/win32/desktop_window.h"

namespace ambiora {

struct RealPlatform {
  using AudioFactory = std::function<std::unique_ptr<AudioOutput>()>;

  RealPlatform(const AudioFactory& make_audio, std::filesystem::path program_dir);
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  Platform& platform() { return platform_; }

  WallClock clock;
  Win32Window window;
  Win32SpeechRoutes speech_routes{window};
  RoutedReader reader{speech_routes};
  std::unique_ptr<AudioOutput> audio;
  Win32Shell shell;
  CurlHttp http;
  NoBrailleDisplay braille;  // no braille output on Windows yet

 private:
  Platform platform_;
};

}  // namespace ambiora
