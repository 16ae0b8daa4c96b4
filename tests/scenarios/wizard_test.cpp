// The new-environment wizard driven by typed answers.
#include "app/wizard.h"

#include "../temp_folder.h"
#include "app/compile_run.h"
#include "load_fixture.h"

namespace ambiora::testing {
namespace {

// Drives new_environment through typed answers and checks what it leaves on disk, what it plays
// and what it says. A test builds its script with prompts, or by hand when the wizard ends early,
// and run plays it against the shared harness h. Each script entry pairs a text with the keys that
// answer it, so the order of the entries is the order of the questions. Files are then looked for
// under content in the harness's folder, which the constructor makes before any wizard starts.
class Wizard : public ::testing::Test {
 protected:
  Wizard() {
    h.window().idle_close_ms = 200'000;
    interface_sounds(h);
    std::filesystem::create_directories(h.dir / "content");
  }
  void run(std::vector<std::pair<std::string, std::vector<int>>> script) {
    Answers answers(h, std::move(script));
    try {
      EXPECT_TRUE(std::holds_alternative<ToMainMenu>(new_environment(h.ctx)));
    } catch (const ShutdownRequested&) {
      // A wizard still waiting when the script has no more keys for it ends in ShutdownRequested;
      // caught here, it fails this test with the last spoken text instead of escaping from it.
      ADD_FAILURE() << "the wizard waited for ever; last said: " << h.last_spoken();
    }
    // Catches the opposite case: a wizard that returned before asking everything in the script.
    EXPECT_TRUE(answers.done());
  }
  // Builds the questions common to a full pass, then appends the test's own ending. A 2D map gives
  // four entries and a 3D one five, so "cave" in 3D with two more entries makes a script of seven.
  static std::vector<std::pair<std::string, std::vector<int>>> prompts(
      const std::string& name, bool threed,
      std::vector<std::pair<std::string, std::vector<int>>> more) {
    std::vector<std::pair<std::string, std::vector<int>>> s{
        {"Enter the name of the new environment.", typed(name)},
        {"Select map mode.", threed ? std::vector<int>{keys::Down, keys::Down, keys::Enter}
                                    : std::vector<int>{keys::Down, keys::Enter}},
        {"Please enter a maximum x.", typed("20")},
        {"Now, a y.", typed("10")}};
    if (threed) s.push_back({"Enter a maximum z.", typed("5")});
    s.insert(s.end(), more.begin(), more.end());
    return s;
  }
  int played(std::string_view name) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& v : h.hp.audio.started) n += v.name == name;
    return n;
  }
  Harness h;
};

const char* kExists =
    "This directory already exists, so you can use this to create another txt file";

TEST_F(Wizard, CreatesTheFolderWithA2DTemplate) {
  run(prompts("cave", false,
              {{"The folder is now created With your environment template.", {keys::Enter}}}));
  EXPECT_EQ(read_file(h.dir / "content" / "cave" / "environment.txt"),
            "mode\t2d\r\nmaxx\t20\r\nmaxy\t10");
}

TEST_F(Wizard, AnExistingFolderGetsAFurtherFileReplacedWhole) {
  // The 500 old bytes are far longer than the new template, so a write that did not truncate would
  // leave a tail of x behind.
  write_file(h.dir / "content" / "cave" / "level2.txt", std::string(500, 'x'));
  run(prompts("cave", true,
              {{kExists, typed("level2.txt")}, {"Text file created.", {keys::Enter}}}));
  EXPECT_EQ(read_file(h.dir / "content" / "cave" / "level2.txt"),
            "mode\t3d\r\nmaxx\t20\r\nmaxy\t10\r\nmaxz\t5\r\n");
}

TEST_F(Wizard, AFolderThatIsALinkIsNotWrittenInto) {
  // content/cave leads out of content/.
  const auto outside = h.dir / "outside";
  std::filesystem::create_directories(outside);
  // Must come before make_symlink: where links can't be made, the test is skipped with the reason.
  if (const std::string why = testing_support::symlinks_unavailable(h.dir); !why.empty())
    GTEST_SKIP() << why;
  testing_support::make_symlink(outside, h.dir / "content" / "cave");
  run(prompts("cave", false,
              {{kExists, typed("level2.txt")},
               {"The file level2.txt could not be created in cave (it is a symbolic link).",
                {keys::Enter}}}));
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST_F(Wizard, AnEmptyFileNameWritesNothing) {
  // The folder has to exist already, or the wizard would not ask for a further file name.
  std::filesystem::create_directories(h.dir / "content" / "cave");
  run(prompts("cave", false, {{kExists, {keys::Enter}}}));
  EXPECT_EQ(played("t_down.ogg"), 1);
  EXPECT_TRUE(std::filesystem::is_empty(h.dir / "content" / "cave"));
}

TEST_F(Wizard, EscapeInTheModeMenuCreatesNothing) {
  // The script stops at the mode menu, so any later question would fail the run.
  run({{"Enter the name of the new environment.", typed("cave")},
       {"Select map mode.", {keys::Escape}}});
  EXPECT_FALSE(std::filesystem::exists(h.dir / "content" / "cave"));
}

TEST_F(Wizard, TheFirstCompileOfTheTemplateSaysWhatToAdd) {
  // Makes the cave folder that is compiled below.
  run(prompts("cave", false,
              {{"The folder is now created With your environment template.", {keys::Enter}}}));
  // The report, Enter to hear the findings, each of them, then back.
  for (int key : {keys::Enter, keys::Enter, keys::Down, keys::Down, keys::Down, keys::Down,
                  keys::Down, keys::Escape})
    h.window().tap(key);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  std::vector<std::string> said = h.spoken();
  const auto from = std::find(said.begin(), said.end(), "4 warnings. Press Enter to hear them.");
  ASSERT_NE(from, said.end()) << h.last_spoken();
  // Skips the summary and the entry after it; the half-open range from 2 to 6 then holds four
  // entries, one for each warning announced.
  EXPECT_EQ(std::vector<std::string>(from + 2, from + 6),
            (std::vector<std::string>{
                "environment.txt: there is no floor under the start position (0, 0), where a map "
                "without startx and starty lines begins: the player is in the air and hears no "
                "steps; lay a floor there with a platform, block or room line",
                "environment.txt: there is no zone at the start position (0, 0): B says \"No "
                "location\" there; name the place with a zone line",
                "environment.txt: not one sound this map plays is in the folder: the player will "
                "hear nothing but speech",
                "environment.txt: the camera (G and the arrows) will hear nothing over open air: "
                "no cameraair.ogg (the air sound)"}));
}

}  // namespace
}  // namespace ambiora::testing
