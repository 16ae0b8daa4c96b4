#include "audio/sound_pool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "audio/sound_cache.h"
#include "package/package.h"

namespace ambiora {

namespace {

// Cannot clash with a package's cache source, which begins with "package:".
constexpr const char* kDiskSource = "disk";

// Rounds halves away from zero, saturating at the int range (NaN gives 0).
int round_to_int(double v) {
  // Tested first because NaN fails both comparisons below and would reach lround, which has no
  // defined result for it.
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(std::lround(v));
}

// v clamped into lo..hi; a box given with negative extents (lo > hi) still gives a point of it.
double clamp_into(double v, double lo, double hi) {
  // std::clamp is undefined when lo exceeds hi. Here, with lo 5 and hi 3, a v of 4 gives 5 and a v
  // of 6 gives 3.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// A file's size and modification time, telling one version of it from the next.
std::string file_stamp(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // An empty stamp stands for failure; load then refuses to play the file from disk.
  if (ec) return {};
  auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return {};
  return std::to_string(size) + "@" + std::to_string(time.time_since_epoch().count());
}

struct Slot {
  AudioOutput::Voice sound = 0;
  SoundCache::Id cached = 0;  // the cached sound the voice plays
  int base_frequency = 0;
  std::string file;
  int64_t x = 0, y = 0, z = 0;
  float pan_step = 0, volume_step = 0, behind_pitch = 0;
  float pan = 0, volume = 0, pitch = 100;
  SoundArea area;
  double start = 0;
  bool loop = false;
  bool keep = false;
  bool positioned = false;  // heard from the listener; otherwise fixed, unplaced
  bool fixed = false;
  bool flat = false;  // started on a flat map: y is the height, not the depth
  bool paused = false;
  bool direction_known = false;
  // What the voice was last told, so that a listener step only sends what changed.
  int applied_pan = kUnknown, applied_mb = kUnknown, applied_hz = kUnknown;
  SoundDirection applied_direction;
  // Lies outside the pan and volume that position works out (pan within -100..100, volume not
  // below -10000), so the first apply after a load sends both.
  static constexpr int kUnknown = INT_MIN;
};

struct Pool {
  bool in_use = false;
  float pan_step = 22, volume_step = 1, behind_pitch = 6;
  int64_t lx = 0, ly = 0, lz = 0;
  double heading = 0;
  double cos_heading = 1, sin_heading = 0;  // of heading, worked out once per listener change
  std::unique_ptr<Package> package;         // open while set
  std::string package_source;               // cache source of the open package
  std::string package_stamp;
  std::string base_folder;
  std::vector<Slot> slots;
  // Bit i is set while slot i holds a loop or a kept sound: those stay taken until they are
  // stopped, so a search for a free slot passes over them a word at a time.
  std::vector<uint64_t> held;
  size_t held_count = 0;  // bits set in held
  int highest = 0;
  int countdown = 3;
  float volume_db = 0;  // the pool's own volume
  bool flat = false;    // the map is flat: y is the height (for every sound, placed in 3D or not)

  void resize(size_t count) {
    slots.resize(count);
    held.assign((count + 63) / 64, 0);
    held_count = 0;
  }
  void mark_held(int index, bool on) {
    uint64_t& word = held[size_t(index) / 64];
    const uint64_t bit = uint64_t(1) << (size_t(index) % 64);
    if (bool(word & bit) != on) held_count += on ? 1 : size_t(-1);
    word = on ? word | bit : word & ~bit;
  }
  // The first slot from index on that is not held, or the slot count when there is none.
  int next_unheld(int index) const {
    const int count = int(slots.size());
    if (held_count == slots.size()) return count;  // a pool full of loops, as big maps leave it
    while (index < count) {
      const size_t w = size_t(index) / 64;
      const uint64_t open = ~held[w] & (~uint64_t(0) << (size_t(index) % 64));
      if (open) return std::min(count, int(w * 64) + __builtin_ctzll(open));
      index = int(w + 1) * 64;
    }
    return count;
  }
};

// The level sent for a sound of volume_db in a pool whose own volume is pool_db. -100 dB and
// below is silence, which no pool volume raises.
int level_mb(double volume_db, double pool_db) {
  if (volume_db <= -100) return round_to_int(volume_db * 100);
  return round_to_int((volume_db + pool_db) * 100);
}

}  // namespace

struct SoundPools::Impl {
  Impl(AudioOutput& audio, const PackageKey& key) : audio(audio), key(key), cache(audio) {}
  // Runs while cache is still alive: voices are destroyed and their uses released first, and only
  // then does the cache destroy its buffers.
  ~Impl() {
    for (Pool& pool : pools)
      for (Slot& slot : pool.slots) clear(slot);
  }

