// One game frame and one scan on a large map: 10,000 tile boxes and 1,000 records of every kind,
// and the frame on the same world made 10 and 100 times bigger (as many boxes and records, on a
// map as many times larger, with timers and random ambience as many times slower, so that as
// much falls due every second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "app/context.h"
#include "app/game_loop.h"
#include "app/startup.h"
#include "game/location_report.h"
#include "platform/headless/headless_platform.h"
#include "platform/keys.h"

namespace ambiora {
namespace {

struct BigWorld {
  HeadlessPlatform hp;
  // Takes the platform of hp, so hp must stay declared above it: members are built in the order of
  // their declaration.
  Context ctx{hp.platform(), AppConfig{}};

  explicit BigWorld(int64_t scale = 1) {
    hp.window.idle_close_ms = INT64_MAX / 2;
    create_pools(ctx);
    World& w = ctx.world;
    // The side grows with the square root of the scale: the same density of everything.
    const int64_t boxes_per_side = int64_t(std::lround(100 * std::sqrt(double(scale))));
    const int64_t side = boxes_per_side * 10;
    w.settings.mode = MapMode::ThreeD;
    w.settings.max_x = w.settings.max_y = side - 1;
    w.settings.max_z = 10;
    // boxes_per_side squared boxes of 10 x 10 tiles, each its own tile name.
    for (int64_t bx = 0; bx < boxes_per_side; ++bx)
      for (int64_t by = 0; by < boxes_per_side; ++by)
        w.tiles.add_3d(bx * 10, bx * 10 + 9, by * 10, by * 10 + 9, 0, 0,
                       "tile" + std::to_string((bx * 7 + by) % 37));
    Records& r = w.records;
    const int64_t records = 1000 * scale;
    for (int64_t i = 0; i < records; ++i) {
      // Spread over the map, and over the interval: timers fall due one after another.
      int64_t x = (i * 37) % side, y = ((i * 91) + (i / side) * 13) % side;
      const int64_t interval = 1000 * scale;
      r.timers.push_front(Timer{x, x + 3, y, y + 3, 0, 1, interval, TimerKind::Harm, 1, "none",
                                "none", -(i % interval)});
      r.triggers.push_front(Trigger{x, x + 2, y, y + 2, 0, 1, TriggerAction::LowerJumpHeight, 1, -1,
                                    0, TriggerCondition::Step, "none", -1, 1});
      Door d;
      d.x1 = x, d.y1 = y, d.x2 = x + 5, d.y2 = y;
      r.doors.push_front(d);
      r.panels.push_back(ElevatorPanel{});
      r.walk_speeds.push_front(WalkSpeed{x, x + 4, y, y + 4, 0, 1, 200, -1});
      r.tile_speeds.push_front(TileSpeed{"tile" + std::to_string(i % 50), 180, -1});
      r.belts.push_front(Belt{x, x + 1, y, y, 0, 0, 500, BeltDirection::PlusX, 0});
      RandomAmbience ambience{x,   x + 9, y, y + 9, 0, 0, 1000 * scale, 5000 * scale,
                              "r", 1,     3, ".ogg"};
      ambience.last_play = -(i % (1000 * scale));
      ambience.delay = ctx.random(ambience.min_delay, ambience.max_delay);
      r.random_ambiences.push_front(ambience);
      r.hazards.push_front(Hazard{x + 1, x + 2, y + 1, y + 2, 0, 0, "", ""});
      Sign sign;
      sign.x = x, sign.y = y + 1, sign.text = "a sign";
      r.signs.push_front(sign);
      Item item;
      item.x = x + 2, item.y = y, item.description = "a thing";
      r.items.push_back(item);
      TravelPoint point;
      point.x = x, point.y = y + 2;
      r.travel_points.push_front(point);
      Checkpoint checkpoint;
      checkpoint.x = x + 3, checkpoint.y = y;
      r.checkpoints.push_back(checkpoint);
    }
    w.player.x = w.player.y = side / 2 + 5;
    // A living player: with no health the first frame's check_health would end the visit.
    w.settings.starting_health = w.player.health = 5000;
    enter_loop(ctx);
  }
};

void BM_GameFrame(benchmark::State& state) {
  BigWorld big(state.range(0));
  for (auto _ : state) {
    if (game_frame(big.ctx)) {
      state.SkipWithError("the game loop left the world");
      break;
    }
  }
  state.counters["records"] = double(big.ctx.world.records.timers.size());
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_ScanReport(benchmark::State& state) {
  BigWorld big;
  for (auto _ : state) benchmark::DoNotOptimize(scan_text(big.ctx, Direction::Right));
}
BENCHMARK(BM_ScanReport)->Unit(benchmark::kMicrosecond);

// F1 in the game: from the start of the frame that sees the key (the key may come at any moment
// of the frame before) to the help's title going out to the screen reader, on the big world.
class TitleClock : public SpeechListener {
 public:
  void on_utterance(std::string_view utterance, bool) override {
    if (utterance.starts_with("Game keys")) said_at = std::chrono::steady_clock::now();
  }
  std::chrono::steady_clock::time_point said_at;
};

void BM_HelpKeyToFirstText(benchmark::State& state) {
  BigWorld big;
  TitleClock clock;
  big.ctx.speech.add_listener(clock);
  HeadlessWindow& window = big.hp.window;
  for (auto _ : state) {
    const int64_t now = big.hp.clock.now_ms();
    window.press_at(now, keys::F1);
    window.release_at(now + 2, keys::F1);
    window.press_at(now + 3, keys::Escape);
    window.release_at(now + 5, keys::Escape);
    const auto frame_start = std::chrono::steady_clock::now();
    clock.said_at = {};
    if (game_frame(big.ctx)) {
      state.SkipWithError("the game loop left the world");
      break;
    }
    if (clock.said_at == std::chrono::steady_clock::time_point{}) {
      state.SkipWithError("the help was never said");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(clock.said_at - frame_start).count());
    big.hp.audio.calls.clear();
    for (int i = 0; i < 10; ++i) game_frame(big.ctx);  // the keys' releases are seen
  }
  big.ctx.speech.remove_listener(clock);
}
BENCHMARK(BM_HelpKeyToFirstText)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ambiora
