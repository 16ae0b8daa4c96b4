#pragma once
// Timing and key state of the game loop.
#include <cstdint>
#include <optional>

#include "world/next.h"

namespace ambiora {

// The camera key's repeat: a first press moves at once, a held key repeats after a delay.
enum class CameraKey { Idle, FirstMoveDone, Repeating };

struct GameState {
  int64_t step_interval = 240;
  int64_t last_step_time = 0;
  int64_t air_interval = 120;
  int64_t run_interval = 200;
  int64_t last_vertical_step_time = 0;
  CameraKey camera_key_state = CameraKey::Idle;
  int64_t camera_key_time = 0;
  // Set by a frame's work that hands control elsewhere (a respawn without a checkpoint, a
  // travel point); the game loop ends its frame and returns it.
  std::optional<Next> leave;
  // The keyboard's press count at the last bump: a bump after a new key press sounds again.
  uint64_t presses_at_bump = 0;
};

}  // namespace ambiora