  AudioOutput& audio;
  PackageKey key;
  SoundCache cache;
  std::vector<Pool> pools;
  bool directions = false;  // the output hears placed sounds from their direction (an HRTF)

  Pool* find(int pool) {
    if (pool < 0 || size_t(pool) >= pools.size() || !pools[size_t(pool)].in_use) return nullptr;
    return &pools[size_t(pool)];
  }
  static int last_index(const Pool& pool) { return int(pool.slots.size()) - 1; }
  static Slot* slot_at(Pool& pool, int index) {
    if (index < 0 || index > last_index(pool)) return nullptr;
    return &pool.slots[size_t(index)];
  }

  bool playing(const Slot& slot) {
    return slot.sound != 0 && audio.state(slot.sound) == VoiceState::Playing;
  }
  static bool valid(const Slot& slot) { return slot.keep || slot.loop || slot.sound != 0; }
  // A valid slot by index, or nullptr.
  static Slot* valid_slot(Pool* pool, int index) {
    if (!pool) return nullptr;
    Slot* slot = slot_at(*pool, index);
    return slot && valid(*slot) ? slot : nullptr;
  }

  void clear(Slot& slot) {
    if (slot.sound) audio.destroy_voice(slot.sound);
    if (slot.cached) cache.release(slot.cached);
    slot = Slot{};
  }

  // Frees a slot and its sound.
  void release(Pool& pool, int index) {
    clear(pool.slots[size_t(index)]);
    pool.mark_held(index, false);
  }

  // The highest slot that loops or plays, or 0: the first one found going down.
  void recompute_highest(Pool& pool) {
    int i = std::min(pool.highest, last_index(pool));
    for (; i > 0; --i) {
      const Slot& slot = pool.slots[size_t(i)];
      if (slot.loop || playing(slot)) break;
    }
    pool.highest = std::max(i, 0);
  }

  // Finished one-shots are released lazily, once every three allocations. Loops and kept
  // sounds are never looked at.
  void reclaim(Pool& pool) {
    int top = std::min(pool.highest, last_index(pool));
    bool cleared_highest = false;
    for (int i = pool.next_unheld(0); i <= top; i = pool.next_unheld(i + 1)) {
      Slot& slot = pool.slots[size_t(i)];
      if (slot.sound == 0 || slot.paused || playing(slot)) continue;
      release(pool, i);
      if (i == pool.highest) cleared_highest = true;
    }
    if (cleared_highest) recompute_highest(pool);
  }

  // The lowest slot that holds no loop or kept sound and whose sound (if any) has ended.
  int allocate(Pool& pool) {
    if (--pool.countdown <= 0) {
      pool.countdown = 3;
      reclaim(pool);
    }
    for (int i = pool.next_unheld(0); i <= last_index(pool); i = pool.next_unheld(i + 1)) {
      const Slot& slot = pool.slots[size_t(i)];
      if (slot.sound == 0 || !playing(slot)) {
        release(pool, i);
        return i;
      }
    }
    return -1;
  }

