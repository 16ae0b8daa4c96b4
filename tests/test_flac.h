#pragma once
// FLAC files made in memory, for the decoder tests and benchmarks.
#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <vector>

namespace ambiora::testing {

// A FLAC file of frames of interleaved samples, each bits wide; empty if libFLAC refused it.
inline std::vector<uint8_t> flac_bytes(int channels, int bits, int rate,
                                       const std::vector<int32_t>& interleaved) {
  std::vector<uint8_t> out;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  if (!encoder) return out;
  FLAC__stream_encoder_set_channels(encoder, uint32_t(channels));
  FLAC__stream_encoder_set_bits_per_sample(encoder, uint32_t(bits));
  FLAC__stream_encoder_set_sample_rate(encoder, uint32_t(rate));
  auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                  uint32_t, void* data) {
    auto* to = static_cast<std::vector<uint8_t>*>(data);
    to->insert(to->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  };
  const bool ok =
      FLAC__stream_encoder_init_stream(encoder, write, nullptr, nullptr, nullptr, &out) ==
          FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
      FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(),
                                               uint32_t(interleaved.size() / size_t(channels))) &&
      FLAC__stream_encoder_finish(encoder);
  FLAC__stream_encoder_delete(encoder);
  if (!ok) out.clear();
  return out;
}

}  // namespace ambiora::testing
