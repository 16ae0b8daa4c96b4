// speak: one utterance per pass, cut off only by a key press; the screen reader's calls in
// library mode, the text field in text mode, switching between them, the move to the text
// field when the speech service cannot speak, and the game's Control key.
#include "ui/speech.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "load_fixture.h"
#include "package/compile.h"
#include "platform/headless/headless_platform.h"
#include "platform/keys.h"

namespace ambiora::testing {
namespace {

using Calls = std::vector<std::string>;

// The reader's calls as short words: "load", "silence", "say:TEXT" (interrupting) or
// "queue:TEXT" (said after what is being said).
Calls calls_of(const RecordingReader& reader) {
  Calls out;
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

Calls eleven_silences_then(const std::string& text) {
  Calls out(11, "silence");
  out.push_back("say:" + text);
  return out;
}

Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TextLog : SpeechListener {
  std::vector<std::string> texts;
  void on_text(std::string_view text) override { texts.emplace_back(text); }
};

TEST(Speech, EachPassIsOneUtteranceThatOnlyAKeyPressLetsCutOffWhatCameBefore) {
  HeadlessPlatform hp;
  Speech speech(hp.platform());
  TextLog log;
  speech.add_listener(log);
  const SpeechMode reader = SpeechMode::ScreenReader;
  struct Pass {
    std::vector<std::string> texts;
    uint64_t presses;  // the keyboard's count when the pass ends
    Calls expected;
  };
  const std::vector<Pass> passes = {
      // The first words cut off nothing of ours, and are silenced before as every cut is.
      {{"Main Menu"}, 0, Calls{"load"} + eleven_silences_then("Main Menu")},
      // No key since: said after it, joined, with no silence that would cut it off.
      {{"Canceled", "Main Menu"}, 0, {"queue:Canceled. Main Menu"}},
      // A key alone says nothing.
      {{}, 1, {}},
      // The text after that key cuts off whatever is still being said.
      {{"Load an environment"}, 1, eleven_silences_then("Load an environment")},
      {{"Compile an environment"}, 1, {"queue:Compile an environment"}},
      // The empty text silences (and says nothing) whether a key was pressed or not...
      {{""}, 1, eleven_silences_then("")},
      // ...and a pass that also says something cuts off with it.
      {{"", "Exit"}, 1, eleven_silences_then("Exit")},
  };
  std::vector<std::string> every_text;
  for (const Pass& pass : passes) {
    hp.reader.calls.clear();
    for (const std::string& text : pass.texts) {
      speech.speak(text, reader);
      every_text.push_back(text);
    }
    EXPECT_TRUE(hp.reader.calls.empty()) << "nothing goes out before the pass ends";
    speech.end_pass(pass.presses);
    EXPECT_EQ(calls_of(hp.reader), pass.expected) << ::testing::PrintToString(pass.texts);
  }
  // Listeners (and the speech log) hear every text on its own, as it was said.
  EXPECT_EQ(log.texts, every_text);
  EXPECT_EQ(speech.last_text(), "Exit");
  EXPECT_EQ(speech.last_utterance(), "Exit");
  EXPECT_FALSE(hp.window.has_text_field());
}

TEST(Speech, TextModeFillsAndFocusesTheFieldAndSwitchingModesMovesTheOutput) {
  HeadlessPlatform hp;
  Speech speech(hp.platform());
  speech.speak("Canceled", SpeechMode::Text);
  speech.speak("Main Menu", SpeechMode::Text);
  EXPECT_FALSE(hp.window.has_text_field());
  speech.end_pass(0);
  EXPECT_TRUE(hp.window.has_text_field());
  EXPECT_EQ(hp.window.field_text(), "Canceled. Main Menu");
  EXPECT_TRUE(hp.window.field_focused());
  EXPECT_TRUE(hp.reader.calls.empty());  // text mode never loads the library

  speech.speak("", SpeechMode::Text);
  speech.end_pass(0);
  EXPECT_EQ(hp.window.field_text(), "");

  // The speech switch within one pass: what came before it goes where it was meant to, and the
  // first text in library mode removes the field.
  speech.speak("Use text (more reliable)", SpeechMode::Text);
  speech.speak("Main Menu", SpeechMode::ScreenReader);
  EXPECT_EQ(hp.window.field_text(), "Use text (more reliable)");
  speech.end_pass(1);
  EXPECT_FALSE(hp.window.has_text_field());
  EXPECT_EQ(calls_of(hp.reader), Calls{"load"} + eleven_silences_then("Main Menu"));

  // And back: the field is made again; the library stays loaded and is not loaded twice.
  speech.speak("Main Menu", SpeechMode::Text);
  speech.end_pass(2);
  EXPECT_TRUE(hp.window.has_text_field());
  EXPECT_EQ(hp.window.field_text(), "Main Menu");
  hp.reader.calls.clear();
  speech.speak("Exit", SpeechMode::ScreenReader);
  speech.end_pass(3);
  EXPECT_EQ(calls_of(hp.reader), eleven_silences_then("Exit"));
}

TEST(Speech, AServiceThatCannotSpeakMovesSpeechToTheFieldWithOneLineOnStandardError) {
  HeadlessPlatform hp;
  Speech speech(hp.platform());
  speech.speak("Main Menu", SpeechMode::ScreenReader);
  ::testing::internal::CaptureStderr();
  speech.end_pass(0);
  // The connection fails after the first words were handed over: they were never heard.
  hp.reader.unavailable = "speech-dispatcher cannot be reached";
  speech.end_pass(0);
  EXPECT_TRUE(speech.fell_back());
  EXPECT_EQ(hp.window.field_text(), "Main Menu");
  EXPECT_TRUE(hp.window.field_focused());
  hp.reader.calls.clear();
  for (int pass = 1; pass <= 3; ++pass) {
    speech.speak("Load an environment", SpeechMode::ScreenReader);
    speech.end_pass(pass);
    EXPECT_EQ(hp.window.field_text(), "Load an environment");
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hp.reader.calls.empty());
  EXPECT_NE(err.find("speech-dispatcher cannot be reached"), std::string::npos) << err;
  EXPECT_NE(err.find("text field"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "said once: " << err;
}

// Whether b was heard after a, whole: in the same utterance, or in a later one with no cut in
// between (no silence, not interrupting).
bool heard_after_whole(const RecordingReader& reader, std::string_view a, std::string_view b) {
  const auto& calls = reader.calls;
  size_t i = 0;
  while (i < calls.size() && !(calls[i].kind == RecordingReader::Call::Output &&
                               calls[i].text.find(a) != calls[i].text.npos))
    ++i;
  if (i == calls.size()) return false;
  if (calls[i].text.find(b, calls[i].text.find(a) + a.size()) != std::string::npos) return true;
  for (size_t j = i + 1; j < calls.size(); ++j) {
    if (calls[j].kind == RecordingReader::Call::Silence) return false;
    if (calls[j].kind == RecordingReader::Call::Output &&
        calls[j].text.find(b) != calls[j].text.npos)
      return !calls[j].interrupt;
  }
  return false;
}

TEST(Speech, ATravelMessageIsHeardWholeBeforeTheNewMapsZoneAndAKeyCutsOffTheZone) {
  Harness h;
  interface_sounds(h);
  const auto source = h.dir / "content" / "farm";
  write_file(source / "environment.txt",
             "mode\t2d\r\nmaxx\t20\r\nmaxy\t5\r\nstartx\t3\r\nstarty\t0\r\n"
             "platform\t0\t20\t0\tgrass\r\n"
             "travelpoint\t3\t0\tcellar.txt\t5\t0\t0\t0\tYou climb down the ladder.\r\n");
  write_file(source / "cellar.txt",
             "mode\t2d\r\nmaxx\t20\r\nmaxy\t5\r\nplatform\t0\t20\t0\tstone\r\n"
             "zone\t0\t20\t0\t5\tCellar\r\n");
  std::filesystem::create_directories(h.dir / "env");
  ASSERT_TRUE(
      compile_folder(source, h.dir / "env" / "farm.env", h.ctx.config.package_key, {}).written());
  h.window().idle_close_ms = 2000;
  h.window().press_at(500, keys::Enter);
  h.window().release_at(530, keys::Enter);
  // In the cellar, B says where the player is: that key cuts off what is still being said.
  h.window().press_at(1500, keys::B);
  h.window().release_at(1530, keys::B);
  h.run(ToLoad{.package = "farm.env"});

  EXPECT_TRUE(heard_after_whole(h.hp.reader, "You climb down the ladder.", "Cellar"))
      << ::testing::PrintToString(calls_of(h.hp.reader));
  const Calls calls = calls_of(h.hp.reader);
  ASSERT_GE(calls.size(), 12u);
  EXPECT_EQ(Calls(calls.end() - 12, calls.end()), eleven_silences_then("Cellar"));
}

TEST(Speech, CanceledIsHeardWholeBeforeTheMainMenu) {
  Harness h;
  h.window().idle_close_ms = 3000;
  // New environment, then Escape at its first question.
  for (int key : {keys::Down, keys::Down, keys::Down, keys::Enter}) h.window().tap(key);
  h.window().press_at(1000, keys::Escape);
  h.window().release_at(1030, keys::Escape);
  h.run(ToMainMenu{});
  ASSERT_TRUE(h.said("Canceled"));
  EXPECT_TRUE(heard_after_whole(h.hp.reader, "Canceled", "Main Menu"))
      << ::testing::PrintToString(calls_of(h.hp.reader));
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
    g.play(1);
    g.h.hp.reader.calls.clear();
    g.tap(key);
    EXPECT_EQ(calls_of(g.h.hp.reader), Calls{"silence"}) << key;

    // Switched back to text mode, the loaded library is still silenced by the key.
    g.ctx.speech_mode = SpeechMode::Text;
    g.h.hp.reader.calls.clear();
    g.tap(key);
    EXPECT_EQ(calls_of(g.h.hp.reader), Calls{"silence"}) << key;
  }
}

}  // namespace
}  // namespace ambiora::testing
