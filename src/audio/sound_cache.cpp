/*
 * Shares each loaded sound among its users and keeps the memory of all of them under one budget.
 * acquire looks a key up, calls load on a miss and adds a user; release takes a user away and,
 * after the last one, puts the entry at the back of the idle list. make_room and trim_idle free
 * entries from the front of that list through erase, which keeps the two maps, the list and both
 * byte totals in step. used_bytes_ covers every entry's own bytes plus one voice share for each
 * user of a streamed sound; idle_bytes_ covers only entries on the idle list.
 */
#include "audio/sound_cache.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace ambiora {

namespace {

constexpr size_t kMegabyte = size_t(1) << 20;

size_t megabytes_up(size_t bytes) {
  // Rounds up: 1 byte gives 1, 1048577 bytes give 2, and 0 stays 0.
  return (bytes + kMegabyte - 1) / kMegabyte;
}

}  // namespace

SoundCache::SoundCache(AudioOutput& audio, SoundLimits limits) : audio_(audio), limits_(limits) {}

SoundCache::~SoundCache() {
  for (auto& [key, entry] : entries_)
    if (entry.sound.buffer) audio_.destroy_buffer(entry.sound.buffer);
}

std::optional<SoundCache::Sound> SoundCache::acquire(std::string_view source, std::string_view name,
                                                     std::string_view stamp, const Reader& read) {
  Key key{std::string(source), std::string(name), std::string(stamp)};
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    std::optional<EntryMap::iterator> loaded = load(std::move(key), read);
    if (!loaded) return std::nullopt;
    it = *loaded;
  }
  Entry& entry = it->second;
  // The entry leaves the idle list before make_room runs below, or make_room could erase the very
  // sound being acquired.
  if (entry.users == 0 && entry.idle_at != idle_.end()) {
    idle_.erase(entry.idle_at);
    entry.idle_at = idle_.end();
    idle_bytes_ -= entry.bytes;
  }
  // Every voice of a streamed sound decodes on its own and needs its own room.
  if (size_t extra = voice_bytes(entry); extra > 0) {
    if (!make_room(extra)) {
      refuse(it->first, extra);
      // An entry without users must be on the idle list, or nothing could ever free it. trim_idle
      // may erase it at once, so entry and it are not touched afterwards.
      if (entry.users == 0) {
        entry.idle_at = idle_.insert(idle_.end(), entry.id);
        idle_bytes_ += entry.bytes;
        trim_idle();
      }
      return std::nullopt;
    }
    used_bytes_ += extra;
  }
  ++entry.users;
  return entry.sound;
}

std::optional<SoundCache::EntryMap::iterator> SoundCache::load(Key key, const Reader& read) {
  std::shared_ptr<const ByteSource> source = read();
  std::unique_ptr<SoundStream> stream = open_sound_stream(source);
  if (!stream) return std::nullopt;
  const size_t channels = size_t(stream->channels());
  const int64_t rate = stream->rate();
  // The threshold in frames: 30000 ms at 44100 Hz gives 1323000. The division test keeps the
  // product from overflowing, and a threshold of 0 still gives 1 frame.
  const size_t whole_frames = size_t(std::max<int64_t>(
      1, limits_.stream_after_ms > INT64_MAX / rate ? INT64_MAX / 1000
                                                    : limits_.stream_after_ms * rate / 1000));
  Entry entry;
  entry.id = next_id_++;
  entry.idle_at = idle_.end();
  entry.sound.id = entry.id;
  entry.sound.rate = int(rate);
  // A sound that says it is long is streamed at once; one that says nothing, or lies, is
  // decoded up to the threshold to find out.
  bool stream_it = stream->declared_frames() > int64_t(whole_frames);
  if (!stream_it) {
    size_t expected = whole_frames;
    // Without a declared length, room is made for the full threshold: 1323000 stereo frames take
    // 5292000 bytes.
    if (int64_t declared = stream->declared_frames(); declared > 0) expected = size_t(declared);
    if (!make_room(expected * channels * sizeof(int16_t))) {
      refuse(key, expected * channels * sizeof(int16_t));
      return std::nullopt;
    }
    std::optional<DecodedPrefix> decoded = decode_prefix(*stream, whole_frames);
    if (!decoded) return std::nullopt;
    stream_it = !decoded->complete;
    if (!stream_it) {
      entry.bytes = decoded->pcm.samples.size() * sizeof(int16_t);
      // The first check went by a declared length that may be too small, so the real size is
      // checked again.
      if (!make_room(entry.bytes)) {
        refuse(key, entry.bytes);
        return std::nullopt;
      }
      entry.sound.buffer = audio_.create_buffer(decoded->pcm, std::get<1>(key));
      if (entry.sound.buffer == 0) return std::nullopt;
    }
  }
  if (stream_it) {
    entry.stream_source = std::move(source);
    entry.bytes = entry.stream_source->memory_bytes();
    // Room for the first voice is asked for here too, but only entry.bytes is counted below;
    // acquire adds the voice share.
    if (!make_room(entry.bytes + kStreamVoiceBytes)) {
      refuse(key, entry.bytes + kStreamVoiceBytes);
      return std::nullopt;
    }
  }
  used_bytes_ += entry.bytes;
  Id id = entry.id;
  auto it = entries_.emplace(std::move(key), std::move(entry)).first;
  // Iterators of a std::map stay valid while other entries come and go, so by_id_ can hold them.
  by_id_[id] = it;
  return it;
}

