#pragma once
// A small world for game scenarios: the map is laid straight into the context, the sounds come
// from a package made on the spot, and frames run on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/game_loop.h"
#include "harness.h"
#include "package/package.h"

namespace ambiora::testing {

// A 100 ms mono RIFF WAV of a quiet tone: the decoders tell formats by content, not by name.
inline std::vector<uint8_t> short_sound() {
  const uint32_t rate = 22050, frames = 2205, bytes = frames * 2;
  std::vector<uint8_t> out;
  out.reserve(44 + bytes);
  auto put = [&](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  auto u16 = [&](uint16_t v) { put(&v, 2); };
  put("RIFF", 4);
  u32(36 + bytes);
  put("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  put("data", 4);
  u32(bytes);
  for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(int16_t((i % 50) * 40 - 1000)));
  return out;
}

// A box record: the box, the rest left for the test to set.
template <typename Record>
Record boxed(const Box& box) {
  Record record;
  static_cast<Box&>(record) = box;
  return record;
}

inline Trigger make_trigger(const Box& box, TriggerAction action, TriggerCondition condition,
                            std::string sound, int64_t amount, int64_t uses) {
  Trigger t = boxed<Trigger>(box);
  t.action = action;
  t.condition = condition;
  t.trigger_sound = std::move(sound);
  t.amount = amount;
  t.uses = uses;
  return t;
}

inline BeltLine make_belt(const Box& box, int64_t interval, BeltDirection direction) {
  BeltLine belt = boxed<BeltLine>(box);
  belt.interval = interval;
  belt.direction = direction;
  belt.tile = "belt";
  return belt;
}

class GameWorld {
 public:
  Harness h;
  Context& ctx = h.ctx;
  World& w = h.ctx.world;
  Player& p = h.ctx.world.player;

  GameWorld(MapMode mode, int64_t max_x, int64_t max_y, int64_t max_z = 0) {
    // A program that has run a while: the first step need not wait for the clock to pass the
    // step interval.
    h.hp.clock.set(100'000);
    w.settings.mode = mode;
    w.settings.max_x = max_x;
    w.settings.max_y = max_y;
    w.settings.max_z = max_z;
    w.settings.starting_health = 5000;
    p.health = 5000;
    w.current_package = "forest.env";
    h.window().idle_close_ms = 1'000'000'000;
  }

  // Opens a package holding a short sound under each name as pool 0's sound source.
  void sounds(const std::vector<std::string>& names) {
    std::string path = (h.dir / "sounds.env").string();
    PackageWriter writer(ctx.config.package_key);
    EXPECT_TRUE(writer.create(path));
    std::vector<uint8_t> sound = short_sound();
    for (const std::string& name : names) writer.add(name, sound);
    EXPECT_TRUE(writer.close());
    ctx.pools.open_package(0, path);
    EXPECT_NE(ctx.pools.package(0), nullptr);
  }
  // The tile's step, land, hardland and wall sounds.
  static std::vector<std::string> tile_sounds(const std::string& tile) {
    std::vector<std::string> names{tile + ".ogg", tile + "land.ogg", tile + "hardland.ogg",
                                   tile + "jump.ogg"};
    for (int i = 1; i <= 5; ++i) names.push_back(tile + "step" + std::to_string(i) + ".ogg");
    return names;
  }

  void place(int64_t x, int64_t y, int64_t z = 0) {
    p.x = x;
    p.y = y;
    p.z = z;
  }
  void start() {
    enter_loop(ctx);
    started_ = true;
  }
  // Runs frames for ms of virtual time (each frame waits 1 ms); the Next when the loop is left.
  // watch runs after every frame.
  std::optional<Next> play(int64_t ms, const std::function<void()>& watch = {}) {
    if (!started_) start();
    int64_t end = ctx.now() + ms;
    h.window().wait_limit = h.hp.clock.now_ms() + ms;
    while (ctx.now() < end) {
      std::optional<Next> next = game_frame(ctx);
      if (watch) watch();
      if (next) return next;
    }
    return std::nullopt;
  }
  void hold(int key) { h.window().press(key); }
  void let_go(int key) { h.window().release(key); }
  void tap(int key) {
    hold(key);
    play(1);
    let_go(key);
    play(1);
  }

  // Voices started with this file name, in order.
  std::vector<HeadlessAudio::VoiceInfo> played(std::string_view file) const {
    std::vector<HeadlessAudio::VoiceInfo> out;
    for (const auto& v : h.hp.audio.started)
      if (v.name == file) out.push_back(v);
    return out;
  }
  // Voices started whose file name begins with prefix.
  std::vector<HeadlessAudio::VoiceInfo> played_prefix(std::string_view prefix) const {
    std::vector<HeadlessAudio::VoiceInfo> out;
    for (const auto& v : h.hp.audio.started)
      if (v.name.rfind(prefix, 0) == 0) out.push_back(v);
    return out;
  }
  size_t said_count(std::string_view text) const {
    auto all = h.spoken();
    return size_t(std::count(all.begin(), all.end(), text));
  }

 private:
  bool started_ = false;
};

}  // namespace ambiora::testing
