#include "platform/routed_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "ui/speech.h"

namespace ambiora {
namespace {

// The system's services as a script: whether a screen reader runs, whether announcements reach
// it, and what the voice was asked to do.
struct FakeRoutes : SpeechRoutes {
  bool screen_reader = false;
  bool announcements_arrive = true;
  std::string voice_reason;
  std::vector<std::string> calls;

  bool screen_reader_running() override { return screen_reader; }
  bool announce(std::string_view text, bool interrupt) override {
    calls.push_back(std::string(interrupt ? "announce! " : "announce ") + std::string(text));
    return announcements_arrive;
  }
  void voice_load() override { calls.push_back("voice load"); }
  void voice_speak(std::string_view text, bool interrupt) override {
    calls.push_back(std::string(interrupt ? "speak! " : "speak ") + std::string(text));
  }
  void voice_stop() override { calls.push_back("voice stop"); }
  std::string voice_unavailable_reason() override { return voice_reason; }

  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

TEST(RoutedReader, WithoutAScreenReaderTheVoiceSpeaksAndIsSilenced) {
  FakeRoutes routes;
  RoutedReader reader(routes);
  reader.load();
  EXPECT_EQ(reader.route(), RoutedReader::Route::Voice);
  reader.output("Main Menu", true);
  reader.output("Load an environment", false);
  reader.silence();
  reader.output("", true);  // a pass that only asks for quiet
  EXPECT_EQ(routes.take(), (Calls{"voice load", "speak! Main Menu", "speak Load an environment",
                                  "voice stop", "speak! "}));
  EXPECT_EQ(reader.unavailable_reason(), "");
  routes.voice_reason = "Windows has no voice";
  EXPECT_EQ(reader.unavailable_reason(), "Windows has no voice");
}

TEST(RoutedReader, ARunningScreenReaderGetsEveryTextAndKeepsItsOwnSilence) {
  FakeRoutes routes;
  routes.screen_reader = true;
  RoutedReader reader(routes);
  reader.load();
  reader.output("Main Menu", true);
  reader.output("Compile an environment", false);
  reader.silence();
  reader.output("", true);
  // The voice is never even started.
  EXPECT_EQ(routes.take(), (Calls{"announce! Main Menu", "announce Compile an environment"}));
  routes.voice_reason = "Windows has no voice";  // no concern of the screen reader's route
  EXPECT_EQ(reader.unavailable_reason(), "");
}

TEST(RoutedReader, FollowsAScreenReaderThatStartsAndStops) {
  FakeRoutes routes;
  RoutedReader reader(routes);
  reader.load();
  reader.output("one", true);
  routes.screen_reader = true;  // started meanwhile: the voice makes way
  reader.output("two", false);
  reader.output("three", true);
  routes.screen_reader = false;  // stopped: the voice takes over again
  reader.output("four", true);
  EXPECT_EQ(routes.take(), (Calls{"voice load", "speak! one", "voice stop", "announce two",
                                  "announce! three", "voice load", "speak! four"}));
}

TEST(RoutedReader, AScreenReaderOutOfReachIsReportedUntilTheRouteChanges) {
  FakeRoutes routes;
  routes.screen_reader = true;
  routes.announcements_arrive = false;
  RoutedReader reader(routes);
  reader.load();
  EXPECT_EQ(reader.unavailable_reason(), "");  // nothing was tried yet
  reader.output("Main Menu", true);
  EXPECT_NE(reader.unavailable_reason().find("UI Automation"), std::string::npos);
  routes.screen_reader = false;
  reader.output("Exit", true);
  EXPECT_EQ(reader.unavailable_reason(), "");
  routes.screen_reader = true;
  routes.announcements_arrive = true;
  reader.output("Main Menu", true);
  EXPECT_EQ(reader.unavailable_reason(), "");
}

// The speech layer over these routes: when the screen reader cannot be reached, the text that
// went nowhere and everything after it appear in the window's text field.
TEST(RoutedReader, SpeechMovesToTheTextFieldWhenTheScreenReaderIsOutOfReach) {
  HeadlessPlatform headless;
  FakeRoutes routes;
  routes.screen_reader = true;
  routes.announcements_arrive = false;
  RoutedReader reader(routes);
  Platform platform{headless.clock, headless.window, reader,          headless.audio,
                    headless.shell, headless.http,   headless.braille};
  Speech speech(platform);
  speech.speak("Main Menu", SpeechMode::ScreenReader);
  speech.end_pass(0);
  EXPECT_FALSE(headless.window.has_text_field());
  speech.end_pass(0);  // the next pass learns that the text reached nobody
  EXPECT_TRUE(speech.fell_back());
  ASSERT_TRUE(headless.window.has_text_field());
  EXPECT_EQ(headless.window.field_text(), "Main Menu");
  speech.speak("Load an environment", SpeechMode::ScreenReader);
  speech.end_pass(1);
  EXPECT_EQ(headless.window.field_text(), "Load an environment");
  EXPECT_EQ(routes.take(), Calls{"announce! Main Menu"});
}

}  // namespace
}  // namespace ambiora
