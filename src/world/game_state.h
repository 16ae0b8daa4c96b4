#pragma once
// Timing and key state of the game loop.
#include <cstdint>
#include <optional>

#include "world/next.h"

namespace ambiora {

struct GameState {
  int64_t step_interval = 240;
  int64_t last_step_time = 0;
  int64_t air_interval = 120;
  int64_t run_interval = 200;
  int64_t last_vertical_step_time = 0;
  // camera key: 0 no key yet, 1 first move done, 2 repeating
  int64_t camera_key_state = 0;
  int64_t camera_key_time = 0;
  // Set by a frame's work that hands control elsewhere (a respawn without a checkpoint, a
  // travel point); the game loop ends its frame and returns it.
  std::optional<Next> leave;
};

}  // namespace ambiora
