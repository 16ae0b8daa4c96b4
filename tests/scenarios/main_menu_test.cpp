// The main menu, its load and compile menus, the speech switch and every way out.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include "../file_size_limit.h"
#endif
#ifdef __linux__
#include "../small_disk.h"
#endif
#include "app/load_menu.h"
#include "app/settings.h"
#include "harness.h"
#include "load_fixture.h"
#include "online/service_screens.h"
#include "package/package.h"

namespace ambiora {
namespace {

using testing::Harness;
using Said = std::vector<std::string>;

// In the order the menu speaks them. Other tests count moves from the ends: End lands on Exit, and
// three moves up from there reach the speech switch. The run count must match the 12 set in the
// test, and the switch is worded for a start with the screen reader.
constexpr const char* kItems[] = {"Load an environment",
                                  "Compile an environment",
                                  "New environment",
                                  "Get environments",
                                  "Upload environment",
                                  "Use text (more reliable)",
                                  "Options",
                                  "Ambiora has been ran a total of 12 times!",
                                  "Exit"};

// Queues the keys before the run starts. The run blocks, so a test has to plan the whole sequence,
// including the key that leaves.
void taps(Harness& h, const std::vector<int>& codes) {
  for (int code : codes) h.window().tap(code);
}

// Reads in binary so that the byte order mark and the \r\n line ends are compared exactly as
// written.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MainMenu, SpeaksEveryItemAndEscapeExits) {
  Harness h;
  h.ctx.config.service_host = "127.0.0.1:8443";
  h.ctx.run_count = "12";
  // Nine items need nine moves, as the first Down goes from the title to the first item. The tenth
  // is pressed on Exit and must say nothing: the list neither wraps nor repeats its last item.
  for (int i = 0; i < 10; ++i) h.window().tap(keys::Down);
  h.window().tap(keys::Escape);
  EXPECT_EQ(h.run(ToMainMenu{}), 0);
  Said expected{"Main Menu"};
  expected.insert(expected.end(), std::begin(kItems), std::end(kItems));
  EXPECT_EQ(h.spoken(), expected);
}

TEST(MainMenu, ExitItemEndsTheProgram) {
  Harness h;
  taps(h, {keys::End, keys::Enter});
  // Ends the run if the Exit item does not; the check on close_requested() below then tells the
  // two endings apart.
  h.window().idle_close_ms = 1000;
  EXPECT_EQ(h.run(ToMainMenu{}), 0);
  EXPECT_FALSE(h.window().close_requested());
}

// The menus' interface sounds that played, in order.
Said menu_sounds(const Harness& h) {
  Said names;
  // Searching backwards from position 0 can match only at the start of the name, so loading ticks
  // and other sounds are left out.
  for (const auto& voice : h.hp.audio.started)
    if (voice.name.rfind("menu", 0) == 0) names.push_back(voice.name);
  return names;
}

// Every interface sound a menu may play, as sounds.dat.
void menu_sound_files(Harness& h) {
  // All six are present, not just the expected ones, so that a menu playing the wrong one leaves
  // its name in the record.
  testing::interface_sounds(h, {"menuclick.ogg", "menuclick2.ogg", "menuclick3.ogg",
                                "menuenter.ogg", "menuenter2.ogg", "menuenter3.ogg"});
}

TEST(MainMenu, RunCountLineCannotBeChosen) {
  Harness h;
  menu_sound_files(h);
  // End speaks Exit, Up the count line, Enter does nothing there, and the second Up reaches
  // Options, which shows that the menu is still running.
  taps(h, {keys::End, keys::Up, keys::Enter, keys::Up, keys::Escape});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);
  // With no service, the line says that runs are not counted instead of an empty count.
  EXPECT_EQ(h.spoken(), (Said{"Main Menu", "Exit", std::string(kRunsNotCounted), "Options"}));
  // Three moves click; Enter on the count line plays nothing.
  EXPECT_EQ(menu_sounds(h), (Said{"menuclick3.ogg", "menuclick3.ogg", "menuclick3.ogg"}));
}

