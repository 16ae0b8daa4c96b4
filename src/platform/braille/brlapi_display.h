#pragma once
// The braille display of BRLTTY, through BrlAPI. One thread of its own connects, writes and reads
// the display's keys, so show() never waits for BRLTTY: without it, the thread tries again every
// few seconds and the program notices nothing. The display shows the start of the latest text;
// the display's keys for the next and the previous window move over a text longer than it.
// While the program's window is not the active one the display is left to the other programs.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace ambiora {

class BrlapiDisplay : public BrailleDisplay {
 public:
  struct Settings {
    std::string host;  // "" = BrlAPI's default (BRLAPI_HOST, else the local BRLTTY)
    std::string auth;  // "" = BrlAPI's default (BRLAPI_AUTH, else its key file)
    int retry_ms = 3000;
  };

  BrlapiDisplay();
  explicit BrlapiDisplay(Settings settings);
  ~BrlapiDisplay() override;
  BrlapiDisplay(const BrlapiDisplay&) = delete;
  BrlapiDisplay& operator=(const BrlapiDisplay&) = delete;

  void show(std::string_view text) override;
  void release() override;
  // Whether the program's window is the active one (the display is only taken while it is).
  void set_active(bool active);
  // Whether the thread holds the display at this moment.
  bool connected() const { return connected_; }

 private:
  struct Wanted {
    std::string text;
    uint64_t version = 0;  // counts show() calls: a new text starts at its beginning
    bool shown = false;    // show() called and not released since
    bool active = true;
    bool quit = false;
  };
  void run();
  void wake();

  const Settings settings_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Wanted wanted_;
  int wake_pipe_[2] = {-1, -1};
  std::atomic<bool> connected_{false};
  std::thread thread_;
};

}  // namespace ambiora
