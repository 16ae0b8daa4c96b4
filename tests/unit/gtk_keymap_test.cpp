/*
 * Checks how hardware key codes from GTK become the program's own key codes: a table of known
 * pairs, some codes that have no key, and a sweep over a wide range for results that would not fit
 * a key snapshot.
 */
#include <gtest/gtest.h>

#include "platform/gtk/keymap.h"

namespace ambiora {
namespace {

TEST(GtkKeymap, MapsHardwareCodesToKeyCodes) {
  struct Case {
    unsigned hardware;
    int code;
  };
  // X key codes as a standard evdev keyboard sends them.
  const Case cases[] = {
      {9, keys::Escape},
      {10, keys::Digit1},
      {22, keys::Backspace},
      {23, keys::Tab},
      {24, keys::Q},
      {36, keys::Enter},
      {37, keys::LeftControl},
      {50, keys::LeftShift},
      {62, keys::RightShift},
      {65, keys::Space},
      {71, keys::F5},
      {49, keys::Grave},
      {61, 53 /* slash */},
      {96, 88 /* F12 */},
      {105, keys::RightControl},
      {110, keys::Home},
      {111, keys::Up},
      {112, keys::PageUp},
      {113, keys::Left},
      {114, keys::Right},
      {115, keys::End},
      {116, keys::Down},
      {117, keys::PageDown},
      {119, keys::Delete},
      {104, 156 /* keypad Enter */},
      {108, 184 /* right Alt */},
      {118, 210 /* Insert */},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_code_from_hardware(c.hardware), c.code) << "hardware code " << c.hardware;
}

TEST(GtkKeymap, UnknownCodesGiveMinusOne) {
  // Hardware codes lie 8 above the input codes, so 97 is input 89. The values 0 and 7 lie below
  // that offset, where subtracting 8 from an unsigned number would wrap to a huge one.
  for (unsigned hardware : {0u, 7u, 8u, 97u /* input 89 */, 121u /* mute */, 255u, 600u})
    EXPECT_EQ(key_code_from_hardware(hardware), -1) << "hardware code " << hardware;
}

TEST(GtkKeymap, EveryCodeFitsTheSnapshot) {
  for (unsigned hardware = 0; hardware < 1024; ++hardware) {
    int code = key_code_from_hardware(hardware);
    // Zero is refused as well as kCount and above, so a result other than -1 can index the
    // snapshot directly.
    EXPECT_TRUE(code == -1 || (code > 0 && code < keys::kCount)) << hardware;
  }
}

}  // namespace
}  // namespace ambiora
