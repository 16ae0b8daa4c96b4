#include "platform/key_latch.h"

namespace ambiora {

void KeyLatch::press(int code) {
  if (code < 0 || code >= keys::kCount) return;
  if (!held_[code]) tapped_[code] = true;
  held_[code] = true;
}

void KeyLatch::release(int code) {
  if (code < 0 || code >= keys::kCount) return;
  if (held_[code]) released_[code] = true;
  held_[code] = false;
}

void KeyLatch::release_all() {
  for (int code = 0; code < keys::kCount; ++code) release(code);
}

KeySnapshot KeyLatch::take() {
  KeySnapshot snap;
  // A key counts as down when it is held now or was pressed at any moment since the last look.
  snap.down = held_ | tapped_;
  // Releases: those that happened since the last look for keys that the last snapshot showed
  // as down, plus the releases owed for taps shown as down last time. A tap that is shown as
  // down now owes its release to the next snapshot instead.
  std::bitset<keys::kCount> tap_now = tapped_ & ~held_;
  snap.released = (released_ & shown_down_ & ~tap_now) | owed_release_;
  owed_release_ = tap_now;
  shown_down_ = snap.down;
  tapped_.reset();
  released_.reset();
  return snap;
}

}  // namespace ambiora
