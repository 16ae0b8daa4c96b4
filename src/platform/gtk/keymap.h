#pragma once
// From the X server's hardware key code to Ambiora's physical key code. X key codes are the
// Linux input codes plus 8; the main block's input codes equal the keyboard scan codes, and the
// extended keys (arrows, the editing block, right-hand modifiers) get their scan code + 128.
// Kept free of GTK so that it can be tested on its own.
#include <array>
#include <utility>

#include "platform/keys.h"

namespace ambiora {

// Linux input code -> key code, for the keys outside the main block.
inline constexpr std::array<std::pair<int, int>, 18> kExtendedKeys{{
    {96, 156},  // keypad Enter
    {97, keys::RightControl},
    {98, 181},   // keypad /
    {99, 183},   // Print Screen / SysRq
    {100, 184},  // right Alt
    {102, keys::Home},
    {103, keys::Up},
    {104, keys::PageUp},
    {105, keys::Left},
    {106, keys::Right},
    {107, keys::End},
    {108, keys::Down},
    {109, keys::PageDown},
    {110, 210},  // Insert
    {111, keys::Delete},
    {125, 219},  // left Super
    {126, 220},  // right Super
    {127, 221},  // Menu
}};

// The key code for an X hardware key code, or -1 for keys Ambiora does not know.
constexpr int key_code_from_hardware(unsigned hardware_keycode) {
  if (hardware_keycode < 8) return -1;
  int input_code = static_cast<int>(hardware_keycode) - 8;
  if (input_code >= 1 && input_code <= 88) return input_code;  // main block, F1..F12, keypad
  for (const auto& [from, to] : kExtendedKeys)
    if (from == input_code) return to;
  return -1;
}

}  // namespace ambiora
