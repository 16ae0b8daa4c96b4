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
#include "app/preferences.h"
#include "online/online_session.h"
#include "platform/platform.h"
#include "ui/menu.h"
#include "ui/speech.h"

namespace ambiora {

class Context : public OnlineSession {
 public:
  Context(Platform& platform, AppConfig config);

  AppConfig config;

  SpeechMode speech_mode = SpeechMode::ScreenReader;
  Preferences preferences;
  std::filesystem::path data_folder;  // per-user settings folder
  // The folder of the program itself (builder lookup, command-line start).
  std::filesystem::path program_folder = ".";

  Speech speech;
  Menu menu;

  void speak(std::string_view text) override;
  std::string last_words() const override { return speech.last_words(); }
  int choose(std::string_view title, std::span<const std::string> items) override;
  void start_jump() override;
  void end_pass() override;
  std::string_view service_host() const override { return config.service_host; }
  std::string_view program_id() const override { return config.program_id; }
  Menu& shared_menu() override { return menu; }
};

}  // namespace ambiora
