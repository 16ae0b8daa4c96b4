#pragma once
// The keyboard as the screens see it: one snapshot per pass, keys held, presses reported once
// (key_once, shared by all screens), and the character a pass typed.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ambiora {

class Keyboard {
 public:
  explicit Keyboard(Window& window) : window_(window) {}
  // Takes a fresh snapshot from the window.
  void snapshot();
  bool key_held(int code) const;
  // True when the last snapshot shows no key down and no key released.
  bool quiet() const { return snap_.down.none() && snap_.released.none(); }
  bool key_once(int code);
  // The character of the first typing key key_once reports in this pass ("" when none); either
  // Shift chooses the second column.
  std::string typed_char();
  // How many times a key went down, counted at the snapshots (a screen's own key repeat counts
  // too, through count_press): what tells speech that the user has moved on.
  uint64_t presses() const { return presses_; }
  void count_press() { ++presses_; }

 private:
  Window& window_;
  KeySnapshot snap_;
  uint64_t presses_ = 0;
  std::bitset<keys::kCount> reported_;
};

// The text with punctuation spelt out as the text entry speaks it ("," -> "comma", ...).
std::string key_name(std::string_view text);

}  // namespace ambiora
