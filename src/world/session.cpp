#include "world/session.h"

#include <algorithm>
#include <limits>

namespace ambiora {

Session::Session(Platform& platform, const PackageKey& package_key)
    : platform(platform),
      package_key(package_key),
      keyboard(platform.window),
      pools(platform.audio, package_key),
      rng(std::random_device{}()) {}

void Session::pump() {
  platform.window.wait_event(1);
  if (platform.window.close_requested()) throw ShutdownRequested{};
}

bool Session::poll() {
  const int64_t at = now();
  const bool new_millisecond = at != last_poll_ms_;
  if (new_millisecond) {
    last_poll_ms_ = at;
    platform.window.wait_event(0);
  }
  if (platform.window.close_requested()) throw ShutdownRequested{};
  return new_millisecond;
}

int64_t Session::random(int64_t a, int64_t b) {
  int64_t lo = std::min(a, b), hi = std::max(a, b);
  // Work in unsigned arithmetic so the span of any two 64-bit bounds fits without overflow.
  uint64_t span = uint64_t(hi) - uint64_t(lo);
  uint64_t offset = span == std::numeric_limits<uint64_t>::max()
                        ? uint64_t(rng())
                        : std::uniform_int_distribution<uint64_t>(0, span)(rng);
  return int64_t(uint64_t(lo) + offset);
}

}  // namespace ambiora
