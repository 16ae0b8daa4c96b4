#pragma once
// Timing and key state of the game loop.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "world/next.h"

namespace ambiora {

// The camera key's repeat: a first press moves at once, a held key repeats after a delay.
enum class CameraKey { Idle, FirstMoveDone, Repeating };

// What a frame may have changed that the next frame acts on (a step onto an item, health
// lost, a key picked up for a door): frames come every millisecond until two in a row see the
// same.
struct FrameSignature {
  int64_t x = 0, y = 0, z = 0, health = 0, facing = 0;
  int64_t camera_x = 0, camera_y = 0, camera_z = 0;
  bool in_transit = false, jumping = false, falling = false, rising = false;
  bool echo_pending = false;
  size_t inventory = 0, items = 0, checkpoints = 0;
  int64_t walk_time = 0, jump_height = 0, can_jump = 0;
  bool operator==(const FrameSignature&) const = default;
};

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
  // What the last frame's wait saw; none before the first frame.
  std::optional<FrameSignature> last_frame;
};

}  // namespace ambiora