TEST(MainMenu, EachMenuPlaysItsOwnMoveAndSelectSounds) {
  struct Case {
    const char* menu;
    std::vector<int> keys;
    Said sounds;
  };
  // A letter key moves to an item and so clicks like an arrow key; Enter then selects it. The
  // third Enter in the load case answers the message about the failed load, and Escape leaves the
  // main menu it returns to.
  const Case cases[] = {
      {"main", {keys::End, keys::Enter}, {"menuclick3.ogg", "menuenter2.ogg"}},
      // Load: a move clicks, choosing a package plays nothing (its load fails and is said).
      {"load",
       {keys::L, keys::Enter, keys::Down, keys::Enter, keys::Enter, keys::Escape},
       {"menuclick3.ogg", "menuenter2.ogg", "menuclick2.ogg"}},
      {"compile",
       {keys::C, keys::Enter, keys::Down, keys::Enter},
       {"menuclick3.ogg", "menuenter2.ogg", "menuclick2.ogg", "menuenter.ogg"}},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case keeps the recorded sounds of one menu out of the next.
    Harness h;
    menu_sound_files(h);
    std::filesystem::create_directories(h.dir / "env");
    std::ofstream(h.dir / "env" / "b.env") << "not a package";
    std::filesystem::create_directories(h.dir / "content" / "alpha");
    std::ofstream(h.dir / "content" / "alpha" / "environment.txt") << "mode\t2d\r\nmaxx\t5";
    taps(h, c.keys);
    // The main and load cases end by themselves; the compile case has no key left after its choice
    // and is ended by this.
    h.window().idle_close_ms = 2000;
    h.run(ToMainMenu{});
    EXPECT_EQ(menu_sounds(h), c.sounds) << c.menu;
  }
}

TEST(MainMenu, WindowCloseEndsTheProgramFromMenusAndMessages) {
  // Escape only marks the first case and is never pressed; G is both the mark and the key that
  // opens the message.
  for (int key : {keys::Escape, keys::G}) {  // in the main menu; in the message of "get"
    Harness h;
    if (key == keys::G) taps(h, {keys::G, keys::Enter});
    // Runs at each wait, so the close arrives while the menu or the message is waiting for a key.
    // The time is the headless clock's, not real time.
    h.window().on_wait = [&] {
      if (h.hp.clock.now_ms() == 500) h.window().request_close();
    };
    EXPECT_EQ(h.run(ToMainMenu{}), 0);
    if (key == keys::G) {
      EXPECT_EQ(h.last_spoken(),
                "No environment service is set. Add ServiceHost to ambiora.ini.; "
                "Press enter to continue.");
    }
  }
}

TEST(MainMenu, UploadOpensTheUploadPage) {
  Harness h;
  h.ctx.config.service_host = "example.org";
  // Two items begin with U; from the title the letter reaches the first of them, "Upload
  // environment", and not the speech switch.
  taps(h, {keys::U, keys::Enter, keys::Escape});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);
  EXPECT_EQ(h.hp.shell.opened_urls, Said{"https://example.org/uploadenv.php"});
  // The title is spoken again after the page opens. Had the menu not come back, the last text
  // would be the item's own.
  EXPECT_EQ(h.last_spoken(), "Main Menu");
}

