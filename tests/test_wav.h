#pragma once
// A short test sound shared by the unit and scenario fixtures and the fuzz targets.
#include <cstdint>
#include <cstring>
#include <vector>

namespace ambiora::testing {

// A mono 16-bit 8 kHz WAV of the given length; sounds are told apart by content, not by name.
inline std::vector<uint8_t> wav_bytes(int ms) {
  const uint32_t frames = uint32_t(8 * ms), data = frames * 2;
  std::vector<uint8_t> out(44 + data, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
  std::memcpy(&out[0], "RIFF", 4);
  put32(4, 36 + data);
  std::memcpy(&out[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 8000);
  put32(28, 16000);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(&out[36], "data", 4);
  put32(40, data);
  for (uint32_t i = 0; i < frames; ++i) put16(44 + i * 2, uint16_t((i % 40) * 500));
  return out;
}

}  // namespace ambiora::testing
