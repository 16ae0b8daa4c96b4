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

#include "../temp_folder.h"
#include "../test_wav.h"
#include "app/context.h"
#include "app/startup.h"
#include "objects/object_lines.h"
#include "package/package.h"
#include "platform/file_io.h"
#include "platform/headless/headless_platform.h"

namespace ambiora::testing {

inline void write_package(
    const std::filesystem::path& path,
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  PackageWriter writer(PackageKey::defaults());
  ASSERT_TRUE(writer.create(path.string()));
  for (const auto& [name, bytes] : entries) ASSERT_TRUE(writer.add(name, bytes));
  ASSERT_TRUE(writer.close());
}

inline std::vector<uint8_t> text_bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

class WorldFixture : public ::testing::Test {
 protected:
  WorldFixture() : ctx(hp.platform(), AppConfig{}) {
    dir = testing_support::make_temp_folder("ambiora-world-");
    ctx.work_dir = dir;
    create_pools(ctx);
    ctx.rng.seed(5);
  }
  ~WorldFixture() override {
    std::error_code ec;
    ambiora::remove_tree(dir);
  }

  // Opens a package of these sounds (each 2 s long) on pool 0.
  void sounds(std::initializer_list<const char*> names) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (const char* n : names) entries.emplace_back(n, wav_bytes(2000));
    write_package(dir / "sounds.env", entries);
    ctx.pools.open_package(0, (dir / "sounds.env").string());
  }

  void apply(std::string_view line, StartPosition start = {}) {
    const DrawRandom draw = [this](int64_t a, int64_t b) { return ctx.random(a, b); };
    apply_line(ctx, DefinitionLine(line, draw), start);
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
