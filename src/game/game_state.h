#pragma once
// Timing and key state of the game loop.
#include <cstdint>
#include <optional>

#include "app/next.h"

namespace ambiora {

struct GameState {
  int64_t stepinterval = 240;
  int64_t laststeptime = 0;
  int64_t airinterval = 120;
  int64_t runinterval = 200;
  int64_t lastverticalsteptime = 0;
  // camera key: 0 no key yet, 1 first move done, 2 repeating
  int64_t camerakeystate = 0;
  int64_t camerakeytime = 0;
  // Set by a frame's work that hands control elsewhere (a respawn without a checkpoint, a
  // travel point); the game loop ends its frame and returns it.
  std::optional<Next> leave;
};

}  // namespace ambiora
