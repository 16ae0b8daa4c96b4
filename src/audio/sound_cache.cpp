#include "audio/sound_cache.h"

#include "audio/decoders.h"

namespace ambiora {

SoundCache::SoundCache(AudioOutput& audio, size_t idle_budget_bytes)
    : audio_(audio), idle_budget_(idle_budget_bytes) {}

SoundCache::~SoundCache() {
  for (auto& [key, entry] : entries_) audio_.destroy_buffer(entry.sound.buffer);
}

std::optional<SoundCache::Sound> SoundCache::acquire(std::string_view source, std::string_view name,
                                                     std::string_view stamp, const Reader& read) {
  Key key{std::string(source), std::string(name), std::string(stamp)};
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    std::optional<std::vector<uint8_t>> bytes = read();
    if (!bytes) return std::nullopt;
    std::optional<Pcm> pcm = decode_sound(*bytes);
    bytes.reset();
    if (!pcm) return std::nullopt;
    AudioOutput::Buffer buffer = audio_.create_buffer(*pcm, name);
    if (buffer == 0) return std::nullopt;
    Entry entry;
    entry.sound = Sound{buffer, pcm->rate};
    entry.bytes = pcm->samples.size() * sizeof(int16_t);
    entry.idle_at = idle_.end();
    it = entries_.emplace(std::move(key), std::move(entry)).first;
    by_buffer_[buffer] = it;
  }
  Entry& entry = it->second;
  if (entry.users++ == 0 && entry.idle_at != idle_.end()) {
    idle_.erase(entry.idle_at);
    entry.idle_at = idle_.end();
    idle_bytes_ -= entry.bytes;
  }
  return entry.sound;
}

void SoundCache::release(AudioOutput::Buffer buffer) {
  auto found = by_buffer_.find(buffer);
  if (found == by_buffer_.end()) return;
  Entry& entry = found->second->second;
  if (entry.users == 0 || --entry.users > 0) return;
  entry.idle_at = idle_.insert(idle_.end(), buffer);
  idle_bytes_ += entry.bytes;
  trim();
}

void SoundCache::drop_idle(std::optional<std::string_view> source) {
  for (auto at = idle_.begin(); at != idle_.end();) {
    auto it = by_buffer_.at(*at);
    ++at;
    if (!source || std::get<0>(it->first) == *source) erase(it);
  }
}

int SoundCache::users(AudioOutput::Buffer buffer) const {
  auto found = by_buffer_.find(buffer);
  return found == by_buffer_.end() ? 0 : found->second->second.users;
}

void SoundCache::erase(EntryMap::iterator it) {
  Entry& entry = it->second;
  if (entry.idle_at != idle_.end()) {
    idle_.erase(entry.idle_at);
    idle_bytes_ -= entry.bytes;
  }
  audio_.destroy_buffer(entry.sound.buffer);
  by_buffer_.erase(entry.sound.buffer);
  entries_.erase(it);
}

void SoundCache::trim() {
  while (idle_bytes_ > idle_budget_ && !idle_.empty()) erase(by_buffer_.at(idle_.front()));
}

}  // namespace ambiora
