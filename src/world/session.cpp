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
  end_pass();
  if (platform.window.wait_event(1)) event_since_pass_ = true;
  if (platform.window.close_requested()) throw ShutdownRequested{};
}

void Session::wait_until(int64_t due_ms) {
  end_pass();
  // An event that a wait within the last pass took (a pause) is this pass's to see, and while
  // the last snapshot shows a key down or a release, the passes go on every millisecond as
  // they always have (a held key repeats, a press after a release is reported a pass later):
  // no waiting for another event in either case.
  if (event_since_pass_ || (platform.window.foreground() && !keyboard.quiet())) due_ms = now();
  event_since_pass_ = false;
  // What no window event announces (the screen reader giving up, a background answer) is still
  // looked at a few times a second.
  due_ms = std::min(due_ms, now() + kLongestRest);
  for (;;) {
    int timeout = Window::kUntilEvent;
    if (due_ms != kNothingDue)
      timeout = int(std::clamp<int64_t>(due_ms - now(), 1, std::numeric_limits<int>::max()));
    const bool handled = platform.window.wait_event(timeout);
    if (platform.window.close_requested()) throw ShutdownRequested{};
    // The toolkit's own timers may end a wait early: only an event or the due time end it.
    if (handled || (due_ms != kNothingDue && now() >= due_ms)) return;
  }
}

bool Session::poll() {
  const int64_t at = now();
  const bool new_millisecond = at != last_poll_ms_;
  if (new_millisecond) {
    // Work that polls (a load) passes once per millisecond: what it said goes out first.
    end_pass();
    last_poll_ms_ = at;
    if (platform.window.wait_event(0)) event_since_pass_ = true;
  }
  if (platform.window.close_requested()) throw ShutdownRequested{};
  return new_millisecond;
}

int64_t Session::random(int64_t a, int64_t b) {
  int64_t lo = std::min(a, b), hi = std::max(a, b);
  // Work in unsigned arithmetic so the span of any two 64-bit bounds fits without overflow.
  uint64_t span = uint64_t(hi) - uint64_t(lo);
  // With bounds 5 and -2, lo is -2 and span 7, so offsets 0 to 7 give -2 to 5.
  uint64_t offset = span == std::numeric_limits<uint64_t>::max()
                        ? uint64_t(rng())
                        : std::uniform_int_distribution<uint64_t>(0, span)(rng);
  return int64_t(uint64_t(lo) + offset);
}

}  // namespace ambiora
