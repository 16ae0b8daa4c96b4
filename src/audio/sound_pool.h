#pragma once
// Pools of playback slots with one listener each. Fixed sounds play unplaced; positioned sounds
// are heard from the listener through pan, volume and pitch steps per tile of distance.
// Sounds come from loose files or from the pool's open package; decoded sounds are cached and
// shared by every slot that plays them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ambiora {

class Package;
struct PackageKey;
class SoundCache;

class SoundPools {
 public:
  SoundPools(AudioOutput& audio, const PackageKey& key);
  ~SoundPools();

  int create(int pool, float pan_step, float volume_step, float behind_pitch, int last);
  int play(int pool, std::string_view file, int loop, int keep, double start, float pan,
           float volume, int pitch);
  int play_3d(int pool, std::string_view file, int64_t lx, int64_t ly, int64_t lz, int64_t sx,
              int64_t sy, int64_t sz, int loop, int keep, double heading, float pan, float volume,
              float pitch, double start, int64_t left, int64_t right, int64_t back, int64_t front,
              int64_t up, int64_t down);
  int play_2d(int pool, std::string_view file, int64_t lx, int64_t ly, int64_t sx, int64_t sy,
              int loop, int keep, double heading, float pan, float volume, float pitch,
              double start, int64_t left, int64_t right, int64_t back, int64_t front);
  void listen(int pool, int64_t x, int64_t y, int64_t z, double heading);
  int set_sound(int pool, int slot, float pan, float volume, float pitch);
  int set_area(int pool, int slot, int64_t left, int64_t right, int64_t back, int64_t front,
               int64_t down, int64_t up);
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
  // The folder that relative file names are read from when no package is open ("" = as given).
  void set_base_folder(int pool, const std::string& folder);
  // The pool's open package, or nullptr.
  const Package* package(int pool) const;
  // The positioning steps of a pool (copied by every sound when it starts).
  void set_steps(int pool, float pan_step, float volume_step, float behind_pitch);
  int highest(int pool) const;
  int last(int pool) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ambiora
