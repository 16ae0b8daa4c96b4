#pragma once
// Test scripts that react to what the program says: each action runs once, in turn, after its
// text has been said a given number of times and a delay has passed. Shared by the scenario and
// the online tests.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace ambiora::testing {

struct Cue {
  std::string text;
  size_t occurrence = 1;
  int64_t delay_ms = 0;
  std::function<void()> action;
};

// Runs the cues on the window's waits; spoken() gives everything said so far.
inline void follow(HeadlessWindow& window, Clock& clock,
                   std::function<std::vector<std::string>()> spoken, std::vector<Cue> cues) {
  struct State {
    std::vector<Cue> cues;
    size_t next = 0;
    int64_t due = -1;
  };
  auto state = std::make_shared<State>(State{std::move(cues)});
  window.on_wait = [&clock, spoken = std::move(spoken), state] {
    State& s = *state;
    if (s.next == s.cues.size()) return;
    Cue& cue = s.cues[s.next];
    if (s.due < 0) {
      std::vector<std::string> said = spoken();
      if (size_t(std::count(said.begin(), said.end(), cue.text)) >= cue.occurrence)
        s.due = clock.now_ms() + cue.delay_ms;
    }
    if (s.due >= 0 && clock.now_ms() >= s.due) {
      s.due = -1;
      ++s.next;
      cue.action();
    }
  };
}

}  // namespace ambiora::testing