std::unique_ptr<PcmStream> SoundCache::open_stream(Id id) const {
  auto found = by_id_.find(id);
  if (found == by_id_.end() || !found->second->second.stream_source) return nullptr;
  return open_sound_stream(found->second->second.stream_source);
}

void SoundCache::release(Id id) {
  auto found = by_id_.find(id);
  if (found == by_id_.end()) return;
  Entry& entry = found->second->second;
  if (entry.users == 0) return;
  // Only the voice share is given back here; the entry's own bytes stay counted while it is idle.
  used_bytes_ -= voice_bytes(entry);
  if (--entry.users > 0) return;
  entry.idle_at = idle_.insert(idle_.end(), id);
  idle_bytes_ += entry.bytes;
  trim_idle();
}

void SoundCache::drop_idle(std::optional<std::string_view> source) {
  for (auto at = idle_.begin(); at != idle_.end();) {
    auto it = by_id_.at(*at);
    // Moves on first, because erase removes the current node from idle_.
    ++at;
    if (!source || std::get<0>(it->first) == *source) erase(it);
  }
  // A sound refused before is reported again when it is refused after this.
  std::erase_if(refused_, [&](const Key& key) { return !source || std::get<0>(key) == *source; });
}

void SoundCache::set_limits(const SoundLimits& limits) {
  limits_ = limits;
  trim_idle();
  // Sounds in use are not cut off, so the total can stay above a lowered budget until they are
  // released.
  make_room(0);
}

int SoundCache::users(Id id) const {
  auto found = by_id_.find(id);
  return found == by_id_.end() ? 0 : found->second->second.users;
}

bool SoundCache::streamed(Id id) const {
  auto found = by_id_.find(id);
  return found != by_id_.end() && found->second->second.stream_source != nullptr;
}

bool SoundCache::make_room(size_t extra) {
  while (used_bytes_ + extra > limits_.budget_bytes && !idle_.empty())
    erase(by_id_.at(idle_.front()));
  return used_bytes_ + extra <= limits_.budget_bytes;
}

void SoundCache::refuse(const Key& key, size_t extra) {
  if (!refused_.insert(key).second) return;
  std::fprintf(stderr,
               "ambiora: sound \"%s\" not played: it needs %zu MB more of decoded audio, and %zu "
               "MB of the %zu MB allowed are in use (SoundMemoryMB in ambiora.ini)\n",
               std::get<1>(key).c_str(), megabytes_up(extra), megabytes_up(used_bytes_),
               limits_.budget_bytes / kMegabyte);
}

void SoundCache::erase(EntryMap::iterator it) {
  Entry& entry = it->second;
  if (entry.idle_at != idle_.end()) {
    idle_.erase(entry.idle_at);
    idle_bytes_ -= entry.bytes;
  }
  used_bytes_ -= entry.bytes + size_t(entry.users) * voice_bytes(entry);
  if (entry.sound.buffer) audio_.destroy_buffer(entry.sound.buffer);
  // entry lives inside the map node, so its id is used before the node goes.
  by_id_.erase(entry.id);
  entries_.erase(it);
}

void SoundCache::trim_idle() {
  // A streamed file on disk holds no memory, only an open file: the count is bounded too.
  while (!idle_.empty() && (idle_bytes_ > limits_.idle_bytes || idle_.size() > kMostIdle))
    erase(by_id_.at(idle_.front()));
}

}  // namespace ambiora