TEST(MainMenu, SpeechSwitchIsSavedAndUsedAtTheNextStart) {
  Harness first;
  // Nothing exists yet, so saving the switch has to create the folder as well.
  ASSERT_FALSE(std::filesystem::exists(first.ctx.data_folder));
  // End, Up, Up, Up: the switch; Enter; then leave.
  taps(first, {keys::End, keys::Up, keys::Up, keys::Up, keys::Enter, keys::Escape});
  // run_ambiora() and not h.run(): reading the settings, choosing the speech mode and creating
  // env/ and content/ belong to the program's start.
  EXPECT_EQ(run_ambiora(first.ctx, ""), 0);
  EXPECT_EQ(first.ctx.speech_mode, SpeechMode::Text);
  EXPECT_TRUE(first.window().has_text_field());
  // In text mode the field shows the latest text, here the title spoken again after the switch.
  EXPECT_EQ(first.window().field_text(), "Main Menu");
  EXPECT_EQ(read_file(settings_path(first.ctx)), "\xEF\xBB\xBF\r\nUseTolk = 0\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(first.dir / "env"));
  EXPECT_TRUE(std::filesystem::is_directory(first.dir / "content"));

  Harness second;
  // Only the data folder is shared, so the setting can reach the second run through the file
  // alone.
  second.ctx.data_folder = first.ctx.data_folder;
  taps(second, {keys::End, keys::Up, keys::Up, keys::Up, keys::Enter, keys::Escape});
  EXPECT_EQ(run_ambiora(second.ctx, ""), 0);
  Said said = second.spoken();
  ASSERT_GE(said.size(), 5u);
  // Title, Exit, count line and Options come first, which makes the switch the fifth text, index
  // 4. Its wording offers the way back, so this run did start in text mode.
  EXPECT_EQ(said[4], "Use screen reader library (Unreliable)");
  EXPECT_TRUE(second.hp.reader.calls.size() > 0);  // switched back: the library spoke
  EXPECT_FALSE(second.window().has_text_field());
  EXPECT_EQ(read_file(settings_path(second.ctx)), "\xEF\xBB\xBF\r\nUseTolk = 1\r\n");
}

#ifndef _WIN32  // a file size limit is POSIX
TEST(MainMenu, ASpeechSwitchThatCannotBeSavedIsSaid) {
  Harness h;
  std::filesystem::create_directories(h.ctx.data_folder);
  // The first Enter flips the switch, the second answers the message that it could not be saved,
  // and Escape leaves the menu.
  taps(h, {keys::End, keys::Up, keys::Up, keys::Up, keys::Enter, keys::Enter, keys::Escape});
  {
    // The disk is full by the time the switch is saved.
    h.window().on_wait = [&h, limit = std::shared_ptr<testing::FileSizeLimit>()]() mutable {
      if (!limit && h.said("Main Menu")) limit = std::make_shared<testing::FileSizeLimit>(8);
    };
    EXPECT_EQ(run_ambiora(h.ctx, ""), 0);
    // Drops the callback together with the limit object it holds, before the checks below run.
    h.window().on_wait = nullptr;
  }
  EXPECT_TRUE(
      h.said("The setting could not be saved: ambiora.ini cannot be written (the file is "
             "too large for the disk). It holds until Ambiora ends.; Press enter to "
             "continue."))
      << h.last_spoken();
  // It holds for this run.
  EXPECT_EQ(h.ctx.speech_mode, SpeechMode::Text);
}

#endif

#ifdef __linux__  // a disk of the test's own is a Linux mount
TEST(MainMenu, ASpeechSwitchOntoAFullDiskIsSaidAndTheOlderSettingsStay) {
  Harness h;
  // A disk of 65536 bytes in place of the data folder, small enough for the test to fill.
  testing::SmallDisk disk(h.ctx.data_folder, 64 << 10);
  // A non-empty text is the reason why the disk could not be set up; the test is then skipped, not
  // failed.
  if (!disk.unavailable().empty())
    GTEST_SKIP() << disk.unavailable() << "; the file size limit stands in for a full disk";
  // The second setting has nothing to do with speech, so a file rewritten with the switch alone
  // would also be noticed.
  const std::string older = "\xEF\xBB\xBF\r\nUseTolk = 1\r\nServiceHost = 127.0.0.1:9\r\n";
  // The temporary stream closes at the end of this statement, so the settings are written out
  // before the disk is filled.
  std::ofstream(settings_path(h.ctx), std::ios::binary) << older;
  ASSERT_TRUE(disk.fill());
  taps(h, {keys::End, keys::Up, keys::Up, keys::Up, keys::Enter, keys::Enter, keys::Escape});
  EXPECT_EQ(run_ambiora(h.ctx, ""), 0);
  EXPECT_TRUE(
      h.said("The setting could not be saved: ambiora.ini cannot be written (the disk is "
             "full). It holds until Ambiora ends.; Press enter to continue."))
      << h.last_spoken();
  // The mode in memory has changed although the file still says UseTolk = 1.
  EXPECT_EQ(h.ctx.speech_mode, SpeechMode::Text);
  // The file as it was, and no half-written copy beside it.
  EXPECT_EQ(read_file(settings_path(h.ctx)), older);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(h.ctx.data_folder))
    left.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ambiora.ini", "filler"}));
}
#endif

