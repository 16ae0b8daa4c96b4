#pragma once
// The real millisecond clock: monotonic time since the clock was made (the program's start).
#include <chrono>
#include <cstdint>

#include "platform/platform.h"

namespace ambiora {

class WallClock : public Clock {
 public:
  WallClock() : start_(std::chrono::steady_clock::now()) {}
  int64_t now_ms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace ambiora
