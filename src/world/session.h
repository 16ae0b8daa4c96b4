#pragma once
// What the world, its objects and the game act on during one run: the platform services, the
// keyboard, the sound pools, the loaded world and the state of play. The application's Context
// extends it with the shell (speech, menus, settings) and answers the few requests that the
// lower layers make of the screens above them.
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include "audio/sound_pool.h"
#include "package/package.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "world/game_state.h"
#include "world/world.h"

namespace ambiora {

// Thrown by pump() when the window is being closed; the driver catches it and shuts down.
struct ShutdownRequested {};

class Session {
 public:
  Session(Platform& platform, const PackageKey& package_key);
  virtual ~Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Platform& platform;
  // The key every package and sounds.dat is read with.
  const PackageKey package_key;
  Keyboard keyboard;
  SoundPools pools;
  World world;
  GameState game;
  std::mt19937_64 rng;
  // The folder that holds env/, content/ and sounds.dat (the current directory in the program;
  // a temporary folder in tests). Every relative path of the program is taken from here.
  std::filesystem::path work_dir = ".";
  // Started with a package on the command line: leaving the game ends the program.
  bool direct_load = false;

  // The clock the world and the screens read: the platform's, less the time the game stood
  // still for its help.
  int64_t now() { return platform.clock.now_ms() - stood_still_ms_; }
  // Takes the time since the platform's clock read `since` out of now(), as if it had stood
  // still meanwhile: every interval of the game goes on where it was.
  void stand_still_since(int64_t since) { stood_still_ms_ += platform.clock.now_ms() - since; }
  // Waits up to 1 ms for one window event; throws ShutdownRequested when the window closes.
  void pump();
  // Waits for the next window event, or until the clock reads due_ms, whichever comes first
  // (kNothingDue: for the event alone), and kLongestRest at most; at least 1 ms when nothing is
  // waiting, so that a pass that is due now still keeps the pace of pump(). Throws
  // ShutdownRequested when the window closes.
  void wait_until(int64_t due_ms);
  static constexpr int64_t kNothingDue = INT64_MAX;
  static constexpr int64_t kLongestRest = 100;
  // Handles a window event that is already waiting, without waiting for one; once per
  // millisecond of the clock at most, so that work done between calls keeps its pace. True when
  // it did (a new millisecond began), for work that is paced the same way. Throws
  // ShutdownRequested when the window closes.
  bool poll();
  // A whole number drawn uniformly between the two bounds (either order), both included.
  int64_t random(int64_t a, int64_t b);

  // Requests of the world and its objects that only the layers above can answer.
  // Says text in the current speech mode, interrupting what was being said.
  virtual void speak(std::string_view text) = 0;
  // What was last heard, whole (the texts of one pass go out together): what F2 says again.
  virtual std::string last_words() const = 0;
  // Runs a menu of the given items (no sounds); the chosen position (1..) or 0 on Escape.
  virtual int choose(std::string_view title, std::span<const std::string> items) = 0;
  // The player jumps as with the jump key (a trigger's doing).
  virtual void start_jump() = 0;
  // A pass of a screen ends: pump and poll call it before they look for window events, so what
  // the pass said goes out however long the wait that follows.
  virtual void end_pass() {}

 private:
  int64_t last_poll_ms_ = -1;
  bool event_since_pass_ = false;  // an event came during a wait that was not a pass's
  int64_t stood_still_ms_ = 0;
};

}  // namespace ambiora
