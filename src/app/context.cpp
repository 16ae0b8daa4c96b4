/*
 * Builds a run's context around the platform, and gives the session event pumping, speech and
 * random numbers.
 */
#include "app/context.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ambiora {

// pools reads this->config because the parameter has already been moved from.
Context::Context(Platform& platform, AppConfig config)
    : platform(platform),
      config(std::move(config)),
      speech(platform),
      keyboard(platform.window),
      pools(platform.audio, this->config.package_key),
      rng(std::random_device{}()) {}

void Context::pump() {
  platform.window.wait_event(1);
  if (platform.window.close_requested()) throw ShutdownRequested{};
}

void Context::speak(std::string_view text) {
  speech.speak(text, speech_mode);
}

// Both bounds are included and may come in either order: (109, 94) gives lo 94, span 15 and
// results from 94 to 109.
int64_t Context::random(int64_t a, int64_t b) {
  int64_t lo = std::min(a, b), hi = std::max(a, b);
  // Work in unsigned arithmetic so the span of any two 64-bit bounds fits without overflow.
  uint64_t span = uint64_t(hi) - uint64_t(lo);
  uint64_t offset = span == std::numeric_limits<uint64_t>::max()
                        ? uint64_t(rng())
                        : std::uniform_int_distribution<uint64_t>(0, span)(rng);
  return int64_t(uint64_t(lo) + offset);
}

}  // namespace ambiora
