#pragma once
// Decoded sounds shared between playback slots. A sound is decoded once per (source, name) and
// its output buffer is used by every slot that plays it. Buffers nobody uses stay for a while
// (least recently released first out, bounded in bytes) so that footsteps and other repeated
// one-shots are not decoded again on every play.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace ambiora {

class SoundCache {
 public:
  // The bytes of the sound file; nullopt when it is missing or unreadable.
  using Reader = std::function<std::optional<std::vector<uint8_t>>()>;
  struct Sound {
    AudioOutput::Buffer buffer = 0;
    int rate = 0;
  };
  static constexpr size_t kDefaultIdleBudget = size_t(64) << 20;

  explicit SoundCache(AudioOutput& audio, size_t idle_budget_bytes = kDefaultIdleBudget);
  ~SoundCache();
  SoundCache(const SoundCache&) = delete;
  SoundCache& operator=(const SoundCache&) = delete;

  // The shared sound for (source, name, stamp), reading and decoding it on first use, and
  // counted as used once more. stamp tells versions of the same file apart (size and time of
  // the file it came from): a changed file is decoded again. nullopt when it cannot be loaded.
  std::optional<Sound> acquire(std::string_view source, std::string_view name,
                               std::string_view stamp, const Reader& read);
  // One user fewer. An unused sound stays idle until the budget or drop_idle removes it.
  void release(AudioOutput::Buffer buffer);
  // Frees every unused sound of the source (all sources when source is nullopt).
  void drop_idle(std::optional<std::string_view> source = std::nullopt);

  size_t size() const { return entries_.size(); }
  size_t idle_bytes() const { return idle_bytes_; }
  int users(AudioOutput::Buffer buffer) const;

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  struct Entry {
    Sound sound;
    size_t bytes = 0;
    int users = 0;
    std::list<AudioOutput::Buffer>::iterator idle_at;
  };
  using EntryMap = std::map<Key, Entry, std::less<>>;

  void erase(EntryMap::iterator it);
  void trim();

  AudioOutput& audio_;
  size_t idle_budget_;
  size_t idle_bytes_ = 0;
  EntryMap entries_;
  std::unordered_map<AudioOutput::Buffer, EntryMap::iterator> by_buffer_;
  std::list<AudioOutput::Buffer> idle_;  // least recently released first
};

}  // namespace ambiora
