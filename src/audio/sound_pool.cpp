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

constexpr const char* kDiskSource = "disk";

// Rounds halves away from zero, saturating at the int range (NaN gives 0).
int round_to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(std::lround(v));
}

// v clamped into lo..hi; a box given with negative extents (lo > hi) still gives a point of it.
double clamp_into(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// A file's size and modification time, telling one version of it from the next.
std::string file_stamp(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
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
  int loop = 0;
  float pan_step = 0, volume_step = 0, behind_pitch = 0;
  float pan = 0, volume = 0, pitch = 100;
  SoundArea area;
  int positioned = 0;
  int fixed = 0;
  int paused = 0;
  double start = 0;
  int keep = 0;
  // What the voice was last told, so that a listener step only sends what changed.
  int applied_pan = kUnknown, applied_mb = kUnknown, applied_hz = kUnknown;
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

}  // namespace

struct SoundPools::Impl {
  Impl(AudioOutput& audio, const PackageKey& key) : audio(audio), key(key), cache(audio) {}
  ~Impl() {
    for (Pool& pool : pools)
      for (Slot& slot : pool.slots) clear(slot);
  }

  AudioOutput& audio;
  PackageKey key;
  SoundCache cache;
  std::vector<Pool> pools;

  Pool* find(int pool) {
    if (pool < 0 || size_t(pool) >= pools.size() || !pools[size_t(pool)].in_use) return nullptr;
    return &pools[size_t(pool)];
  }
  static int last_index(const Pool& p) { return int(p.slots.size()) - 1; }
  static Slot* slot_at(Pool& p, int index) {
    if (index < 0 || index > last_index(p)) return nullptr;
    return &p.slots[size_t(index)];
  }

  bool playing(const Slot& s) {
    return s.sound != 0 && audio.state(s.sound) == VoiceState::Playing;
  }
  static bool valid(const Slot& s) { return s.keep || s.loop || s.sound != 0; }
  // A valid slot by index, or nullptr.
  static Slot* valid_slot(Pool* p, int index) {
    if (!p) return nullptr;
    Slot* s = slot_at(*p, index);
    return s && valid(*s) ? s : nullptr;
  }

  void clear(Slot& s) {
    if (s.sound) audio.destroy_voice(s.sound);
    if (s.cached) cache.release(s.cached);
    s = Slot{};
  }

  // Frees a slot and its sound.
  void release(Pool& p, int index) {
    clear(p.slots[size_t(index)]);
    p.mark_held(index, false);
  }

  // The highest slot that loops or plays, or 0: the first one found going down.
  void recompute_highest(Pool& p) {
    int i = std::min(p.highest, last_index(p));
    for (; i > 0; --i) {
      const Slot& s = p.slots[size_t(i)];
      if (s.loop || playing(s)) break;
    }
    p.highest = std::max(i, 0);
  }

  // Finished one-shots are released lazily, once every three allocations. Loops and kept
  // sounds are never looked at.
  void reclaim(Pool& p) {
    int top = std::min(p.highest, last_index(p));
    bool cleared_highest = false;
    for (int i = p.next_unheld(0); i <= top; i = p.next_unheld(i + 1)) {
      Slot& s = p.slots[size_t(i)];
      if (s.sound == 0 || s.paused || playing(s)) continue;
      release(p, i);
      if (i == p.highest) cleared_highest = true;
    }
    if (cleared_highest) recompute_highest(p);
  }

  // The lowest slot that holds no loop or kept sound and whose sound (if any) has ended.
  int allocate(Pool& p) {
    if (--p.countdown <= 0) {
      p.countdown = 3;
      reclaim(p);
    }
    for (int i = p.next_unheld(0); i <= last_index(p); i = p.next_unheld(i + 1)) {
      const Slot& s = p.slots[size_t(i)];
      if (s.sound == 0 || !playing(s)) {
        release(p, i);
        return i;
      }
    }
    return -1;
  }

  // Fills in what every sound of a slot has; a loop or kept sound holds the slot from now on.
  static void take(Pool& p, int index, const SoundStart& sound) {
    Slot& s = p.slots[size_t(index)];
    s.file = std::string(sound.file);
    s.loop = sound.loop ? 1 : 0;
    s.keep = sound.keep ? 1 : 0;
    s.start = sound.start_ms;
    s.pan = sound.pan;
    s.volume = sound.volume;
    s.pitch = sound.pitch;
    p.mark_held(index, s.loop || s.keep);
  }

  // Gives the slot a voice of its file: from the open package (exact entry name) or from disk.
  bool load(Pool& p, Slot& s) {
    std::optional<SoundCache::Sound> sound;
    if (p.package) {
      const Package& package = *p.package;
      const std::string& file = s.file;
      sound = cache.acquire(
          p.package_source, s.file, p.package_stamp, [&]() -> std::shared_ptr<const ByteSource> {
            const Package::Entry* entry = package.find_exact(file);
            if (!entry || entry->size == 0) return nullptr;
            auto bytes = package.read(*entry);
            if (!bytes || bytes->empty()) return nullptr;
            return memory_source(std::make_shared<const EntryBytes>(std::move(*bytes)));
          });
    } else {
      std::filesystem::path path(s.file);
      if (!p.base_folder.empty() && path.is_relative()) path = p.base_folder / path;
      std::string stamp = file_stamp(path);
      if (stamp.empty()) return false;
      sound = cache.acquire(kDiskSource, path.string(), stamp, [&] { return file_source(path); });
    }
    if (!sound) return false;
    s.cached = sound->id;
    if (sound->buffer)
      s.sound = audio.create_voice(sound->buffer);
    else if (std::unique_ptr<PcmStream> stream = cache.open_stream(sound->id))
      s.sound = audio.create_stream_voice(std::move(stream), s.file);
    if (s.sound == 0) return false;
    if (s.positioned) audio.set_placed(s.sound, true);
    s.base_frequency = audio.frequency(s.sound);
    return true;
  }

  void position(const Pool& p, Slot& s) {
    if (s.sound == 0 || s.fixed) return;
    double lx = double(p.lx), ly = double(p.ly), lz = double(p.lz);
    double x = double(s.x), y = double(s.y), z = double(s.z);
    // The nearest point of the source box; a listener inside hears it at its own position.
    const SoundArea& a = s.area;
    double dx = clamp_into(lx, x - double(a.left), x + double(a.right)) - lx;
    double dy = clamp_into(ly, y - double(a.back), y + double(a.front)) - ly;
    double dz = clamp_into(lz, z - double(a.down), z + double(a.up)) - lz;
    if (p.heading > 0) {
      double c = p.cos_heading, sn = p.sin_heading;
      double tx = c * dx - sn * dy;
      double ty = sn * dx + c * dy;
      // cos(pi/2) and its kin are not exactly 0: a source straight to the side must not count
      // as a hair behind the listener (which would drop its pitch).
      constexpr double kSnap = 1e-9;
      dx = std::abs(tx) < kSnap ? 0 : tx;
      dy = std::abs(ty) < kSnap ? 0 : ty;
    }
    double P = s.pan, V = s.volume, Q = s.pitch;
    double step_pan = s.pan_step, step_vol = s.volume_step, drop = std::abs(double(s.behind_pitch));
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
    apply(s, round_to_int(P), round_to_int(V * 100),
          round_to_int(double(s.base_frequency) * Q / 100), false);
  }

  // Sends pan, volume and frequency to the voice; unless forced, only those that changed.
  void apply(Slot& s, int pan, int mb, int hz, bool force) {
    if (force || pan != s.applied_pan) audio.set_pan(s.sound, s.applied_pan = pan);
    if (force || mb != s.applied_mb) audio.set_volume_mb(s.sound, s.applied_mb = mb);
    if (force || hz != s.applied_hz) audio.set_frequency(s.sound, s.applied_hz = hz);
  }

  void start(Pool& p, Slot& s, int index) {
    audio.play(s.sound, s.loop != 0);
    if (s.start > 0) audio.set_position_ms(s.sound, round_to_int(s.start));
    if (index > p.highest) p.highest = index;
  }

  static void listen(Pool& p, int64_t x, int64_t y, int64_t z, double heading) {
    p.lx = x;
    p.ly = y;
    p.lz = z;
    p.heading = heading;
    p.cos_heading = std::cos(heading);
    p.sin_heading = std::sin(heading);
  }

  void drop_idle_sounds(const Pool& p) {
    if (p.package) cache.drop_idle(p.package_source);
    cache.drop_idle(kDiskSource);
  }
};

SoundPools::SoundPools(AudioOutput& audio, const PackageKey& key)
    : impl_(std::make_unique<Impl>(audio, key)) {}

SoundPools::~SoundPools() = default;

int SoundPools::create(int pool, float pan_step, float volume_step, float behind_pitch, int last) {
  if (pool < 0) return -1;
  if (size_t(pool) >= impl_->pools.size()) impl_->pools.resize(size_t(pool) + 1);
  Pool& p = impl_->pools[size_t(pool)];
  for (Slot& s : p.slots) impl_->clear(s);
  p = Pool{};
  p.in_use = true;
  p.pan_step = pan_step;
  p.volume_step = volume_step;
  p.behind_pitch = behind_pitch;
  p.resize(size_t(std::max(last, -1) + 1));
  return pool;
}

int SoundPools::play(int pool, const SoundStart& sound) {
  Pool* p = impl_->find(pool);
  if (!p) return -1;
  int index = impl_->allocate(*p);
  if (index < 0) return -1;
  Impl::take(*p, index, sound);
  Slot& s = p->slots[size_t(index)];
  s.fixed = 1;
  if (!impl_->load(*p, s)) {
    impl_->release(*p, index);
    return -1;
  }
  AudioOutput& audio = impl_->audio;
  if (s.pan != 0) audio.set_pan(s.sound, s.applied_pan = round_to_int(s.pan));
  if (s.volume < 0)
    audio.set_volume_mb(s.sound, s.applied_mb = round_to_int(double(s.volume) * 100));
  audio.set_frequency(s.sound,
                      s.applied_hz = round_to_int(double(s.base_frequency) * s.pitch / 100));
  impl_->start(*p, s, index);
  return index;
}

int SoundPools::play_3d(int pool, const SoundStart& sound, const SoundPlace& place) {
  Pool* p = impl_->find(pool);
  if (!p) return -1;
  int index = impl_->allocate(*p);
  if (index < 0) return -1;
  Impl::take(*p, index, sound);
  Slot& s = p->slots[size_t(index)];
  s.x = place.source.x;
  s.y = place.source.y;
  s.z = place.source.z;
  s.area = place.area;
  s.pan_step = p->pan_step;
  s.volume_step = p->volume_step;
  s.behind_pitch = p->behind_pitch;
  s.positioned = 1;
  if (!impl_->load(*p, s)) {
    impl_->release(*p, index);
    return -1;
  }
  Impl::listen(*p, place.listener.x, place.listener.y, place.listener.z, place.heading);
  impl_->position(*p, s);
  impl_->start(*p, s, index);
  return index;
}

int SoundPools::play_2d(int pool, const SoundStart& sound, SoundPlace place) {
  place.listener.z = place.source.z = 0;
  place.area.down = place.area.up = 0;
  return play_3d(pool, sound, place);
}

void SoundPools::listen(int pool, int64_t x, int64_t y, int64_t z, double heading) {
  Pool* p = impl_->find(pool);
  if (!p) return;
  Impl::listen(*p, x, y, z, heading);
  int top = std::min(p->highest, Impl::last_index(*p));
  for (int i = 0; i <= top; ++i) impl_->position(*p, p->slots[size_t(i)]);
}

int SoundPools::set_sound(int pool, int slot, float pan, float volume, float pitch) {
  Pool* p = impl_->find(pool);
  Slot* s = Impl::valid_slot(p, slot);
  if (!s) return 0;
  s->pan = pan;
  s->volume = volume;
  s->pitch = pitch;
  impl_->position(*p, *s);
  if (s->fixed && s->sound) {
    impl_->apply(*s, round_to_int(pan), round_to_int(double(volume) * 100),
                 round_to_int(double(s->base_frequency) * pitch / 100), true);
  }
  return 1;
}

int SoundPools::set_area(int pool, int slot, const SoundArea& area) {
  Pool* p = impl_->find(pool);
  Slot* s = Impl::valid_slot(p, slot);
  if (!s) return 0;
  s->area = area;
  impl_->position(*p, *s);
  return 1;
}

int SoundPools::stop(int pool, int slot) {
  Pool* p = impl_->find(pool);
  Slot* s = Impl::valid_slot(p, slot);
  if (!s) return 0;
  impl_->release(*p, slot);
  if (slot == p->highest) impl_->recompute_highest(*p);
  return 1;
}

int SoundPools::playing(int pool, int slot) {
  Slot* s = Impl::valid_slot(impl_->find(pool), slot);
  return s && impl_->playing(*s) ? 1 : 0;
}

void SoundPools::pause_all(int pool) {
  Pool* p = impl_->find(pool);
  if (!p) return;
  for (Slot& s : p->slots) {
    if (!Impl::valid(s) || s.paused) continue;
    bool playing = impl_->playing(s);
    if (!s.loop && !playing) continue;
    s.paused = 1;
    if (playing) impl_->audio.pause(s.sound);
  }
}

void SoundPools::resume_all(int pool) {
  Pool* p = impl_->find(pool);
  if (!p) return;
  for (Slot& s : p->slots) {
    if (!Impl::valid(s) || !s.paused) continue;
    s.paused = 0;
    impl_->position(*p, s);
    if (s.sound && !impl_->playing(s)) impl_->audio.resume(s.sound);
  }
}

void SoundPools::clear(int pool) {
  Pool* p = impl_->find(pool);
  if (!p) return;
  for (Slot& s : p->slots) impl_->clear(s);
  p->resize(p->slots.size());
  p->highest = 0;
  impl_->drop_idle_sounds(*p);
}

void SoundPools::rewind(int pool, int slot) {
  Slot* s = Impl::valid_slot(impl_->find(pool), slot);
  if (s && s->sound) impl_->audio.set_position_ms(s->sound, 0);
}

void SoundPools::resume(int pool, int slot) {
  Slot* s = Impl::valid_slot(impl_->find(pool), slot);
  if (s && s->sound) impl_->audio.resume(s->sound);
}

float SoundPools::base_volume(int pool, int slot) {
  Slot* s = Impl::valid_slot(impl_->find(pool), slot);
  return s ? s->volume : 0;
}

void SoundPools::base_volume(int pool, int slot, float volume) {
  Slot* s = Impl::valid_slot(impl_->find(pool), slot);
  if (s) s->volume = volume;
}

std::string SoundPools::file_of(int pool, int slot) {
  Pool* p = impl_->find(pool);
  Slot* s = p ? Impl::slot_at(*p, slot) : nullptr;
  return s ? s->file : std::string();
}

void SoundPools::open_package(int pool, const std::string& path) {
  Pool* p = impl_->find(pool);
  if (!p) return;
  if (path.empty()) {
    if (p->package) impl_->cache.drop_idle(p->package_source);
    p->package.reset();
    p->package_source.clear();
    p->package_stamp.clear();
    return;
  }
  std::unique_ptr<Package> package = Package::open(path, impl_->key);
  if (!package) return;  // the previous package (if any) stays open
  std::string source = "package:" + std::filesystem::absolute(path).lexically_normal().string();
  if (p->package && p->package_source != source) impl_->cache.drop_idle(p->package_source);
  p->package = std::move(package);
  p->package_source = std::move(source);
  p->package_stamp = file_stamp(path);
}

void SoundPools::set_sound_limits(const SoundLimits& limits) {
  impl_->cache.set_limits(limits);
}

const SoundCache& SoundPools::cache() const {
  return impl_->cache;
}

void SoundPools::set_base_folder(int pool, const std::string& folder) {
  if (Pool* p = impl_->find(pool)) p->base_folder = folder;
}

const Package* SoundPools::package(int pool) const {
  Pool* p = impl_->find(pool);
  return p ? p->package.get() : nullptr;
}

void SoundPools::set_steps(int pool, float pan_step, float volume_step, float behind_pitch) {
  if (Pool* p = impl_->find(pool)) {
    p->pan_step = pan_step;
    p->volume_step = volume_step;
    p->behind_pitch = behind_pitch;
  }
}

int SoundPools::highest(int pool) const {
  Pool* p = impl_->find(pool);
  return p ? p->highest : 0;
}

int SoundPools::last(int pool) const {
  Pool* p = impl_->find(pool);
  return p ? Impl::last_index(*p) : -1;
}

}  // namespace ambiora
