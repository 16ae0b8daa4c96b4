#pragma once
// Pools of playback slots with one listener each. Fixed sounds play unplaced; positioned sounds
// are heard from the listener through pan, volume and pitch steps per tile of distance (and,
// while the output hears placed sounds through an HRTF, from their direction instead of their
// pan). Each pool has a volume of its own that every level it computes is raised or lowered by.
// Sounds come from loose files or from the pool's open package; decoded sounds are cached and
// shared by every slot that plays them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/orientation.h"
#include "audio/sound_cache.h"
#include "platform/platform.h"

namespace ambiora {

class Package;
struct PackageKey;

// The two pools of the program: the loaded environment's sounds (read from its package) and the
// interface sounds (read from sounds.dat).
inline constexpr int kEnvironmentPool = 0;
inline constexpr int kInterfacePool = 1;

// A sound to start in a slot, as heard before any placing.
struct SoundStart {
  std::string_view file;
  bool loop = false;
  bool keep = false;  // the slot keeps the sound after it ends, until it is stopped
  double start_ms = 0;
  float pan = 0;      // -100 (left) .. 100 (right)
  float volume = 0;   // decibels relative to the file
  float pitch = 100;  // percent of the file's own rate
};

// The tiles a placed sound covers around its own tile; a listener inside hears it as if there.
struct SoundArea {
  int64_t left = 0, right = 0, back = 0, front = 0, down = 0, up = 0;
};

// Where a placed sound sits and where it is heard from.
struct SoundPlace {
  Tile listener{};
  double heading = 0;  // radians, 0 = north
  Tile source{};
  SoundArea area{};
};

class SoundPools {
 public:
  SoundPools(AudioOutput& audio, const PackageKey& key);
  ~SoundPools();

  int create(int pool, float pan_step, float volume_step, float behind_pitch, int last);
  int play(int pool, const SoundStart& sound);
  int play_3d(int pool, const SoundStart& sound, const SoundPlace& place);
  // The same on a flat map: heights are ignored.
  int play_2d(int pool, const SoundStart& sound, SoundPlace place);
  void listen(int pool, int64_t x, int64_t y, int64_t z, double heading);
  int set_sound(int pool, int slot, float pan, float volume, float pitch);
  int set_area(int pool, int slot, const SoundArea& area);
  int stop(int pool, int slot);
  int playing(int pool, int slot);
  void pause_all(int pool);
  void resume_all(int pool);
  void clear(int pool);
  void rewind(int pool, int slot);
  void resume(int pool, int slot);
  float base_volume(int pool, int slot);
  void base_volume(int pool, int slot, float volume);
  std::string file_of(int pool, int slot);
  // Opens (or with "" closes) the package this pool's sounds are read from.
  void open_package(int pool, const std::string& path);
  // The memory budget for decoded sounds of all pools and when a sound is streamed instead.
  void set_sound_limits(const SoundLimits& limits);
  const SoundCache& cache() const;
  // The folder that relative file names are read from when no package is open ("" = as given).
  void set_base_folder(int pool, const std::string& folder);
  // The pool's open package, or nullptr.
  const Package* package(int pool) const;
  // The positioning steps of a pool (copied by every sound when it starts).
  void set_steps(int pool, float pan_step, float volume_step, float behind_pitch);
  int highest(int pool) const;
  int last(int pool) const;
  // The pool's own volume in decibels, added to the level of every sound it plays (0 = the
  // levels as computed); applied at once to the sounds playing. A silent sound stays silent.
  void set_volume(int pool, float decibels);
  float volume(int pool) const;
  // Hears placed sounds through the output's HRTF set of this name, or by their pan with "";
  // playing sounds go on. The set in use afterwards ("" = the pan).
  std::string use_hrtf(std::string_view set);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ambiora
