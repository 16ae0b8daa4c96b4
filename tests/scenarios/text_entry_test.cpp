// The spoken text entry and the message that waits for Enter.
#include "ui/text_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace ambiora {
namespace {

using testing::Harness;
using Said = std::vector<std::string>;

// Plays scripted keys into the blocking prompts input_text and notify on a headless window, then
// checks the returned text, the spoken lines and, in some tests, the clock. Keys are queued before
// the prompt is called, because the call does not return until a key or a window close ends it.
// The tests share one Harness per test, so speech and clock time run on from one prompt to the
// next, and enter() marks where its own speech begins for said() to read.
class TextEntryTest : public ::testing::Test {
 protected:
  // Types the script (each entry one key, or several keys pressed together), ends with Enter
  // unless told otherwise, and returns the result; said() is what was spoken after the prompt.
  std::string enter(std::string_view default_text, std::vector<std::vector<int>> script,
                    bool press_enter = true) {
    for (const auto& keys : script) {
      // An entry with no keys or more than two queues nothing.
      if (keys.size() == 1)
        h.window().tap(keys[0]);
      else if (keys.size() == 2)
        h.window().chord({keys[0], keys[1]});
    }
    if (press_enter) h.window().tap(keys::Enter);
    before = h.spoken().size();
    return input_text(h.ctx, "Name?", default_text);
  }
  Said said() const {
    Said all = h.spoken();
    // Index before is the prompt itself, so one more skips it: with before 0 and "Name?", "a", "b"
    // spoken, this gives "a", "b". It needs a finished enter() call, or the range would start past
    // the end.
    return Said(all.begin() + before + 1, all.end());
  }
  Harness h;
  size_t before = 0;
};

TEST_F(TextEntryTest, PromptOffersTheDefault) {
  EXPECT_EQ(enter("cave", {}), "cave");
  EXPECT_EQ(h.spoken()[before], "Name? Press enter for cave");
}

TEST_F(TextEntryTest, TypingReplacesTheDefault) {
  EXPECT_EQ(enter("cave", {{keys::A}, {keys::B}}), "ab");
  EXPECT_EQ(said(), (Said{"a", "b"}));
}

TEST_F(TextEntryTest, CursorKeyFirstKeepsTheDefaultForEditing) {
  // The cursor starts after the last letter; Left moves it before "e" and speaks that letter, so
  // "a" lands between "v" and "e".
  EXPECT_EQ(enter("cave", {{keys::Left}, {keys::A}}), "cavae");
  EXPECT_EQ(said(), (Said{"e", "a"}));
}

TEST_F(TextEntryTest, BackspaceAtTheStartSaysEnd) {
  EXPECT_EQ(enter("", {{keys::Backspace}}), "");
  EXPECT_EQ(said(), Said{"End"});
  EXPECT_EQ(enter("ab", {{keys::Home}, {keys::Backspace}}), "ab");
  EXPECT_EQ(said(), (Said{"a", "End"}));
}

TEST_F(TextEntryTest, RightSaysBlankOnlyWhenMovingPastTheLastCharacter) {
  // Three moves from "a": onto "b", past the end ("Blank"), then one with nowhere to go, which
  // says nothing.
  EXPECT_EQ(enter("ab", {{keys::Home}, {keys::Right}, {keys::Right}, {keys::Right}}), "ab");
  EXPECT_EQ(said(), (Said{"a", "b", "Blank"}));
}

TEST_F(TextEntryTest, ShiftGivesTheSecondColumn) {
  // The bare 6 is a key code, not a digit: it types "5", or "%" with Shift.
  EXPECT_EQ(enter("", {{keys::LeftShift, keys::A}, {keys::RightShift, 6}, {6}}), "A%5");
  EXPECT_EQ(said(), (Said{"A", "%", "5"}));
}

TEST_F(TextEntryTest, PunctuationIsSpokenByNameWhenTypedAndWhenDeleted) {
  EXPECT_EQ(enter("", {{51}, {keys::Backspace}, {keys::Space}}), " ");
  EXPECT_EQ(said(), (Said{"comma", "comma", "space"}));
}

TEST_F(TextEntryTest, CharactersOutsideTheAcceptedSetAreIgnored) {
  // backquote, Shift+[ (brace), Shift+, (less than)
  EXPECT_EQ(enter("", {{keys::Grave}, {keys::LeftShift, 26}, {keys::LeftShift, 51}}), "");
  EXPECT_EQ(said(), Said{});
}

TEST_F(TextEntryTest, TabInsertsATabWithoutTouchingTheDefault) {
  EXPECT_EQ(enter("ab", {{keys::Home}, {keys::Tab}}), "\tab");
  EXPECT_EQ(said(), (Said{"a", "tab"}));
  // Tab as the first key leaves the default still replaceable, so C then replaces everything, the
  // tab included.
  EXPECT_EQ(enter("ab", {{keys::Tab}, {keys::C}}), "c");
}

TEST_F(TextEntryTest, EscapeCancels) {
  // Canceling returns the marker text "-9999" and drops the typed "a".
  EXPECT_EQ(enter("cave", {{keys::A}, {keys::Escape}}, false), "-9999");
  EXPECT_EQ(h.last_spoken(), "Canceled");
}

TEST_F(TextEntryTest, ControlDeleteClearsAndUpReadsTheText) {
  EXPECT_EQ(enter("cave", {{keys::Up}, {keys::LeftControl, keys::Delete}, {keys::Down}}), "");
  EXPECT_EQ(said(), (Said{"cave", "All deleted.", "Empty"}));
}

TEST_F(TextEntryTest, EndSpeaksTheEmptyText) {
  EXPECT_EQ(enter("ab", {{keys::Home}, {keys::End}, {keys::C}}), "abc");
  EXPECT_EQ(said(), (Said{"a", "", "c"}));
}

TEST_F(TextEntryTest, HeldLeftRepeatsAfter300MsEvery45Ms) {
  std::vector<int64_t> times;
  size_t seen = 1;  // the prompt
  h.window().on_wait = [&] {
    auto all = h.spoken();
    // Stamps each new line with the clock at the first wait that finds it.
    for (; seen < all.size(); ++seen) times.push_back(h.hp.clock.now_ms());
  };
  h.window().press_at(20, keys::Left);
  h.window().release_at(520, keys::Left);
  h.window().tap(keys::Enter);
  EXPECT_EQ(input_text(h.ctx, "Name?", "abcdefghijklmnop"), "abcdefghijklmnop");
  // One move at once, then after 300 ms one every 45 ms (a pass takes 4 ms).
  ASSERT_GE(times.size(), 5u);
  EXPECT_GE(times[1] - times[0], 300);
  EXPECT_LT(times[1] - times[0], 305);
  for (size_t i = 2; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 45);
    // A repeat can come up to one pass late: 45 + 4 stays under 50, as 300 + 4 stays under 305
    // above.
    EXPECT_LT(times[i] - times[i - 1], 50);
  }
  EXPECT_EQ(h.spoken()[1], "p");
  EXPECT_EQ(h.spoken()[2], "o");
}