  // Fills in what every sound of a slot has; a loop or kept sound holds the slot from now on.
  static void take(Pool& pool, int index, const SoundStart& sound) {
    Slot& slot = pool.slots[size_t(index)];
    slot.file = std::string(sound.file);
    slot.loop = sound.loop;
    slot.keep = sound.keep;
    slot.start = sound.start_ms;
    slot.pan = sound.pan;
    slot.volume = sound.volume;
    slot.pitch = sound.pitch;
    pool.mark_held(index, slot.loop || slot.keep);
  }

  // Gives the slot a voice of its file: from the open package (exact entry name) or from disk.
  bool load(Pool& pool, Slot& slot) {
    std::optional<SoundCache::Sound> sound;
    if (pool.package) {
      const Package& package = *pool.package;
      const std::string& file = slot.file;
      sound = cache.acquire(
          pool.package_source, slot.file, pool.package_stamp,
          [&]() -> std::shared_ptr<const ByteSource> {
            const Package::Entry* entry = package.find_exact(file);
            if (!entry || entry->size == 0) return nullptr;
            auto bytes = package.read(*entry);
            if (!bytes || bytes->empty()) return nullptr;
            return memory_source(std::make_shared<const EntryBytes>(std::move(*bytes)));
          });
    } else {
      std::filesystem::path path(slot.file);
      if (!pool.base_folder.empty() && path.is_relative()) path = pool.base_folder / path;
      std::string stamp = file_stamp(path);
      if (stamp.empty()) return false;
      sound = cache.acquire(kDiskSource, path.string(), stamp, [&] { return file_source(path); });
    }
    if (!sound) return false;
    slot.cached = sound->id;
    if (sound->buffer)
      slot.sound = audio.create_voice(sound->buffer);
    else if (std::unique_ptr<PcmStream> stream = cache.open_stream(sound->id))
      slot.sound = audio.create_stream_voice(std::move(stream), slot.file);
    if (slot.sound == 0) return false;
    if (slot.positioned) audio.set_placed(slot.sound, true);
    slot.base_frequency = audio.frequency(slot.sound);
    return true;
  }

  void position(const Pool& pool, Slot& slot, bool force = false) {
    if (slot.sound == 0 || slot.fixed) return;
    double lx = double(pool.lx), ly = double(pool.ly), lz = double(pool.lz);
    double x = double(slot.x), y = double(slot.y), z = double(slot.z);
    // The nearest point of the source box; a listener inside hears it at its own position.
    const SoundArea& area = slot.area;
    double dx = clamp_into(lx, x - double(area.left), x + double(area.right)) - lx;
    double dy = clamp_into(ly, y - double(area.back), y + double(area.front)) - ly;
    double dz = clamp_into(lz, z - double(area.down), z + double(area.up)) - lz;
    if (pool.heading > 0) {
      double c = pool.cos_heading, sn = pool.sin_heading;
      double tx = c * dx - sn * dy;
      double ty = sn * dx + c * dy;
      // cos(pi/2) and its kin are not exactly 0: a source straight to the side must not count
      // as a hair behind the listener (which would drop its pitch).
      constexpr double kSnap = 1e-9;
      dx = std::abs(tx) < kSnap ? 0 : tx;
      dy = std::abs(ty) < kSnap ? 0 : ty;
    }
    double P = slot.pan, V = slot.volume, Q = slot.pitch;
    double step_pan = slot.pan_step, step_vol = slot.volume_step,
           drop = std::abs(double(slot.behind_pitch));
    if (dx != 0) {
      P += dx * step_pan;
      V -= std::abs(dx) * step_vol;
    }
    if (dy < 0) Q -= drop;
    V -= std::abs(dy) * step_vol;
    if (dz < 0) Q -= drop;
    V -= std::abs(dz) * step_vol;
    P = std::clamp(P, -100.0, 100.0);
    V = std::max(V, -100.0);
    Q = std::max(Q, 1.0);
    apply(slot, round_to_int(P), level_mb(V, pool.volume_db),
          round_to_int(double(slot.base_frequency) * Q / 100), force);
    if (directions) {
      // On a flat map the second axis is the height; in 3D it is the depth and z the height.
      const SoundDirection d = slot.flat || pool.flat
                                   ? SoundDirection{float(dx), float(dy), 0}
                                   : SoundDirection{float(dx), float(dz), float(dy)};
      if (force || !slot.direction_known || d != slot.applied_direction) {
        slot.applied_direction = d;
        slot.direction_known = true;
        audio.set_direction(slot.sound, d);
      }
    }
  }

