#include "world/loader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "app/context.h"
#include "game/movement.h"
#include "objects/travel_points.h"
#include "package/package.h"
#include "package/text_decode.h"
#include "ui/text_entry.h"
#include "world/apply_line.h"
#include "world/definition.h"

namespace ambiora {

namespace {

bool loading_sound_plays(Context& ctx) {
  const int slot = ctx.world.loading_sound;
  return slot >= 0 && ctx.pools.playing(kEnvironmentPool, slot) == 1;
}

// Waits ms milliseconds of the clock while handling window events.
void wait_pumping(Context& ctx, int64_t ms) {
  const int64_t from = ctx.now();
  while (ctx.now() - from < ms) ctx.pump();
}

// Lowers the loading sound by 1 dB every 45 ms and stops it after 31 steps.
void fade_loading_sound(Context& ctx) {
  if (!loading_sound_plays(ctx)) return;
  float volume = -1;
  for (int pass = 0; pass <= 30; ++pass) {
    wait_pumping(ctx, 45);
    if (!loading_sound_plays(ctx)) break;
    ctx.pools.set_sound(kEnvironmentPool, ctx.world.loading_sound, 0, volume, 100);
    volume -= 1;
    if (pass == 30 && loading_sound_plays(ctx))
      ctx.pools.stop(kEnvironmentPool, ctx.world.loading_sound);
  }
}

// Every ambience sound restarts from its beginning at its own volume, all at the same moment.
void start_ambience(Context& ctx) {
  auto& ambience_starts = ctx.world.records.ambience_starts;
  if (!ambience_starts.empty()) {
    std::unordered_map<std::string, std::vector<int>> slots;
    for (int slot = 0; slot <= ctx.pools.highest(kEnvironmentPool); ++slot) {
      std::string file = ctx.pools.file_of(kEnvironmentPool, slot);
      if (!file.empty()) slots[std::move(file)].push_back(slot);
    }
    for (const AmbienceStart& record : ambience_starts) {
      const auto found = slots.find(record.file);
      if (found == slots.end()) continue;
      for (int slot : found->second) {
        ctx.pools.rewind(kEnvironmentPool, slot);
        ctx.pools.base_volume(kEnvironmentPool, slot, float(record.volume));
        ctx.pools.resume(kEnvironmentPool, slot);
      }
    }
  }
  ambience_starts.clear();
}

std::filesystem::path package_path(Context& ctx, const ToLoad& request) {
  if (request.direct) return ctx.work_dir / request.package;
  // A name that would lead out of env/ opens nothing.
  if (!is_plain_file_name(request.package)) return {};
  return ctx.work_dir / "env" / request.package;
}

}  // namespace

Next load_environment(Context& ctx, const ToLoad& request) {
  World& world = ctx.world;
  world.current_package = request.package;
  world.current_map_file = request.map;

  ctx.pools.open_package(kEnvironmentPool, "");
  const std::filesystem::path path = package_path(ctx, request);
  if (!path.empty()) ctx.pools.open_package(kEnvironmentPool, path.string());

  std::string text;
  bool found = false;
  if (const Package* package = ctx.pools.package(kEnvironmentPool)) {
    const Package::Entry* entry = package->find_nocase(request.map);
    if (entry && entry->size > 0) {
      if (auto bytes = package->read(*entry)) {
        text = decode_text(*bytes);
        found = true;
      }
    }
  }
  if (!found) {
    notify(ctx, request.map + " in " + request.package + " not found.");
    return ToMainMenu{};
  }

  Player& player = world.player;
  if (request.x >= 0) player.x = request.x;
  if (request.y >= 0) player.y = request.y;
  if (request.z >= 0) player.z = request.z;

  const StartPosition start{request.x, request.y, request.z};
  const DrawRandom draw = [&ctx](int64_t a, int64_t b) { return ctx.random(a, b); };
  for_each_line(text, [&](std::string_view line) {
    ctx.pump();
    if (!loading_sound_plays(ctx))
      ctx.pools.play(kInterfacePool,
                     {.file = "load.ogg", .volume = -8, .pitch = float(ctx.random(94, 109))});
    apply_line(ctx, DefinitionLine(line, draw), start);
  });

  fade_loading_sound(ctx);
  start_ambience(ctx);
  update_listener(ctx);
  world.loading_sound = -1;
  if (world.settings.starting_health <= 0) {
    world.settings.starting_health = 5000;
    player.health = 5000;
  }
  return ToGame{};
}

bool own_source(Context& ctx, std::string_view package, SourceCheck check) {
  if (package.size() < 4) return false;
  const std::string folder(package.substr(0, package.size() - 4));
  // Only a source folder inside content/ can belong to the author.
  if (!is_plain_file_name(folder)) return false;
  const std::filesystem::path source = ctx.work_dir / "content" / folder / "environment.txt";
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return false;
  if (check == SourceCheck::Folder) return true;
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const Package* loaded = ctx.pools.package(kEnvironmentPool);
  if (!loaded) return false;
  return sha3_256_hex(bytes) == read_package_entry(*loaded, "hash");
}

}  // namespace ambiora