TEST_F(TextEntryTest, WindowCloseEndsTheEntry) {
  h.window().on_wait = [&] {
    // Fires only if a wait falls on exactly 40 ms, so a pass length that steps over 40 would never
    // request the close.
    if (h.hp.clock.now_ms() == 40) h.window().request_close();
  };
  EXPECT_THROW(input_text(h.ctx, "Name?"), ShutdownRequested);
}

TEST_F(TextEntryTest, NotifyRepeatsOnArrowsAndWaitsForEnter) {
  h.window().tap(keys::Down);
  h.window().tap(keys::Left);
  h.window().tap(keys::Enter);
  notify(h.ctx, "Done");
  EXPECT_EQ(h.spoken(), (Said{"Done; Press enter to continue.", "Done", "Done"}));
}

TEST_F(TextEntryTest, NotifyEndsOnEscapeAndTheKeyIsNotReportedAgain) {
  h.window().press(keys::Escape);  // held on into the next screen
  notify(h.ctx, "Oops");
  h.window().tap(keys::Enter);
  // An empty result, not "-9999", shows that the Escape still held down did not cancel this entry.
  EXPECT_EQ(input_text(h.ctx, "Name?"), "");
  EXPECT_FALSE(h.said("Canceled"));
}

TEST_F(TextEntryTest, PromptsAtRestWaitForTheNextKey) {
  // A minute in a text entry, then a minute in a message: each waits for its keys.
  h.window().press_at(60'000, keys::A);
  h.window().release_at(60'030, keys::A);
  h.window().press_at(60'100, keys::Enter);
  h.window().release_at(60'130, keys::Enter);
  EXPECT_EQ(input_text(h.ctx, "Name?"), "a");
  h.window().press_at(120'000, keys::Enter);
  h.window().release_at(120'030, keys::Enter);
  notify(h.ctx, "Done");
  EXPECT_GE(h.hp.clock.now_ms(), 120'000);
  // A few passes a second at rest (not one every millisecond).
  EXPECT_LT(h.window().waits(), 6'000) << h.window().waits();
}

TEST(Utilities, AbsintAndHassubfolder) {
  EXPECT_EQ(saturating_abs(-5), 5);
  EXPECT_EQ(saturating_abs(5), 5);
  // The positive value of INT64_MIN does not fit in 64 bits, so the result stops at the maximum.
  EXPECT_EQ(saturating_abs(INT64_MIN), INT64_MAX);
  Harness h;
  std::filesystem::create_directory(h.dir / "content");
  std::ofstream(h.dir / "file");
  EXPECT_EQ(has_subfolder(h.dir, "content"), 1);
  EXPECT_EQ(has_subfolder(h.dir, "Content"), 0);
  EXPECT_EQ(has_subfolder(h.dir, "file"), 0);
  EXPECT_EQ(has_subfolder(h.dir, "missing"), 0);
  EXPECT_EQ(has_subfolder(h.dir / "missing", "x"), 0);
}

}  // namespace
}  // namespace ambiora
