#include "world/loader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "app/context.h"
#include "game/movement.h"
#include "objects/travelpoints.h"
#include "package/package.h"
#include "package/text_decode.h"
#include "ui/text_entry.h"
#include "world/apply_line.h"
#include "world/definition.h"

namespace ambiora {

namespace {

constexpr int kEnvPool = 0;
constexpr int kInterfacePool = 1;

bool loadingsoundplays(Context& ctx) {
  const int slot = ctx.world.loadingsound;
  return slot >= 0 && ctx.pools.poolplaying(kEnvPool, slot) == 1;
}

// Waits ms milliseconds of the clock while handling window events.
void waitpumping(Context& ctx, int64_t ms) {
  const int64_t from = ctx.now();
  while (ctx.now() - from < ms) ctx.pump();
}

// Lowers the loading sound by 1 dB every 45 ms and stops it after 31 steps.
void fadeloadingsound(Context& ctx) {
  if (!loadingsoundplays(ctx)) return;
  float volume = -1;
  for (int pass = 0; pass <= 30; ++pass) {
    waitpumping(ctx, 45);
    if (!loadingsoundplays(ctx)) break;
    ctx.pools.poolset(kEnvPool, ctx.world.loadingsound, 0, volume, 100);
    volume -= 1;
    if (pass == 30 && loadingsoundplays(ctx)) ctx.pools.poolstop(kEnvPool, ctx.world.loadingsound);
  }
}

// Every ambience sound restarts from its beginning at its own volume, all at the same moment.
void startambience(Context& ctx) {
  auto& ambstart = ctx.world.records.ambstart;
  if (!ambstart.empty()) {
    std::unordered_map<std::string, std::vector<int>> slots;
    for (int slot = 0; slot <= ctx.pools.highest(kEnvPool); ++slot) {
      std::string file = ctx.pools.poolfile(kEnvPool, slot);
      if (!file.empty()) slots[std::move(file)].push_back(slot);
    }
    for (const AmbStart& record : ambstart) {
      const auto found = slots.find(record.file);
      if (found == slots.end()) continue;
      for (int slot : found->second) {
        ctx.pools.poolrewind(kEnvPool, slot);
        ctx.pools.poolbasevolume(kEnvPool, slot, float(record.volume));
        ctx.pools.poolresume(kEnvPool, slot);
      }
    }
  }
  ambstart.clear();
}

std::filesystem::path packagepath(Context& ctx, const ToLoad& request) {
  if (request.direct != 0) return ctx.workdir / request.package;
  // A name that would lead out of env/ opens nothing.
  if (!isplainfilename(request.package)) return {};
  return ctx.workdir / "env" / request.package;
}

}  // namespace

Next loadenvironment(Context& ctx, const ToLoad& request) {
  World& world = ctx.world;
  world.currentpackage = request.package;
  world.currentmapfile = request.map;

  ctx.pools.poolpackage(kEnvPool, "");
  const std::filesystem::path path = packagepath(ctx, request);
  if (!path.empty()) ctx.pools.poolpackage(kEnvPool, path.string());

  std::string text;
  bool found = false;
  if (const Package* package = ctx.pools.package(kEnvPool)) {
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
  foreachline(text, [&](std::string_view line) {
    ctx.pump();
    if (!loadingsoundplays(ctx))
      ctx.pools.poolplay(kInterfacePool, "load.ogg", 0, 0, 0, 0, -8, int(ctx.random(94, 109)));
    applyline(ctx, DefinitionLine(line, draw), start);
  });

  fadeloadingsound(ctx);
  startambience(ctx);
  listenerupdate(ctx);
  world.loadingsound = -1;
  if (world.settings.starting_health <= 0) {
    world.settings.starting_health = 5000;
    player.health = 5000;
  }
  return ToGame{};
}

int ownsource(Context& ctx, std::string_view package, int withhash) {
  if (package.size() < 4) return 0;
  const std::string folder(package.substr(0, package.size() - 4));
  // Only a source folder inside content/ can belong to the author.
  if (!isplainfilename(folder)) return 0;
  const std::filesystem::path source = ctx.workdir / "content" / folder / "environment.txt";
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return 0;
  if (withhash != 1) return 1;
  std::ifstream in(source, std::ios::binary);
  if (!in) return 0;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const Package* loaded = ctx.pools.package(kEnvPool);
  if (!loaded) return 0;
  return sha3_256_hex(bytes) == readpackentry(*loaded, "hash") ? 1 : 0;
}

}  // namespace ambiora
