#pragma once
#include <array>
#include <bitset>

#include "platform/keys.h"

namespace ambiora {

// What one keyboard snapshot says: which keys are down, and which were released since the
// previous snapshot (each release is reported exactly once).
struct KeySnapshot {
  std::bitset<keys::kCount> down;
  std::bitset<keys::kCount> released;
};

// Turns press and release events into snapshots. A key pressed and released between two
// snapshots shows as down in the next snapshot and as released in the one after, so a quick
// tap is never lost.
class KeyLatch {
 public:
  void press(int code);
  void release(int code);
  // Releases every key (the window lost the focus).
  void release_all();
  KeySnapshot take();

 private:
  std::bitset<keys::kCount> held_;          // physically down now
  std::bitset<keys::kCount> tapped_;        // went down since the last snapshot
  std::bitset<keys::kCount> released_;      // went up since the last snapshot
  std::bitset<keys::kCount> shown_down_;    // reported down by the last snapshot
  std::bitset<keys::kCount> owed_release_;  // a tap shown as down: its release is due next time
};

}  // namespace ambiora
