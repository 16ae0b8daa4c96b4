#pragma once
// Sound file decoders: OGG Vorbis, FLAC and RIFF WAV from a byte buffer to 16-bit PCM. The
// format is told by the file's magic bytes, never by its name. Damaged or hostile input gives
// nullopt; nothing is read out of bounds and no size field is trusted before it is checked.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/platform.h"

namespace ambiora {

// The most samples (all channels together) one decoded sound may hold: 128 Mi samples, 256 MiB,
// about 50 minutes of 44.1 kHz stereo. Longer sounds are refused rather than exhausting memory.
inline constexpr size_t kMaxDecodedSamples = size_t(1) << 27;

enum class SoundFormat { Unknown, Wav, Ogg, Flac };

SoundFormat sniff_sound_format(std::span<const uint8_t> bytes);

// Decodes by magic bytes. The result is mono or stereo (more channels are mixed down to mono)
// with at least one frame; nullopt when the data cannot be decoded.
std::optional<Pcm> decode_sound(std::span<const uint8_t> bytes);

std::optional<Pcm> decode_wav(std::span<const uint8_t> bytes);
std::optional<Pcm> decode_ogg(std::span<const uint8_t> bytes);
std::optional<Pcm> decode_flac(std::span<const uint8_t> bytes);

}  // namespace ambiora
