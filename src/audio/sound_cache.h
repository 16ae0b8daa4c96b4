#pragma once
// Decoded sounds shared between playback slots, within one memory budget. A sound is decoded
// once per (source, name) and its output buffer is used by every slot that plays it. A sound
// longer than a threshold is not decoded whole: each slot that plays it gets its own stream that
// decodes as it plays. Buffers nobody uses stay for a while (least recently released first out)
// so that footsteps and other repeated one-shots are not decoded again on every play; they are
// the first to go when a new sound needs room. A sound that finds no room under the budget is
// not played, and a line on standard error says why.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "audio/decoders.h"
#include "platform/platform.h"

namespace ambiora {

struct SoundLimits {
  // All decoded audio together: buffers (in use or idle), streamed sounds held in memory and a
  // share per playing stream.
  size_t budget_bytes = size_t(512) << 20;
  // Unused sounds kept for reuse.
  size_t idle_bytes = size_t(64) << 20;
  // Sounds longer than this are streamed instead of decoded whole.
  int64_t stream_after_ms = 30'000;
};

class SoundCache {
 public:
  // Where the sound file's bytes are (memory or a file); nullptr when missing or unreadable.
  using Reader = std::function<std::shared_ptr<const ByteSource>()>;
  using Id = uint64_t;
  struct Sound {
    Id id = 0;                       // what release() takes
    AudioOutput::Buffer buffer = 0;  // the decoded sound; 0 when it is streamed
    int rate = 0;
  };
  // What one playing stream is counted as: its few queued buffers and its decoder's state.
  static constexpr size_t kStreamVoiceBytes = size_t(1) << 20;
  // The most unused sounds kept, whatever their size.
  static constexpr size_t kMostIdle = 256;

  explicit SoundCache(AudioOutput& audio, SoundLimits limits = {});
  ~SoundCache();
  SoundCache(const SoundCache&) = delete;
  SoundCache& operator=(const SoundCache&) = delete;

  // The shared sound for (source, name, stamp), reading and decoding it on first use, and
  // counted as used once more. stamp tells versions of the same file apart (size and time of
  // the file it came from): a changed file is decoded again. nullopt when it cannot be loaded or
  // finds no room under the budget.
  std::optional<Sound> acquire(std::string_view source, std::string_view name,
                               std::string_view stamp, const Reader& read);
  // A new decoder for one voice of a streamed sound (acquired once for each voice); nullptr
  // when the sound is not streamed or can no longer be read.
  std::unique_ptr<PcmStream> open_stream(Id id) const;
  // One user fewer. An unused sound stays idle until the limits or drop_idle remove it.
  void release(Id id);
  // Frees every unused sound of the source (all sources when source is nullopt).
  void drop_idle(std::optional<std::string_view> source = std::nullopt);
  void set_limits(const SoundLimits& limits);
  const SoundLimits& limits() const { return limits_; }

  size_t size() const { return entries_.size(); }
  size_t idle_bytes() const { return idle_bytes_; }
  // Bytes counted against the budget now.
  size_t used_bytes() const { return used_bytes_; }
  int users(Id id) const;
  bool streamed(Id id) const;

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  struct Entry {
    Id id = 0;
    Sound sound;
    std::shared_ptr<const ByteSource> stream_source;  // set for a streamed sound
    size_t bytes = 0;  // decoded samples, or the streamed file's bytes held in memory
    int users = 0;
    std::list<Id>::iterator idle_at;
  };
  using EntryMap = std::map<Key, Entry, std::less<>>;

  std::optional<EntryMap::iterator> load(Key key, const Reader& read);
  // Frees idle sounds until extra more bytes fit under the budget; false when they cannot.
  bool make_room(size_t extra);
  void refuse(const Key& key, size_t extra);
  void erase(EntryMap::iterator it);
  void trim_idle();
  size_t voice_bytes(const Entry& entry) const {
    return entry.stream_source ? kStreamVoiceBytes : 0;
  }

  AudioOutput& audio_;
  SoundLimits limits_;
  size_t idle_bytes_ = 0;
  size_t used_bytes_ = 0;
  Id next_id_ = 1;
  EntryMap entries_;
  std::unordered_map<Id, EntryMap::iterator> by_id_;
  std::list<Id> idle_;     // least recently released first
  std::set<Key> refused_;  // reported once each
};

}  // namespace ambiora
