#pragma once
// A context on the headless platform with a package of short sounds open on pool 0, for tests
// that apply definition lines one by one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/startup.h"
#include "package/package.h"
#include "platform/headless/headless_platform.h"
#include "world/apply_line.h"

namespace ambiora::testing {

// A mono 16-bit WAV of the given length (8 kHz).
inline std::vector<uint8_t> wavbytes(int ms) {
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

inline void writepackage(const std::filesystem::path& path,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  PackageWriter writer(PackageKey::defaults());
  ASSERT_TRUE(writer.create(path.string()));
  for (const auto& [name, bytes] : entries) ASSERT_TRUE(writer.add(name, bytes));
  ASSERT_TRUE(writer.close());
}

inline std::vector<uint8_t> bytesof(std::string_view text) {
  return {text.begin(), text.end()};
}

class WorldFixture : public ::testing::Test {
 protected:
  WorldFixture() : ctx(hp.platform(), AppConfig{}) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ambiora-world-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    ctx.workdir = dir;
    createpools(ctx);
    ctx.rng.seed(5);
  }
  ~WorldFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Opens a package of these sounds (each 2 s long) on pool 0.
  void sounds(std::initializer_list<const char*> names) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (const char* n : names) entries.emplace_back(n, wavbytes(2000));
    writepackage(dir / "sounds.env", entries);
    ctx.pools.poolpackage(0, (dir / "sounds.env").string());
  }

  void apply(std::string_view line, StartPosition start = {}) {
    const DrawRandom draw = [this](int64_t a, int64_t b) { return ctx.random(a, b); };
    applyline(ctx, DefinitionLine(line, draw), start);
  }

  // The voices started so far whose sound has this name.
  std::vector<HeadlessAudio::VoiceInfo> started(std::string_view name) const {
    std::vector<HeadlessAudio::VoiceInfo> out;
    for (const auto& v : hp.audio.started)
      if (v.name.find(name) != std::string::npos) out.push_back(v);
    return out;
  }

  HeadlessPlatform hp;
  Context ctx;
  std::filesystem::path dir;
  World& world() { return ctx.world; }
};

}  // namespace ambiora::testing
