// speak: the screen reader's calls in library mode, the text field in text mode, switching
// between them, and the game's Control key.
#include "ui/speech.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "platform/headless/headless_platform.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

// The reader's calls as short words: "load", "silence", "say:TEXT" (interrupting) or
// "queue:TEXT".
std::vector<std::string> calls_of(const RecordingReader& reader) {
  std::vector<std::string> out;
  for (const auto& call : reader.calls) {
    switch (call.kind) {
      case RecordingReader::Call::Load:
        out.push_back("load");
        break;
      case RecordingReader::Call::Silence:
        out.push_back("silence");
        break;
      case RecordingReader::Call::Output:
        out.push_back((call.interrupt ? "say:" : "queue:") + call.text);
        break;
    }
  }
  return out;
}

std::vector<std::string> eleven_silences_then(const std::string& text) {
  std::vector<std::string> out(11, "silence");
  out.push_back("say:" + text);
  return out;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Speech, LibraryModeLoadsOnceAndSilencesElevenTimesBeforeEachInterruptingOutput) {
  HeadlessPlatform hp;
  Speech speech(hp.platform());
  speech.speak("Main Menu", SpeechMode::ScreenReader);
  speech.speak("Load an environment", SpeechMode::ScreenReader);
  // The empty text silences what is being said and says nothing new.
  speech.speak("", SpeechMode::ScreenReader);
  std::vector<std::string> expected = {"load"};
  expected = joined(expected, eleven_silences_then("Main Menu"));
  expected = joined(expected, eleven_silences_then("Load an environment"));
  expected = joined(expected, eleven_silences_then(""));
  EXPECT_EQ(calls_of(hp.reader), expected);
  EXPECT_FALSE(hp.window.has_text_field());
}

TEST(Speech, TextModeFillsAndFocusesTheFieldAndSwitchingModesMovesTheOutput) {
  HeadlessPlatform hp;
  Speech speech(hp.platform());
  speech.speak("Main Menu", SpeechMode::Text);
  EXPECT_TRUE(hp.window.has_text_field());
  EXPECT_EQ(hp.window.field_text(), "Main Menu");
  EXPECT_TRUE(hp.window.field_focused());
  EXPECT_TRUE(hp.reader.calls.empty());  // text mode never loads the library

  speech.speak("", SpeechMode::Text);
  EXPECT_EQ(hp.window.field_text(), "");

  // The first text after a switch to library mode removes the field.
  speech.speak("Use text (more reliable)", SpeechMode::ScreenReader);
  EXPECT_FALSE(hp.window.has_text_field());
  EXPECT_EQ(calls_of(hp.reader),
            joined({"load"}, eleven_silences_then("Use text (more reliable)")));

  // And back: the field is made again; the library stays loaded and is not loaded twice.
  speech.speak("Main Menu", SpeechMode::Text);
  EXPECT_TRUE(hp.window.has_text_field());
  EXPECT_EQ(hp.window.field_text(), "Main Menu");
  hp.reader.calls.clear();
  speech.speak("Exit", SpeechMode::ScreenReader);
  EXPECT_EQ(calls_of(hp.reader), eleven_silences_then("Exit"));
}

TEST(Speech, ControlKeySilencesOnceOnlyAfterTheLibraryWasLoaded) {
  for (int key : {keys::LeftControl, keys::RightControl}) {
    GameWorld g(MapMode::TwoD, 20, 10);
    g.w.tiles.add_2d(0, 20, 0, 0, "grass");
    g.ctx.speech_mode = SpeechMode::Text;
    g.start();
    g.tap(key);
    EXPECT_TRUE(g.h.hp.reader.calls.empty()) << key;  // never loaded: nothing to silence

    g.ctx.speech_mode = SpeechMode::ScreenReader;
    g.ctx.speak("Orchard");
    g.h.hp.reader.calls.clear();
    g.tap(key);
    EXPECT_EQ(calls_of(g.h.hp.reader), std::vector<std::string>{"silence"}) << key;

    // Switched back to text mode, the loaded library is still silenced by the key.
    g.ctx.speech_mode = SpeechMode::Text;
    g.h.hp.reader.calls.clear();
    g.tap(key);
    EXPECT_EQ(calls_of(g.h.hp.reader), std::vector<std::string>{"silence"}) << key;
  }
}

}  // namespace
}  // namespace ambiora::testing
