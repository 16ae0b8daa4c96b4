#pragma once
// The shape of the program's two sound pools: how many sounds each holds at once, and the
// steps per tile of distance by which its placed sounds are heard.
namespace ambiora {

// The two pools of the program: the loaded environment's sounds (read from its package) and the
// interface sounds (read from sounds.dat).
inline constexpr int kEnvironmentPool = 0;
inline constexpr int kInterfacePool = 1;

struct PoolSetup {
  int slots = 0;           // the pool's slots are 0 .. slots - 1
  float pan_step = 22;     // pan per tile to the side
  float volume_step = 1;   // decibels lost per tile away
  float behind_pitch = 6;  // pitch percent lost behind or below the listener
};

inline constexpr PoolSetup kEnvironmentPoolSetup{.slots = 1201};
inline constexpr PoolSetup kInterfacePoolSetup{.slots = 91};
// The sounds both pools can play at once: what the audio device is asked to hold.
inline constexpr int kPoolVoices = kEnvironmentPoolSetup.slots + kInterfacePoolSetup.slots;

}  // namespace ambiora
