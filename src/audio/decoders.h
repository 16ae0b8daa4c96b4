#pragma once
// Sound file decoders: OGG Vorbis, FLAC and RIFF WAV to 16-bit PCM, either whole or as a stream
// that decodes a little at a time. The format is told by the file's magic bytes, never by its
// name. Damaged or hostile input gives nullopt (or ends a stream); nothing is read out of bounds
// and no size field is trusted before it is checked.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "package/entry_bytes.h"
#include "platform/platform.h"

namespace ambiora {

// The most samples (all channels together) one decoded sound may hold: 128 Mi samples, 256 MiB,
// about 50 minutes of 44.1 kHz stereo. Longer sounds are refused rather than exhausting memory.
inline constexpr size_t kMaxDecodedSamples = size_t(1) << 27;

enum class SoundFormat { Unknown, Wav, Ogg, Flac };

SoundFormat sniff_sound_format(std::span<const uint8_t> bytes);

// Bytes a decoder reads at any offset: a sound file in memory or on disk. Reading does not move
// anything, so any number of streams can share one source.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Copies up to n bytes from offset into out; how many were copied (0 past the end).
  virtual size_t read_at(uint64_t offset, uint8_t* out, size_t n) const = 0;
  // Bytes of memory the source holds (0 for a file).
  virtual size_t memory_bytes() const = 0;
};

std::shared_ptr<const ByteSource> memory_source(std::shared_ptr<const std::vector<uint8_t>> bytes);
// A package entry's bytes, as read.
std::shared_ptr<const ByteSource> memory_source(std::shared_ptr<const EntryBytes> bytes);
// Reads the file as it is asked for; nullptr when it cannot be opened as a regular file.
std::shared_ptr<const ByteSource> file_source(const std::filesystem::path& path);

// A decoder reading from a source. Mono or stereo: more channels are mixed down to mono.
class SoundStream : public PcmStream {
 public:
  // Whether decoding stopped at damage rather than at the end of the data.
  bool damaged() const { return damaged_; }
  // The length the file declares, in frames; -1 when it does not say. Only a hint: a file may
  // lie about it.
  virtual int64_t declared_frames() const = 0;
  int64_t length_ms() const override {
    int64_t frames = declared_frames();
    return frames < 0 || rate() <= 0 ? -1
                                     : frames / rate() * 1000 + frames % rate() * 1000 / rate();
  }

 protected:
  bool damaged_ = false;
};

// Opens a decoder by the source's magic bytes; nullptr when it is no sound we can decode.
std::unique_ptr<SoundStream> open_sound_stream(std::shared_ptr<const ByteSource> source);

// Reads at most max_frames frames of the stream into one Pcm. complete says whether the stream
// ended within them. nullopt when nothing decodes, or when a damaged stream must be refused.
struct DecodedPrefix {
  Pcm pcm;
  bool complete = false;
};
std::optional<DecodedPrefix> decode_prefix(SoundStream& stream, size_t max_frames);

// Decodes a whole sound by magic bytes. The result is mono or stereo (more channels are mixed
// down to mono) with at least one frame; nullopt when the data cannot be decoded or holds more
// than kMaxDecodedSamples.
std::optional<Pcm> decode_sound(std::span<const uint8_t> bytes);

std::optional<Pcm> decode_wav(std::span<const uint8_t> bytes);
std::optional<Pcm> decode_ogg(std::span<const uint8_t> bytes);
std::optional<Pcm> decode_flac(std::span<const uint8_t> bytes);

}  // namespace ambiora
