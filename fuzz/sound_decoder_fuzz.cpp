// Sound decoders: any bytes are told apart by their magic (WAV, OGG Vorbis, FLAC or nothing),
// then decoded as a stream: read, moved to a place taken from the input, read again and started
// over. Nothing may crash, leak or read out of bounds; what comes out keeps its layout, and a
// stream started over gives the same first frames.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/decoders.h"

using namespace ambiora;

namespace {

// Enough to cross blocks and pages, little enough to keep every run quick.
constexpr size_t kMostFrames = size_t(1) << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  SoundFormat format = sniff_sound_format(input);
  auto stream =
      open_sound_stream(memory_source(std::make_shared<std::vector<uint8_t>>(data, data + size)));
  if (!stream) return 0;
  if (format == SoundFormat::Unknown) __builtin_trap();  // opened what it could not tell
  const int channels = stream->channels();
  if (channels < 1 || channels > 2 || stream->rate() < 1) __builtin_trap();

  std::optional<DecodedPrefix> first = decode_prefix(*stream, kMostFrames);
  if (first) {
    if (first->pcm.channels != channels || first->pcm.frames() < 1 ||
        size_t(first->pcm.frames()) > kMostFrames ||
        first->pcm.samples.size() % size_t(channels) != 0)
      __builtin_trap();
  }

  // Somewhere in the first two seconds, by the input's last byte, then back to the start.
  std::vector<int16_t> chunk(4096 * size_t(channels));
  int64_t place = size >= 1 ? int64_t(data[size - 1]) * 8 : 0;
  if (stream->seek_ms(place)) stream->read(chunk.data(), 4096);
  if (stream->seek_ms(0) && first) {
    // The first frames again, exactly.
    size_t want = std::min<size_t>(4096, size_t(first->pcm.frames()));
    size_t got = stream->read(chunk.data(), want);
    if (!std::equal(chunk.begin(), chunk.begin() + long(got * size_t(channels)),
                    first->pcm.samples.begin()))
      __builtin_trap();
  }
  return 0;
}
