#pragma once
// The headless window paced by the wall clock, for running Ambiora's screens against a real
// network: each wait sleeps, and the virtual clock that the program and the scripted keys read
// is kept at the wall clock's milliseconds.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "platform/wall_clock.h"

namespace ambiora::testing {

class PacedWindow : public HeadlessWindow {
 public:
  explicit PacedWindow(VirtualClock& clock) : HeadlessWindow(clock), clock_(clock) {
    clock_.set(wall_.now_ms());
  }
  // Every wait ends after a millisecond, as a window that keeps receiving events would: the
  // screens look at their due times again and wait once more.
  bool wait_event(int) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    clock_.set(wall_.now_ms());
    // Applies the keys that are due; the clock it moves on is set again at the next wait.
    return HeadlessWindow::wait_event(0);
  }

 private:
  VirtualClock& clock_;
  WallClock wall_;
};

}  // namespace ambiora::testing