TEST(MainMenu, CommandLineStartPlaysFromTheProgramFolder) {
  Harness h;
  h.ctx.program_folder = h.dir / "program";
  // No such package exists, so the run ends up waiting in a message; the idle close ends it.
  h.window().idle_close_ms = 1000;
  EXPECT_EQ(run_ambiora(h.ctx, "my cave.env"), 0);
  EXPECT_EQ(h.ctx.direct_load, 1);
  EXPECT_EQ(h.ctx.work_dir, h.dir / "program");
}

// A package whose map has one platform of the given tile.
void package_with(const Harness& h, const std::filesystem::path& path, const std::string& tile) {
  std::filesystem::create_directories(path.parent_path());
  const std::string text = "mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\nplatform\t0\t9\t0\t" + tile;
  // Built directly with the writer instead of compiling a folder, so that the package can be
  // placed at any path. It needs the config's key, as the program opens it with the same one.
  PackageWriter writer(h.ctx.config.package_key);
  ASSERT_TRUE(writer.create(path.string()));
  ASSERT_TRUE(writer.add("environment.txt",
                         std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  ASSERT_TRUE(writer.close());
}

TEST(MainMenu, CommandLinePathIsTheShellsWhenThePackageIsThereElseTheProgramFolders) {
  struct Case {
    std::string argument;
    std::string in_shell, in_program;  // the relative path of a package made in each folder
    std::string tile;                  // the tile of the map loaded, "" when none was
  };
  // The two folders get different tiles, so the tile found tells which package was loaded.
  // "both.env" gives stone: the shell's folder comes first.
  const Case cases[] = {
      {"../x.env", "../x.env", "", "stone"},
      {"y.env", "", "y.env", "grass"},
      {"both.env", "both.env", "both.env", "stone"},
      {"gone.env", "", "", ""},
  };
  for (const Case& c : cases) {
    Harness h;
    h.ctx.work_dir = h.dir / "shell";
    h.ctx.program_folder = h.dir / "program";
    // Must exist before the package is made: "../x.env" is reached through this folder and ends up
    // in h.dir.
    std::filesystem::create_directories(h.ctx.work_dir);
    if (!c.in_shell.empty()) package_with(h, h.ctx.work_dir / c.in_shell, "stone");
    if (!c.in_program.empty()) package_with(h, h.ctx.program_folder / c.in_program, "grass");
    h.window().idle_close_ms = 1000;
    EXPECT_EQ(run_ambiora(h.ctx, c.argument), 0);
    // x 3 lies on the platform, 0 to 9, of either package; an empty tile means that no map was
    // loaded.
    EXPECT_EQ(h.ctx.world.tile_at(3, 0, 0), c.tile) << c.argument;
    // Compares two truths: the message must be spoken when nothing was loaded and must not be
    // spoken otherwise.
    EXPECT_EQ(h.said("environment.txt in " + c.argument + " not found.; Press enter to continue."),
              c.tile.empty())
        << c.argument;
    // Holds in all four cases: the shell's folder serves only to find the argument, and the run
    // then works from the program folder.
    EXPECT_EQ(h.ctx.work_dir, h.dir / "program");
  }
}

// Two messages for two cases: no env folder at all, and a folder in which no file is a package.
TEST(LoadMenu, MissingOrEmptyEnvFolder) {
  Harness h;
  taps(h, {keys::L, keys::Enter, keys::Enter});
  h.window().idle_close_ms = 1000;
  h.run(ToMainMenu{});
  EXPECT_TRUE(h.said("No environments currently available.; Press enter to continue."));

  Harness empty;
  std::filesystem::create_directory(empty.dir / "env");
  std::ofstream(empty.dir / "env" / "notes.txt");
  taps(empty, {keys::L, keys::Enter, keys::Enter});
  empty.window().idle_close_ms = 1000;
  empty.run(ToMainMenu{});
  EXPECT_TRUE(empty.said("No environments To load.; Press enter to continue."));
  EXPECT_EQ(empty.last_spoken(), "Main Menu");
}

TEST(LoadMenu, ListsPackagesByNameWithTheirLabels) {
  Harness h;
  // A folder whose name ends like a package; it must not appear in the list.
  std::filesystem::create_directories(h.dir / "env" / "folder.env");
  std::ofstream(h.dir / "env" / "b.env") << "not a package";
  // Listed as "a": both endings are taken off the name.
  std::ofstream(h.dir / "env" / "a.env.env") << "not a package";
  taps(h, {keys::L, keys::Enter, keys::Down, keys::Down, keys::Down, keys::Escape});
  h.window().idle_close_ms = 1000;
  h.run(ToMainMenu{});
  Said said = h.spoken();
  auto title = std::find(said.begin(), said.end(), "Select an environment to load.");
  ASSERT_NE(title, said.end());
  // The two entries are followed directly by the main menu's title, so the third Down, pressed on
  // the last entry, said nothing.
  EXPECT_EQ(Said(title + 1, title + 4), (Said{"a: Uh oh...", "b: Uh oh...", "Main Menu"}));
}

TEST(LoadMenu, LabelFromTheDefinition) {
  EXPECT_EQ(environment_label("mode\t2d\r\n"), "2D environment");
  // When several mode lines are given, the last one decides.
  EXPECT_EQ(environment_label("mode\t3d\r\nmode\t2d"), "2D environment");
  EXPECT_EQ(environment_label("maxx\t5\r\nmode\t3d"), "3D environment");
  // A space does not separate a setting from its value; only a tab does, so this text has no mode.
  EXPECT_EQ(environment_label("mode 2d"), "Uh oh...");
  EXPECT_EQ(environment_label(""), "Uh oh...");
}

TEST(CompileMenu, ListsSourceFoldersByName) {
  Harness h;
  // Made in reverse order, so the expected list shows sorting by name and not by creation.
  std::filesystem::create_directories(h.dir / "content" / "zeta");
  std::filesystem::create_directories(h.dir / "content" / "alpha");
  // A plain file in content/ is not a source folder and must be left out.
  std::ofstream(h.dir / "content" / "file.txt");
  taps(h, {keys::C, keys::Enter, keys::Down, keys::Down, keys::Down, keys::Escape});
  h.window().idle_close_ms = 1000;
  h.run(ToMainMenu{});
  Said said = h.spoken();
  auto title = std::find(said.begin(), said.end(), "Select an environment to compile.");
  ASSERT_NE(title, said.end());
  EXPECT_EQ(Said(title + 1, title + 4), (Said{"alpha", "zeta", "Main Menu"}));
}

TEST(CompileMenu, NothingToCompile) {
  Harness h;
  // The folder exists but is empty; the second Enter then answers the message.
  std::filesystem::create_directory(h.dir / "content");
  taps(h, {keys::C, keys::Enter, keys::Enter});
  h.window().idle_close_ms = 1000;
  h.run(ToMainMenu{});
  EXPECT_TRUE(h.said("No environments available to compile.; Press enter to continue."));
}

}  // namespace
}  // namespace ambiora
