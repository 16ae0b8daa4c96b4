#pragma once
// The state of one run of Ambiora: the session the world and the game act on, plus the shell
// around it (speech, the audio menu, settings and where things are). No globals: tests make as
// many contexts as they like.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "app/config.h"
#include "platform/platform.h"
#include "ui/menu.h"
#include "ui/speech.h"
#include "world/session.h"

namespace ambiora {

class Context : public Session {
 public:
  Context(Platform& platform, AppConfig config);

  AppConfig config;

  SpeechMode speech_mode = SpeechMode::ScreenReader;
  std::string run_count;
  // The run report while its answer is awaited (online/run_report.h).
  std::unique_ptr<HttpRequest> run_report;
  std::filesystem::path data_folder;  // per-user settings folder
  // The folder of the program itself (builder lookup, command-line start).
  std::filesystem::path program_folder = ".";

  Speech speech;
  Menu menu;

  void speak(std::string_view text) override;
  int choose(std::string_view title, std::span<const std::string> items) override;
  void start_jump() override;
  void end_pass() override;
};

}  // namespace ambiora
