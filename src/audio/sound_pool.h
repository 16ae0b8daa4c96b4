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
#include "audio/pool_setup.h"
#include "audio/sound_cache.h"
#include "platform/platform.h"

namespace ambiora {

class Package;
struct PackageKey;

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

// Every slot handle is a slot's index in its pool; -1 means no sound. A pool number or slot that
// does not exist is refused quietly: nothing plays, false or -1 comes back.
class SoundPools {
 public:
  // No pool yet: create makes them. Sounds play on audio; packages are read with key.
  SoundPools(AudioOutput& audio, const PackageKey& key);
  // Stops every sound of every pool.
  ~SoundPools();

  // Makes pool number pool (anew, stopping what it held) with the setup's slots and steps;
  // false for a negative number.
  bool create(int pool, const PoolSetup& setup);
  // Starts an unplaced sound in the first free slot: the slot, or -1 when the sound cannot be
  // read or every slot is taken.
  int play(int pool, const SoundStart& sound);
  // Starts a sound placed at place.source, heard from place.listener (which becomes the pool's
  // listener): the slot, or -1.
  int play_3d(int pool, const SoundStart& sound, const SoundPlace& place);
  // The same on a flat map: heights are ignored.
  int play_2d(int pool, const SoundStart& sound, SoundPlace place);
  // Moves the pool's listener; every placed sound is heard anew from there.
  void listen(int pool, int64_t x, int64_t y, int64_t z, double heading);
  // A sound's own pan, volume and pitch, before placing; false when the slot holds no sound.
  bool set_sound(int pool, int slot, float pan, float volume, float pitch);
  // The tiles a placed sound covers; false when the slot holds no sound.
  bool set_area(int pool, int slot, const SoundArea& area);
  // Stops the slot's sound and frees the slot; false when it held none.
  bool stop(int pool, int slot);
  // Whether the slot's sound is playing now (not paused, not ended).
  bool playing(int pool, int slot);
  // Pauses every sound of the pool that plays, and every loop.
  void pause_all(int pool);
  // Resumes what pause_all paused, heard from where the listener is now.
  void resume_all(int pool);
  // Stops and frees every sound of the pool.
  void clear(int pool);
  // Takes the slot's sound back to its beginning.
  void rewind(int pool, int slot);
  // Plays on a paused or stopped sound of the slot.
  void resume(int pool, int slot);
  // The sound's own volume before placing (0 for an empty slot).
  float base_volume(int pool, int slot);
  // Sets the sound's own volume, heard from the next listener move on.
  void base_volume(int pool, int slot, float volume);
  // The file the slot plays ("" for an empty slot).
  std::string file_of(int pool, int slot);
  // Opens (or with "" closes) the package this pool's sounds are read from.
  void open_package(int pool, const std::string& path);
  // The memory budget for decoded sounds of all pools and when a sound is streamed instead.
  void set_sound_limits(const SoundLimits& limits);
  // The decoded sounds every pool shares.
  const SoundCache& cache() const;
  // The folder that relative file names are read from when no package is open ("" = as given).
  void set_base_folder(int pool, const std::string& folder);
  // The pool's open package, or nullptr.
  const Package* package(int pool) const;
  // The positioning steps of a pool (copied by every sound when it starts).
  void set_steps(int pool, float pan_step, float volume_step, float behind_pitch);
  // The highest slot that may hold a sound: slots above it are free.
  int highest(int pool) const;
  // The pool's last slot (-1 when there is no such pool).
  int last(int pool) const;
  // The pool's own volume in decibels, added to the level of every sound it plays (0 = the
  // levels as computed); applied at once to the sounds playing. A silent sound stays silent.
  void set_volume(int pool, float decibels);
  // The pool's own volume in decibels (0 for no such pool).
  float volume(int pool) const;
  // Hears placed sounds through the output's HRTF set of this name, or by their pan with "";
  // playing sounds go on. The set in use afterwards ("" = the pan).
  std::string use_hrtf(std::string_view set);
  // Whether the pool's map is flat (a side view): its second axis is then the height for every
  // placed sound, also those placed in 3D, when a direction is heard.
  void set_flat(int pool, bool flat);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ambiora
