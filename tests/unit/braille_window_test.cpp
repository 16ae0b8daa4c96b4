/*
 * Checks how text is cut into display-width windows and how a reader steps between them. Offsets
 * and lengths count display cells, not bytes, so a step cannot land inside a multi-byte character.
 */
#include "platform/braille_window.h"

#include <gtest/gtest.h>

namespace ambiora {
namespace {

TEST(BrailleWindow, ShowsWholeCharactersPaddedToTheDisplay) {
  struct Case {
    std::string_view text;
    size_t offset, cells;
    std::string_view want;
  };
  const Case cases[] = {
      {"Main Menu", 0, 12, "Main Menu   "},
      {"Main Menu", 5, 4, "Menu"},
      {"Main Menu", 20, 3, "   "},
      {"\xE2\x88\x92"
       "6 dB",
       0, 6,
       "\xE2\x88\x92"
       "6 dB "},  // a minus sign is one cell
      {"\xE2\x88\x92"
       "6 dB",
       1, 2, "6 "},
      {"a\xFF"
       "b",
       0, 4, "a?b "},             // a damaged byte takes one cell
      {"\xE2\x88", 0, 3, "?? "},  // so does a character cut short
  };
  // Offset 1 into the minus sign text skips all three of its bytes and gives "6 ", and an offset
  // past the end gives blanks.
  for (const Case& c : cases)
    EXPECT_EQ(braille_window(c.text, c.offset, c.cells), c.want) << c.text << " @" << c.offset;
  EXPECT_EQ(braille_length("\xE2\x88\x92"
                           "6"),
            2u);
}

TEST(BrailleWindow, MovesByAWholeDisplayAndStaysOnTheText) {
  const std::string text(95, 'x');
  // From 80 a further step would reach 120, past the 95 cells, so the offset is kept; going back
  // from 30 stops at 0.
  EXPECT_EQ(next_braille_window(text, 0, 40), 40u);
  EXPECT_EQ(next_braille_window(text, 40, 40), 80u);
  EXPECT_EQ(next_braille_window(text, 80, 40), 80u);  // the last window stays
  EXPECT_EQ(next_braille_window("short", 0, 40), 0u);
  EXPECT_EQ(previous_braille_window(80, 40), 40u);
  EXPECT_EQ(previous_braille_window(30, 40), 0u);
}

}  // namespace
}  // namespace ambiora