  // Sends pan, volume and frequency to the voice; unless forced, only those that changed.
  void apply(Slot& slot, int pan, int mb, int hz, bool force) {
    if (force || pan != slot.applied_pan) audio.set_pan(slot.sound, slot.applied_pan = pan);
    if (force || mb != slot.applied_mb) audio.set_volume_mb(slot.sound, slot.applied_mb = mb);
    if (force || hz != slot.applied_hz) audio.set_frequency(slot.sound, slot.applied_hz = hz);
  }

  // A fixed sound's level, with the pool's volume.
  void apply_fixed_level(const Pool& pool, Slot& slot) {
    audio.set_volume_mb(slot.sound, slot.applied_mb = level_mb(slot.volume, pool.volume_db));
  }

  void start(Pool& pool, Slot& slot, int index) {
    audio.play(slot.sound, slot.loop);
    if (slot.start > 0) audio.set_position_ms(slot.sound, round_to_int(slot.start));
    if (index > pool.highest) pool.highest = index;
  }

  static void listen(Pool& pool, int64_t x, int64_t y, int64_t z, double heading) {
    pool.lx = x;
    pool.ly = y;
    pool.lz = z;
    pool.heading = heading;
    pool.cos_heading = std::cos(heading);
    pool.sin_heading = std::sin(heading);
  }

  int play_placed(int pool, const SoundStart& sound, const SoundPlace& place, bool flat) {
    Pool* found = find(pool);
    if (!found) return -1;
    int index = allocate(*found);
    if (index < 0) return -1;
    take(*found, index, sound);
    Slot& slot = found->slots[size_t(index)];
    slot.x = place.source.x;
    slot.y = place.source.y;
    slot.z = place.source.z;
    slot.area = place.area;
    slot.pan_step = found->pan_step;
    slot.volume_step = found->volume_step;
    slot.behind_pitch = found->behind_pitch;
    slot.positioned = true;
    slot.flat = flat;
    if (!load(*found, slot)) {
      release(*found, index);
      return -1;
    }
    listen(*found, place.listener.x, place.listener.y, place.listener.z, place.heading);
    position(*found, slot);
    start(*found, slot, index);
    return index;
  }

