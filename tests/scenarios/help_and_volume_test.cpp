// The keys every screen shares (F1 help, F2 repeat), the game's volume keys and the Options menu.
#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "game_fixture.h"
#include "load_fixture.h"
#include "objects/belts.h"
#include "objects/timers.h"
#include "platform/keys.h"
#include "ui/text_entry.h"

namespace ambiora::testing {
namespace {

using Said = std::vector<std::string>;

// What was said from the first text that starts with `from` on (empty when none did).
Said said_from(const Harness& h, std::string_view from) {
  Said all = h.spoken();
  auto it = std::find_if(all.begin(), all.end(),
                         [&](const std::string& s) { return s.starts_with(from); });
  return Said(it, all.end());
}

// Keys at times of the platform's clock, counted from now.
void tap_at(Harness& h, int64_t after_ms, int code) {
  const int64_t at = h.hp.clock.now_ms() + after_ms;
  h.window().press_at(at, code);
  h.window().release_at(at + 20, code);
}

TEST(GameHelp, ListsEveryKeyOfTheGameInTheOrderTheFrameHandlesThem) {
  GameWorld g(MapMode::ThreeD, 10, 10, 2);
  g.w.tiles.add_3d(0, 10, 0, 10, 0, 0, "grass");
  const char* const in_order[] = {"H:",
                                  "Q:",
                                  "E:",
                                  "F:",
                                  "Control:",
                                  "Delete:",
                                  "F5:",
                                  "P:",
                                  "S:",
                                  "G held",
                                  "Shift with an arrow",
                                  "Enter:",
                                  "B:",
                                  "Control held",
                                  "Escape:",
                                  "Space:",
                                  "C:",
                                  "Left and Right arrows",
                                  "Up and Down arrows",
                                  "An Up or Down arrow",
                                  "Page Up or I",
                                  "F1:",
                                  "F2:",
                                  "F3 and F4",
                                  "Shift with F3 and F4"};
  const int count = int(std::size(in_order));
  tap_at(g.h, 0, keys::F1);
  for (int i = 0; i < count + 1; ++i) tap_at(g.h, 100 + 100 * i, keys::Down);  // one too many
  tap_at(g.h, 100 + 100 * (count + 2), keys::Escape);
  g.play(5);

  Said help = said_from(g.h, "Game keys.");
  ASSERT_EQ(help.size(), size_t(count) + 2) << "the title, each key once, the way back";
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(help[size_t(i) + 1].starts_with(in_order[i])) << help[size_t(i) + 1];
  EXPECT_EQ(help.back(), "Back to the game.");
  // What differs between 2D and 3D maps is said with the key.
  EXPECT_NE(help[2].find("3D maps only"), std::string::npos);
  EXPECT_NE(help[19].find("in 2D maps"), std::string::npos);
}

// A jump on a belt, under a harm timer: everything the game times while the help is open.
struct Ride {
  GameWorld g{MapMode::TwoD, 60, 20};
  Ride() {
    g.w.tiles.add_2d(0, 60, 0, 0, "grass");
    add_belt(g.ctx, make_belt({5, 50, 0, 10, 0, 0}, 150, BeltDirection::PlusX));
    Timer timer = boxed<Timer>({0, 60, 0, 20, 0, 0});
    timer.interval = 700;
    timer.kind = TimerKind::Harm;
    timer.amount = 10;
    add_timer(g.ctx, timer);
    g.place(5, 0);
    g.play(50);
    g.tap(keys::Space);
    g.play(120);  // in the air, carried along
  }
  struct State {
    int64_t x, y, jumping, falling, health, timer_tick;
    bool operator==(const State&) const = default;
  };
  State state() const {
    return {g.p.x, g.p.y, g.p.jumping, g.p.falling, g.p.health, g.w.records.timers[0].last_tick};
  }
};

TEST(GameHelp, TheGameStandsStillWhileTheHelpIsOpenAndGoesOnWhereItWas) {
  Ride plain, helped;
  ASSERT_EQ(plain.state(), helped.state());
  ASSERT_EQ(helped.g.p.jumping, 1);

  // Ten seconds of help, read through and left with Escape.
  const int64_t game_time = helped.g.ctx.now();
  const int64_t platform_time = helped.g.h.hp.clock.now_ms();
  tap_at(helped.g.h, 0, keys::F1);
  tap_at(helped.g.h, 3000, keys::Down);
  tap_at(helped.g.h, 10'000, keys::Escape);
  helped.g.play(1);
  EXPECT_GE(helped.g.h.hp.clock.now_ms() - platform_time, 10'000);
  EXPECT_EQ(helped.g.ctx.now() - game_time, 1) << "the game's clock stood still";
  plain.g.play(1);
  EXPECT_EQ(helped.state(), plain.state()) << "the frame is as it was";

  // Afterwards both go on alike: the jump lands, the ride and the timer keep their pace.
  for (int step = 0; step < 30; ++step) {
    plain.g.play(100);
    helped.g.play(100);
    ASSERT_EQ(helped.state(), plain.state()) << "at step " << step;
  }
  EXPECT_EQ(helped.g.p.jumping, 0);
  EXPECT_LT(helped.g.p.health, 5000);  // the timer did tick meanwhile
}

TEST(RepeatKey, SaysTheLastTextAgainInTheGameAndInMenus) {
  GameWorld g(MapMode::TwoD, 10, 10);
  g.tap(keys::H);
  g.tap(keys::F2);
  EXPECT_EQ(g.said_count("5000 out of 5000"), 2u);

  Harness h;
  h.window().tap(keys::Down);
  tap_at(h, 100, keys::F2);
  tap_at(h, 200, keys::Escape);
  h.run(ToMainMenu{});
  EXPECT_EQ(h.spoken(), (Said{"Main Menu", "Load an environment", "Load an environment"}));
}

TEST(MenuHelp, ListsTheMenuKeysAndEscapeComesBackToTheSameItem) {
  Harness h;
  h.window().tap(keys::Down);
  tap_at(h, 100, keys::F1);
  tap_at(h, 200, keys::Down);
  tap_at(h, 300, keys::F1);  // the help has no help of its own
  tap_at(h, 400, keys::Escape);
  tap_at(h, 500, keys::Down);
  tap_at(h, 600, keys::Escape);
  h.run(ToMainMenu{});
  EXPECT_EQ(h.spoken(), (Said{"Main Menu", "Load an environment",
                              "Menu keys. Arrows read them; Escape goes back.",
                              "Up or Left arrow: the previous item.", "Load an environment",
                              "Compile an environment"}));
}

TEST(TextEntryHelp, KeepsTheTextTypedSoFar) {
  Harness h;
  std::string answer;
  tap_at(h, 0, keys::A);
  tap_at(h, 100, keys::F1);
  tap_at(h, 200, keys::Escape);  // leaves the help, not the entry
  tap_at(h, 300, keys::B);
  tap_at(h, 400, keys::Enter);
  answer = input_text(h.ctx, "Name?");
  EXPECT_EQ(answer, "ab");
  Said said = h.spoken();
  EXPECT_EQ(said[2], "Text entry keys. Arrows read them; Escape goes back.");
  EXPECT_EQ(said[3], "Name?");
}

// A world with one looping sound, and sounds.dat with the volume samples.
struct Loud {
  GameWorld g{MapMode::TwoD, 20, 20};
  int slot = -1;
  Loud() {
    std::filesystem::create_directories(g.ctx.data_folder);
    interface_sounds(g.h, {"volume.ogg", "envvolume.ogg", "menuclick3.ogg"});
    g.sounds({"hum.ogg"});
    g.w.tiles.add_2d(0, 20, 0, 0, "grass");
    slot = g.ctx.pools.play_2d(0, {.file = "hum.ogg", .loop = true},
                               {.listener = {0, 0, 0}, .source = {3, 0, 0}});
  }
  int level_mb() const {
    return g.h.hp.audio.voices().rbegin()->second.volume_mb;  // the newest voice
  }
  int hum_mb() const {
    for (const auto& [id, v] : g.h.hp.audio.voices())
      if (v.name == "hum.ogg") return v.volume_mb;
    return 1;
  }
};

TEST(VolumeKeys, ChangeTheEnvironmentsLevelAtOnceAndAreSavedAndReadBack) {
  Loud l;
  const int before = l.hum_mb();  // three tiles away: -3 dB
  ASSERT_EQ(before, -300);
  for (int i = 0; i < 3; ++i) l.g.tap(keys::F3);
  EXPECT_EQ(l.g.h.last_spoken(), "Environment volume \u22126 dB");
  EXPECT_EQ(l.hum_mb(), before - 600);
  l.g.tap(keys::F4);
  EXPECT_EQ(l.hum_mb(), before - 400);

  // Shift: the interface sounds, heard at once on their sample.
  l.g.hold(keys::LeftShift);
  l.g.tap(keys::F4);
  l.g.let_go(keys::LeftShift);
  l.g.play(1);
  EXPECT_EQ(l.g.h.last_spoken(), "Interface volume +2 dB");
  EXPECT_EQ(l.g.played("volume.ogg").back().volume_mb, 200);
  EXPECT_EQ(l.hum_mb(), before - 400);  // the environment is left as it was

  // A sound the rule makes silent stays silent, however loud the pool.
  for (int i = 0; i < 10; ++i) l.g.tap(keys::F4);
  EXPECT_EQ(l.g.h.last_spoken(), "Environment volume +10 dB");
  l.g.ctx.pools.set_sound(0, l.slot, 0, -100, 100);
  EXPECT_EQ(l.hum_mb(), -10000);

  // Saved, and read back by the next start.
  const std::string file = read_file(settings_path(l.g.ctx));
  EXPECT_NE(file.find("EnvironmentVolume = 10\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("InterfaceVolume = 2\r\n"), std::string::npos) << file;
  Harness next;
  next.ctx.data_folder = l.g.ctx.data_folder;
  load_settings(next.ctx);
  EXPECT_EQ(next.ctx.preferences.environment_volume_db, 10);
  EXPECT_EQ(next.ctx.preferences.interface_volume_db, 2);
}

TEST(VolumeKeys, StopAtTheirLimits) {
  Loud l;
  for (int i = 0; i < 25; ++i) l.g.tap(keys::F3);
  EXPECT_EQ(l.g.h.last_spoken(), "Environment volume \u221240 dB");
  EXPECT_EQ(l.g.ctx.pools.volume(0), -40);
}

TEST(OptionsMenu, ChangesEachChoiceHearsItAtOnceAndKeepsItForTheNextStart) {
  Harness h;
  interface_sounds(h, {"volume.ogg", "envvolume.ogg", "menuclick3.ogg", "menuenter2.ogg"});
  h.hp.audio.hrtf_offered = {"kemar", "mine"};
  // Main menu: End, Up, Up is Options.
  const int script[] = {keys::End,    keys::Up,    keys::Up,    keys::Enter,
                        keys::Down,   keys::Left,                             // environment -2
                        keys::Down,   keys::Right, keys::Right,               // interface +4
                        keys::Down,   keys::Right, keys::Right, keys::Right,  // the last set, stays
                        keys::Down,   keys::Left,                             // braille off
                        keys::Escape, keys::Escape};
  int64_t at = 0;
  for (int code : script) tap_at(h, at += 100, code);
  EXPECT_EQ(run_ambiora(h.ctx, ""), 0);

  Said options = said_from(h, "Options");
  // The main menu's item, then the menu's title.
  EXPECT_EQ(
      options,
      (Said{"Options", "Options", "Environment volume 0 dB", "Environment volume \u22122 dB",
            "Interface volume 0 dB", "Interface volume +2 dB", "Interface volume +4 dB",
            "Spatial mode: Stereo pan", "Spatial mode: HRTF: kemar", "Spatial mode: HRTF: mine",
            "Spatial mode: HRTF: mine", "Braille: on", "Braille: off", "Main Menu"}));
  // The samples played at the volume just chosen (the environment's through the interface).
  auto samples = [&](std::string_view name) {
    std::vector<int> levels;
    for (const auto& v : h.hp.audio.started)
      if (v.name == name) levels.push_back(v.volume_mb);
    return levels;
  };
  EXPECT_EQ(samples("envvolume.ogg").front(), -200);
  EXPECT_EQ(samples("volume.ogg"), (std::vector<int>{200, 400}));
  EXPECT_EQ(h.hp.audio.hrtf_in_use, "mine");
  EXPECT_FALSE(h.ctx.speech.braille());
  EXPECT_TRUE(h.hp.braille.released);
  EXPECT_EQ(h.hp.braille.shown.back(), "Braille: on");  // what it showed before it was given back

  Harness next;
  next.ctx.data_folder = h.ctx.data_folder;
  next.hp.audio.hrtf_offered = {"kemar", "mine"};
  next.window().tap(keys::Escape);
  EXPECT_EQ(run_ambiora(next.ctx, ""), 0);
  EXPECT_EQ(next.ctx.preferences.environment_volume_db, -2);
  EXPECT_EQ(next.ctx.pools.volume(kInterfacePool), 4);
  EXPECT_EQ(next.hp.audio.hrtf_in_use, "mine");
  EXPECT_FALSE(next.ctx.speech.braille());
}

TEST(SpatialMode, ASetThatIsGoneAtStartUpLeavesThePanAndSaysSo) {
  Harness h;
  write_file(h.ctx.data_folder / "ambiora.ini", "\xEF\xBB\xBF\r\nSpatialMode = HRTF: kemar\r\n");
  h.window().tap(keys::Enter);
  tap_at(h, 200, keys::Escape);
  EXPECT_EQ(run_ambiora(h.ctx, ""), 0);
  Said said = h.spoken();
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said[0],
            "The HRTF set kemar cannot be used here. Sounds are placed by stereo pan.; Press "
            "enter to continue.");
  EXPECT_EQ(said[1], "Main Menu");
  EXPECT_EQ(h.hp.audio.hrtf_in_use, "");
  // The choice is kept for a start where the set is there again.
  EXPECT_NE(read_file(h.ctx.data_folder / "ambiora.ini").find("HRTF: kemar"), std::string::npos);
}

TEST(Braille, LibraryModeUtterancesGoToTheDisplayTextModeAndTheSwitchGiveItBack) {
  Harness h;
  // One pass each, but for the two texts said together.
  auto pass = [&](std::initializer_list<const char*> texts) {
    for (const char* text : texts) h.ctx.speak(text);
    h.ctx.end_pass();
  };
  pass({"One"});
  pass({""});  // an interruption only: the display keeps its text
  pass({"Two", "Three"});
  EXPECT_EQ(h.hp.braille.shown, (Said{"One", "Two. Three"}));
  h.ctx.speech_mode = SpeechMode::Text;
  pass({"Four"});
  EXPECT_TRUE(h.hp.braille.released);
  EXPECT_EQ(h.hp.braille.shown.size(), 2u);
  h.ctx.speech_mode = SpeechMode::ScreenReader;
  pass({"Five"});
  EXPECT_FALSE(h.hp.braille.released);
  h.ctx.speech.set_braille(false);
  EXPECT_TRUE(h.hp.braille.released);
  pass({"Six"});
  EXPECT_EQ(h.hp.braille.shown, (Said{"One", "Two. Three", "Five"}));

  // Speech that falls back to the text field (no speech service) leaves braille going.
  h.ctx.speech.set_braille(true);
  h.hp.reader.unavailable = "no voice";
  pass({"Seven"});
  pass({"Eight"});
  ASSERT_TRUE(h.ctx.speech.fell_back());
  EXPECT_EQ(h.hp.window.field_text(), "Eight");
  EXPECT_EQ(h.hp.braille.shown.back(), "Eight");
  EXPECT_FALSE(h.hp.braille.released);
}

}  // namespace
}  // namespace ambiora::testing
