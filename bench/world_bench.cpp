// The tile grid's lookups, loading and checking a big definition file, and compiling a big
// source folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/loading.h"
#include "app/startup.h"
#include "discarding_audio.h"
#include "objects/object_kinds.h"
#include "package/compile.h"
#include "package/package.h"
#include "platform/headless/headless_platform.h"
#include "world/definition_check.h"
#include "world/loader.h"
#include "world/tile_grid.h"

namespace ambiora {
namespace {

// The fixed seed gives one build the same map on every run, so timings can be compared. Boxes
// start at 0 to 2000 in x and y and 0 to 19 in z, and reach up to 12 further in x and y but at
// most 2 in z. The tile names cycle through stone0 to stone6.
TileGrid random_map(int boxes) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> coord(0, 2000), size(0, 12);
  TileGrid grid(true);
  for (int i = 0; i < boxes; ++i) {
    const int64_t x = coord(rng), y = coord(rng), z = coord(rng) % 20;
    grid.add_3d(x, x + size(rng), y, y + size(rng), z, z + size(rng) % 3,
                "stone" + std::to_string(i % 7));
  }
  return grid;
}

// Points are drawn from the same ranges as the box corners in random_map, but with another seed,
// so they don't simply repeat those corners. They are made before the timed loop to keep the
// random generator's cost out of it.
std::vector<std::array<int64_t, 3>> random_points() {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int64_t> coord(0, 2000);
  std::vector<std::array<int64_t, 3>> points(4096);
  for (auto& p : points) p = {coord(rng), coord(rng), coord(rng) % 20};
  return points;
}

void BM_TileLookupIndex(benchmark::State& state) {
  const TileGrid grid = random_map(int(state.range(0)));
  const auto points = random_points();
  size_t i = 0;
  (void)grid.at(0, 0, 0);  // builds the index outside the timing
  for (auto _ : state) {
    // The mask wraps the index only because the number of points, 4096, is a power of two: after
    // point 4095 comes point 0. Changing the size in random_points means changing the mask here
    // and in BM_TileLookupScan.
    const auto& p = points[i++ & 4095];
    benchmark::DoNotOptimize(grid.at(p[0], p[1], p[2]));
  }
}
BENCHMARK(BM_TileLookupIndex)->Arg(100)->Arg(1000)->Arg(10000);

// Both seeds are fixed, so this asks the same questions of the same map as BM_TileLookupIndex, and
// the two can be compared at each box count.
void BM_TileLookupScan(benchmark::State& state) {
  const TileGrid grid = random_map(int(state.range(0)));
  const auto points = random_points();
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = points[i++ & 4095];
    benchmark::DoNotOptimize(grid.scan(p[0], p[1], p[2]));
  }
}
BENCHMARK(BM_TileLookupScan)->Arg(100)->Arg(1000)->Arg(10000);

