#pragma once
// The state of one run of Ambiora: the platform services it borrows, its settings and every
// piece of the shell, the sound pools and the loaded world. No globals: tests make as many
// contexts as they like.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "app/config.h"
#include "audio/sound_pool.h"
#include "game/game_state.h"
#include "platform/platform.h"
#include "ui/keyboard.h"
#include "ui/menu.h"
#include "ui/speech.h"
#include "world/world.h"

namespace ambiora {

// Thrown by pump() when the window is being closed; the driver catches it and shuts down.
struct ShutdownRequested {};

class Context {
 public:
  Context(Platform& platform, AppConfig config);

  Platform& platform;
  AppConfig config;

  SpeechMode speech_mode = SpeechMode::ScreenReader;
  // Started with a package on the command line: leaving the game ends the program.
  bool direct_load = false;
  std::string run_count;
  std::filesystem::path data_folder;  // per-user settings folder
  // The folder that holds env/, content/ and sounds.dat (the current directory in the program;
  // a temporary folder in tests). Every relative path of the program is taken from here.
  std::filesystem::path work_dir = ".";
  // The folder of the program itself (builder lookup, command-line start).
  std::filesystem::path program_folder = ".";

  Speech speech;
  Keyboard keyboard;
  Menu menu;
  SoundPools pools;
  World world;
  GameState game;
  std::mt19937_64 rng;

  int64_t now() { return platform.clock.now_ms(); }
  // Waits up to 1 ms for one window event; throws ShutdownRequested when the window closes.
  void pump();
  // speak(text) in the current speech mode.
  void speak(std::string_view text);
  // A whole number drawn uniformly between the two bounds (either order), both included.
  int64_t random(int64_t a, int64_t b);
};

}  // namespace ambiora
