// The floor of a load: what any loader of a definition file must do, and nothing more. It reads
// the definition entry of a package (unpack, decipher, decode), splits it into lines and columns,
// reads every line into its record and stores the record in its list, as the program's loader
// does, but starts no sound, plays no loading tick and handles no window. The loading benchmark
// measures the real program against this in the same run.
//
//   ambiora_load_floor PACKAGE [RUNS]
//
// Prints the best time of RUNS (default 3) in milliseconds and the records stored.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <variant>

#include "objects/object_kinds.h"
#include "package/package.h"
#include "package/text_decode.h"
#include "world/apply_line.h"
#include "world/definition.h"
#include "world/world.h"

namespace ambiora {
namespace {

// Puts each record where the object modules put it (newest first or in declaration order).
struct Store {
  World& world;
  Records& r = world.records;
  void operator()(Door& d) { r.doors.push_front(std::move(d)); }
  void operator()(Timer& t) { r.timers.push_front(std::move(t)); }
  void operator()(Trigger& t) { r.triggers.push_front(std::move(t)); }
  void operator()(ElevatorPanel& p) { r.panels.push_back(std::move(p)); }
  void operator()(SignLine& s) {
    Sign sign;
    sign.x = s.x, sign.y = s.y, sign.z = s.z;
    sign.text = std::move(s.text);
    sign.press_sound = std::move(s.press_sound);
    sign.loop_sound = std::move(s.loop_sound);
    r.signs.push_front(std::move(sign));
  }
  void operator()(TravelPointLine& t) { r.travel_points.push_front(std::move(t.point)); }
  void operator()(Checkpoint& c) { r.checkpoints.push_back(std::move(c)); }
  void operator()(Item& i) { r.items.push_back(std::move(i)); }
  void operator()(BeltLine& b) {
    r.belts.push_front(Belt{b, b.interval, b.direction, 0});
    world.tiles.add_3d(b.x1, b.x2, b.y1, b.y2, b.z1, b.z2, b.tile);
  }
  void operator()(RandomAmbience& a) { r.random_ambiences.push_front(std::move(a)); }
  void operator()(Hazard& h) { r.hazards.push_front(std::move(h)); }
  void operator()(TileSpeed& t) { r.tile_speeds.push_front(std::move(t)); }
  void operator()(WalkSpeed& w) { r.walk_speeds.push_front(std::move(w)); }
  void operator()(AmbienceLine& a) {
    if (!a.file.empty()) r.ambience_starts.push_back({std::move(a.file), double(a.volume)});
  }
};

// One load of the package's environment.txt into world; the records stored, or -1.
int64_t load_once(const std::string& path, World& world) {
  const std::unique_ptr<Package> package = Package::open(path, PackageKey::defaults());
  if (!package) return -1;
  const Package::Entry* entry = package->find_nocase("environment.txt");
  if (!entry) return -1;
  auto bytes = package->read(*entry);
  if (!bytes) return -1;
  const DecodedText decoded(std::move(*bytes));
  const std::string_view text = decoded.view();
  std::mt19937_64 rng(1);
  const DrawRandom draw = [&rng](int64_t a, int64_t b) {
    return std::uniform_int_distribution<int64_t>(std::min(a, b), std::max(a, b))(rng);
  };
  const KeyTable& keys = definition_keys();
  int64_t stored = 0;
  for_each_line(text, [&](std::string_view line) {
    if (std::optional<ObjectLine> object =
            apply_world_line(keys, world, nullptr, DefinitionLine(line, draw), StartPosition{})) {
      std::visit(Store{world}, *object);
      ++stored;
    }
  });
  return stored;
}

}  // namespace
}  // namespace ambiora

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PACKAGE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  double best = -1;
  int64_t stored = 0;
  for (int run = 0; run < runs; ++run) {
    // The world outlives the timing: the program keeps its records too.
    auto world = std::make_unique<ambiora::World>();
    const auto from = std::chrono::steady_clock::now();
    stored = ambiora::load_once(argv[1], *world);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    if (stored < 0) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    if (best < 0 || ms < best) best = ms;
  }
  std::printf("%.0f %lld\n", best, static_cast<long long>(stored));
  return 0;
}