// The process id keeps two runs at the same time out of each other's files. Within one process the
// same name gives the same folder, so each benchmark passes its own name and removes the folder
// when it ends.
std::filesystem::path temp_folder(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("ambiora_bench_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// A map of the given number of object lines of every common kind.
std::string big_definition(int lines) {
  std::string text = "mode\t3d\r\nmaxx\t5000\r\nmaxy\t5000\r\nmaxz\t50\r\nstarting_health\t100\r\n";
  for (int i = 0; i < lines; ++i) {
    const std::string x = std::to_string(i % 5000), y = std::to_string((i / 5000) * 3);
    switch (i % 10) {
      case 0:
        text += "platform\t" + x + "\t" + x + "\t" + y + "\t" + y + "\t0\tstone";
        break;
      case 1:
        text += "block\t" + x + "\t" + x + "\t" + y + "\t" + y + "\t0\t2\twood=dark";
        break;
      case 2:
        text += "zone\t" + x + "\t" + x + "\t" + y + "\t" + y + "\t0\t5\thall " + x;
        break;
      case 3:
        text += "door\t" + x + "\t" + y + "\t1\t" + x + "\t" + y +
                "\t4\tdoor.ogg\topen.ogg\tarrive.ogg\tnone\t200\t1";
        break;
      case 4:
        text += "sign\t" + x + "\t" + y + "\t0\tA sign at " + x;
        break;
      case 5:
        text += "item\t" + x + "\t" + y + "\t0\tkey\ta key\tkey.ogg\tpickup.ogg";
        break;
      case 6:
        text += "amb\t" + x + "\t" + x + "\t" + y + "\t" + y + "\t0\t3\twind.ogg\t100\t-10";
        break;
      case 7:
        text += "timer\t" + x + "\t" + x + "\t" + y + "\t" + y + "\t0\t1\t1000\t1\tnone\tnone\t5";
        break;
      case 8:
        text += "trigger\t" + x + "\t" + x + "\t" + y + "\t" + y + "\t0\t1\t1\t2\tnone\t10\t-1";
        break;
      default:
        text += "walkspeed\t" + x + "\t" + x + "\t" + y + "\t" + y + "\t0\t1\trandom(100,300)";
        break;
    }
    // The cases leave their line open; this ends it, so each pass adds exactly one definition
    // line.
    text += "\r\n";
  }
  return text;
}

// The package is written once, before timing. It holds only the definition, so the sounds its
// lines name are not in it.
void BM_LoadDefinition(benchmark::State& state) {
  const int lines = int(state.range(0));
  const auto dir = temp_folder("load" + std::to_string(lines));
  std::filesystem::create_directories(dir / "env");
  const std::string text = big_definition(lines);
  PackageWriter writer(PackageKey::defaults());
  writer.create((dir / "env" / "big.env").string());
  writer.add("environment.txt",
             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  writer.close();

  HeadlessPlatform hp;
  // A limit this far off keeps the headless window from closing for idleness during a long load.
  hp.window.idle_close_ms = int64_t(1) << 60;
  Context ctx(hp.platform(), AppConfig{});
  ctx.work_dir = dir;
  create_pools(ctx);
  for (auto _ : state) {
    // Each pass starts from an empty world and cleared pools, otherwise objects and sounds of the
    // previous load would pile up. This clearing is part of the measured time.
    ctx.world = World();
    ctx.pools.clear(0);
    ctx.pools.clear(1);
    const Next next = load_environment(ctx, ToLoad{"big.env"});
    if (!std::holds_alternative<ToGame>(next)) state.SkipWithError("load failed");
  }
  state.counters["lines"] = lines;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadDefinition)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The end of a load with 1,201 ambience loops playing in pool 0 (six files, as a map repeats its
// few ambience sounds): every slot of every registered file is rewound, given its volume and
// resumed. The argument is the number of registered ambience lines (a big map registers one per
// amb line, long after the pool is full).
void BM_StartAmbience(benchmark::State& state) {
  const auto dir = temp_folder("ambience");
  const std::vector<uint8_t> tone = [] {
    // A 44-byte header and 4410 zero bytes of sound: at 44100 bytes a second, a tenth of a second
    // of silence.
    std::vector<uint8_t> wav(44 + 4410, 0);
    // Eleven 32-bit words make up the 44 bytes. Some pack two 16-bit fields, the first in the low
    // half, so copying them as they lie in memory needs a little-endian machine.
    const uint32_t header[] = {0x46464952, uint32_t(36 + 4410), 0x45564157, 0x20746d66,
                               16,         0x00010001,          22050,      44100,
                               0x00100002, 0x61746164,          4410};
    std::memcpy(wav.data(), header, sizeof header);
    return wav;
  }();
  for (int f = 0; f < 6; ++f)
    std::ofstream(dir / ("amb" + std::to_string(f) + ".wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size()));

  HeadlessPlatform hp;
  DiscardingAudio audio;
  // Put together by hand instead of through hp.platform(), so that the discarding audio takes the
  // place of the headless one, whose call log would grow with every sound.
  Platform platform{hp.clock, hp.window, hp.reader, audio, hp.shell, hp.http, hp.braille};
  Context ctx(platform, AppConfig{});
  create_pools(ctx);
  ctx.pools.set_base_folder(0, dir.string());
  for (int i = 0; i <= 1200; ++i)
    ctx.pools.play_3d(0, {.file = "amb" + std::to_string(i % 6) + ".wav", .loop = true},
                      {.source = {i % 40, i / 40, 0}});
  // Names cycle through the six files and volumes through 0 to -19, so with 250000 entries each
  // file is registered more than 41000 times.
  std::deque<AmbienceStart> registered;
  for (int64_t i = 0; i < state.range(0); ++i)
    registered.push_back({"amb" + std::to_string(i % 6) + ".wav", double(-(i % 20))});
  for (auto _ : state) {
    state.PauseTiming();
    // The list is refilled before each pass, so every timed call starts from the same
    // registrations. The copy is large and therefore kept out of the timing.
    ctx.world.records.ambience_starts = registered;
    state.ResumeTiming();
    start_ambience(ctx);
  }
  // Slots count from 0, so the highest one in use plus one is the number of sounds: 1200 + 1 =
  // 1201.
  state.counters["sounds"] = ctx.pools.highest(0) + 1;
  ctx.pools.clear(0);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartAmbience)->Arg(1200)->Arg(250000)->Unit(benchmark::kMillisecond);

// The authors' checker on the same file as BM_LoadDefinition, as a source folder holding the
// sounds it names: every line read with a report, then the folder, map and travel checks.
void BM_CheckDefinition(benchmark::State& state) {
  const int lines = int(state.range(0));
  const auto dir = temp_folder("check" + std::to_string(lines));
  const auto source = dir / "content" / "big";
  std::filesystem::create_directories(source);
  std::ofstream(source / "environment.txt", std::ios::binary) << big_definition(lines);
  // These are the six sound names big_definition writes. A new name there needs a file here, or
  // the checker would be measured on a folder lacking it.
  for (const char* sound :
       {"door.ogg", "open.ogg", "arrive.ogg", "key.ogg", "pickup.ogg", "wind.ogg"})
    std::ofstream(source / sound, std::ios::binary) << std::string(1000, 's');
  size_t findings = 0;
  for (auto _ : state) {
    std::string error;
    // Listing the folder is repeated in each pass and so counts towards the time, together with
    // the check itself.
    const auto files = folder_files(source, error);
    if (!files) state.SkipWithError("cannot list the folder");
    findings = check_environment(*files, {"big.env", dir / "env"}, definition_keys()).size();
  }
  state.counters["lines"] = lines;
  state.counters["findings"] = double(findings);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CheckDefinition)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 files of 1 MB that look like sound: a slowly varying wave with a little noise.
void BM_CompileFolder(benchmark::State& state) {
  const auto dir = temp_folder("compile");
  const auto source = dir / "content" / "big";
  std::filesystem::create_directories(source);
  std::mt19937 rng(3);
  std::vector<uint8_t> data(1 << 20);
  for (int f = 0; f < 100; ++f) {
    // Values stay between 128 - 100 - 4 = 24 and 128 + 100 + 4 = 232, so the conversion to a byte
    // never wraps. The wave quickens with f, from about 628 bytes a period to about 58, and the
    // noise runs on from file to file, so the files differ.
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = uint8_t(128 + 100 * std::sin(double(i) * (0.01 + f * 0.001)) + int(rng() % 9) - 4);
    std::ofstream(source / ("sound" + std::to_string(f) + ".ogg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  // The definition is kept tiny so that the sound files make up nearly all of the work.
  std::ofstream(source / "environment.txt", std::ios::binary) << "mode\t2d\r\nmaxx\t10\r\nmaxy\t10";
  uint64_t bytes = 0;
  for (auto _ : state) {
    // The package goes beside the content folder, not into the source, so a later pass does not
    // find it among its input.
    const CompileResult r =
        compile_folder(source, dir / "big.env", PackageKey::defaults(), [](bool) {});
    bytes += r.total;
  }
  // The totals are summed over all passes, as the library divides them by the whole measured time
  // to report a rate.
  state.SetBytesProcessed(int64_t(bytes));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CompileFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ambiora