  void drop_idle_sounds(const Pool& pool) {
    if (pool.package) cache.drop_idle(pool.package_source);
    cache.drop_idle(kDiskSource);
  }
};

SoundPools::SoundPools(AudioOutput& audio, const PackageKey& key)
    : impl_(std::make_unique<Impl>(audio, key)) {}

// Defaulted here because unique_ptr needs the complete Impl to destroy it.
SoundPools::~SoundPools() = default;

bool SoundPools::create(int pool, const PoolSetup& setup) {
  if (pool < 0) return false;
  if (size_t(pool) >= impl_->pools.size()) impl_->pools.resize(size_t(pool) + 1);
  Pool& made = impl_->pools[size_t(pool)];
  for (Slot& slot : made.slots) impl_->clear(slot);
  made = Pool{};
  made.in_use = true;
  made.pan_step = setup.pan_step;
  made.volume_step = setup.volume_step;
  made.behind_pitch = setup.behind_pitch;
  made.resize(size_t(std::max(setup.slots, 0)));
  return true;
}

int SoundPools::play(int pool, const SoundStart& sound) {
  Pool* found = impl_->find(pool);
  if (!found) return -1;
  int index = impl_->allocate(*found);
  if (index < 0) return -1;
  Impl::take(*found, index, sound);
  Slot& slot = found->slots[size_t(index)];
  slot.fixed = true;
  if (!impl_->load(*found, slot)) {
    impl_->release(*found, index);
    return -1;
  }
  AudioOutput& audio = impl_->audio;
  if (slot.pan != 0) audio.set_pan(slot.sound, slot.applied_pan = round_to_int(slot.pan));
  if (slot.volume < 0 || found->volume_db != 0) impl_->apply_fixed_level(*found, slot);
  audio.set_frequency(
      slot.sound, slot.applied_hz = round_to_int(double(slot.base_frequency) * slot.pitch / 100));
  impl_->start(*found, slot, index);
  return index;
}

int SoundPools::play_3d(int pool, const SoundStart& sound, const SoundPlace& place) {
  return impl_->play_placed(pool, sound, place, false);
}

int SoundPools::play_2d(int pool, const SoundStart& sound, SoundPlace place) {
  place.listener.z = place.source.z = 0;
  place.area.down = place.area.up = 0;
  return impl_->play_placed(pool, sound, place, true);
}

void SoundPools::listen(int pool, int64_t x, int64_t y, int64_t z, double heading) {
  Pool* found = impl_->find(pool);
  if (!found) return;
  Impl::listen(*found, x, y, z, heading);
  int top = std::min(found->highest, Impl::last_index(*found));
  for (int i = 0; i <= top; ++i) impl_->position(*found, found->slots[size_t(i)]);
}

bool SoundPools::set_sound(int pool, int slot, float pan, float volume, float pitch) {
  Pool* found = impl_->find(pool);
  Slot* held = Impl::valid_slot(found, slot);
  if (!held) return false;
  held->pan = pan;
  held->volume = volume;
  held->pitch = pitch;
  impl_->position(*found, *held);
  if (held->fixed && held->sound) {
    impl_->apply(*held, round_to_int(pan), level_mb(volume, found->volume_db),
                 round_to_int(double(held->base_frequency) * pitch / 100), true);
  }
  return true;
}

bool SoundPools::set_area(int pool, int slot, const SoundArea& area) {
  Pool* found = impl_->find(pool);
  Slot* held = Impl::valid_slot(found, slot);
  if (!held) return false;
  held->area = area;
  impl_->position(*found, *held);
  return true;
}

bool SoundPools::stop(int pool, int slot) {
  Pool* found = impl_->find(pool);
  Slot* held = Impl::valid_slot(found, slot);
  if (!held) return false;
  impl_->release(*found, slot);
  if (slot == found->highest) impl_->recompute_highest(*found);
  return true;
}

bool SoundPools::playing(int pool, int slot) {
  Slot* held = Impl::valid_slot(impl_->find(pool), slot);
  return held && impl_->playing(*held);
}

void SoundPools::pause_all(int pool) {
  Pool* found = impl_->find(pool);
  if (!found) return;
  for (Slot& slot : found->slots) {
    if (!Impl::valid(slot) || slot.paused) continue;
    bool playing = impl_->playing(slot);
    if (!slot.loop && !playing) continue;
    slot.paused = true;
    if (playing) impl_->audio.pause(slot.sound);
  }
}

void SoundPools::resume_all(int pool) {
  Pool* found = impl_->find(pool);
  if (!found) return;
  for (Slot& slot : found->slots) {
    if (!Impl::valid(slot) || !slot.paused) continue;
    slot.paused = false;
    impl_->position(*found, slot);
    if (slot.sound && !impl_->playing(slot)) impl_->audio.resume(slot.sound);
  }
}

void SoundPools::clear(int pool) {
  Pool* found = impl_->find(pool);
  if (!found) return;
  for (Slot& slot : found->slots) impl_->clear(slot);
  found->resize(found->slots.size());
  found->highest = 0;
  impl_->drop_idle_sounds(*found);
}

void SoundPools::rewind(int pool, int slot) {
  Slot* held = Impl::valid_slot(impl_->find(pool), slot);
  if (held && held->sound) impl_->audio.set_position_ms(held->sound, 0);
}

void SoundPools::resume(int pool, int slot) {
  Slot* held = Impl::valid_slot(impl_->find(pool), slot);
  if (held && held->sound) impl_->audio.resume(held->sound);
}

float SoundPools::base_volume(int pool, int slot) {
  Slot* held = Impl::valid_slot(impl_->find(pool), slot);
  return held ? held->volume : 0;
}

void SoundPools::base_volume(int pool, int slot, float volume) {
  Slot* held = Impl::valid_slot(impl_->find(pool), slot);
  if (held) held->volume = volume;
}

std::string SoundPools::file_of(int pool, int slot) {
  Pool* found = impl_->find(pool);
  Slot* at = found ? Impl::slot_at(*found, slot) : nullptr;
  return at ? at->file : std::string();
}

void SoundPools::open_package(int pool, const std::string& path) {
  Pool* found = impl_->find(pool);
  if (!found) return;
  if (path.empty()) {
    if (found->package) impl_->cache.drop_idle(found->package_source);
    found->package.reset();
    found->package_source.clear();
    found->package_stamp.clear();
    return;
  }
  std::unique_ptr<Package> package = Package::open(path, impl_->key);
  if (!package) return;  // the previous package (if any) stays open
  std::string source = "package:" + std::filesystem::absolute(path).lexically_normal().string();
  if (found->package && found->package_source != source)
    impl_->cache.drop_idle(found->package_source);
  found->package = std::move(package);
  found->package_source = std::move(source);
  found->package_stamp = file_stamp(path);
}

void SoundPools::set_sound_limits(const SoundLimits& limits) {
  impl_->cache.set_limits(limits);
}

const SoundCache& SoundPools::cache() const {
  return impl_->cache;
}

void SoundPools::set_base_folder(int pool, const std::string& folder) {
  if (Pool* found = impl_->find(pool)) found->base_folder = folder;
}

const Package* SoundPools::package(int pool) const {
  Pool* found = impl_->find(pool);
  return found ? found->package.get() : nullptr;
}

void SoundPools::set_steps(int pool, float pan_step, float volume_step, float behind_pitch) {
  if (Pool* found = impl_->find(pool)) {
    found->pan_step = pan_step;
    found->volume_step = volume_step;
    found->behind_pitch = behind_pitch;
  }
}

int SoundPools::highest(int pool) const {
  Pool* found = impl_->find(pool);
  return found ? found->highest : 0;
}

int SoundPools::last(int pool) const {
  Pool* found = impl_->find(pool);
  return found ? Impl::last_index(*found) : -1;
}

void SoundPools::set_volume(int pool, float decibels) {
  Pool* found = impl_->find(pool);
  if (!found || found->volume_db == decibels) return;
  found->volume_db = decibels;
  for (Slot& slot : found->slots) {
    if (slot.sound == 0) continue;
    if (slot.fixed)
      impl_->apply_fixed_level(*found, slot);
    else
      impl_->position(*found, slot);
  }
}

float SoundPools::volume(int pool) const {
  Pool* found = impl_->find(pool);
  return found ? found->volume_db : 0;
}

void SoundPools::set_flat(int pool, bool flat) {
  Pool* found = impl_->find(pool);
  if (!found || found->flat == flat) return;
  found->flat = flat;
  if (!impl_->directions) return;
  for (Slot& slot : found->slots) impl_->position(*found, slot, true);
}

std::string SoundPools::use_hrtf(std::string_view set) {
  std::string in_use = impl_->audio.use_hrtf(set);
  impl_->directions = !in_use.empty();
  // Every placed sound is told where it is, or its pan again, in the way now heard.
  for (Pool& pool : impl_->pools)
    for (Slot& slot : pool.slots) impl_->position(pool, slot, true);
  return in_use;
}

}  // namespace ambiora
