/*
 * Tests the settings file at two levels: parsing and formatting in memory, then reading and saving
 * on disk. The disk tests write raw bytes, call read_settings or write_settings and compare the
 * outcome, mostly byte for byte. A save must change the values it owns and leave the other lines
 * alone, and content that cannot be taken as settings text is moved aside before a new file is
 * written. When reading finds no usable speech mode, the screen reader mode is the result.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>

#ifndef _WIN32
#include "../file_size_limit.h"
#endif
#include "../temp_folder.h"
#include "platform/file_io.h"

namespace ambiora {
namespace {

// The UTF-8 byte-order mark. A newly created file starts with it, while an existing file keeps or
// lacks it as before.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

TEST(SettingsFile, ReadsKeysWithoutRegardToCase) {
  SettingsFile file = SettingsFile::parse(std::string(kBom) +
                                          "\r\n[General]\r\n; a comment\r\nusetolk = 0\r\n"
                                          "ServiceHost=example.org \r\n");
  EXPECT_EQ(file.get("UseTolk"), "0");
  EXPECT_EQ(file.get("SERVICEHOST"), "example.org");
  // Group headers and comments are not keys: asking for them gives no value at all, which differs
  // from an empty value.
  EXPECT_FALSE(file.get("General").has_value());
  EXPECT_FALSE(file.get("; a comment").has_value());
}

TEST(SettingsFile, WritesBomEmptyLineAndCrLf) {
  SettingsFile file;
  file.set("UseTolk", "1");
  EXPECT_EQ(file.format(), std::string(kBom) + "\r\nUseTolk = 1\r\n");
}

TEST(SettingsFile, KeepsOtherLinesWhenAValueChanges) {
  SettingsFile file = SettingsFile::parse(
      std::string(kBom) + "\r\n[General]\r\n;note\r\nBuilder = mybuilder\r\nUSETOLK = 1\r\n");
  // The key is matched without regard to case, but the file's own spelling, USETOLK, is what gets
  // written back.
  file.set("UseTolk", "0");
  EXPECT_EQ(file.format(),
            std::string(kBom) + "\r\n[General]\r\n;note\r\nBuilder = mybuilder\r\nUSETOLK = 0\r\n");
}

TEST(SettingsFile, SurvivesDamage) {
  // The length is given because the text holds zero bytes; without it the string would end at the
  // first of them and the last 11 characters, the setting itself, would never reach the parser.
  std::string damaged("\xFF\xFE garbage\nno equals sign\n= value without key\n\0\0\0UseTolk = 0",
                      60);
  SettingsFile file = SettingsFile::parse(damaged);
  EXPECT_FALSE(file.get("UseTolk").has_value());  // cut by the zero bytes
  EXPECT_FALSE(file.get("").has_value());
  // A line break inside a value must not turn into a line of its own, or setting one key could add
  // another.
  file.set("UseTolk", "1\r\nInjected = 1");
  EXPECT_FALSE(SettingsFile::parse(file.format()).get("Injected").has_value());
}

// SetUp picks the path but does not create the file, and the tests for a missing file depend on
// that. The config member is shared by the reads within one test.
class SettingsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testing_support::make_temp_folder("ambiora-ini-");
    ASSERT_FALSE(folder.empty());
    file = folder / "ambiora.ini";
  }
  void TearDown() override { ambiora::remove_tree(folder); }
  // The stream is a temporary, so the file is closed and complete when this statement ends. Binary
  // mode keeps the line breaks as given.
  void write(std::string_view bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  std::string read() {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  AppConfig config;
  std::filesystem::path folder, file;
};

TEST_F(SettingsOnDisk, UseTolkValues) {
  struct Case {
    std::string file;
    SpeechMode mode;
  };
  // Text mode needs the value 0. Another number, a word, an empty value, a missing key and an
  // empty file all give the screen reader, and neither the byte-order mark nor the spacing
  // matters.
  const std::vector<Case> cases = {
      {std::string(kBom) + "\r\nUseTolk = 0\r\n", SpeechMode::Text},
      {"UseTolk=0\n", SpeechMode::Text},
      {std::string(kBom) + "\r\nUseTolk = 1\r\n", SpeechMode::ScreenReader},
      {"UseTolk = 7\r\n", SpeechMode::ScreenReader},
      {"UseTolk = \r\n", SpeechMode::ScreenReader},
      {"UseTolk = off\r\n", SpeechMode::ScreenReader},
      {"Other = 0\r\n", SpeechMode::ScreenReader},
      {"", SpeechMode::ScreenReader},
  };
  for (const Case& c : cases) {
    write(c.file);
    EXPECT_EQ(read_settings(file, config), c.mode) << c.file;
  }
}

TEST_F(SettingsOnDisk, SoundMemoryIsAWholeNumberOfMegabytesWithinReason) {
  struct Case {
    std::string line;
    int64_t megabytes;
  };
  // A number out of range is not moved to the nearest limit: 8 gives 512, not 16. Text after the
  // digits spoils the value too, so "1024 MB" also gives 512.
  for (const Case& c : {Case{"SoundMemoryMB = 256", 256}, Case{"soundmemorymb=16", 16},
                        Case{"SoundMemoryMB = 8", 512}, Case{"SoundMemoryMB = 1024 MB", 512},
                        Case{"SoundMemoryMB = -5", 512}, Case{"SoundMemoryMB = 99999999999", 512},
                        Case{"SoundMemoryMB =", 512}}) {
    write(c.line + "\r\n");
    // A new config for each row, so that an accepted 256 or 16 cannot linger and hide what a later
    // row does.
    AppConfig fresh;
    read_settings(file, fresh);
    EXPECT_EQ(fresh.sound_memory_mb, c.megabytes) << c.line;
  }
}

TEST_F(SettingsOnDisk, MissingFileMeansLibraryModeAndIsCreatedEmpty) {
  // Reading has a side effect here: it creates the missing file. In a folder that does not exist
  // this fails without changing the returned mode.
  EXPECT_EQ(read_settings(file, config), SpeechMode::ScreenReader);
  EXPECT_TRUE(std::filesystem::exists(file));
  // cannot be created there: quietly library mode
  EXPECT_EQ(read_settings(folder / "missing" / "ambiora.ini", config), SpeechMode::ScreenReader);
}

TEST_F(SettingsOnDisk, SaveRoundTripKeepsWhatTheUserSet) {
  // The changed key stands between two others, so the comparison below shows that its place is
  // kept as well.
  write(std::string(kBom) + "\r\nServiceHost = example.org\r\nUseTolk = 1\r\nBuilder = mb\r\n");
  EXPECT_EQ(read_settings(file, config), SpeechMode::ScreenReader);
  EXPECT_EQ(config.service_host, "example.org");
  EXPECT_EQ(config.builder, "mb");
  ASSERT_TRUE(write_settings(file, SpeechMode::Text));
  EXPECT_EQ(read(),
            std::string(kBom) + "\r\nServiceHost = example.org\r\nUseTolk = 0\r\nBuilder = mb\r\n");
  EXPECT_EQ(read_settings(file, config), SpeechMode::Text);
}

TEST_F(SettingsOnDisk, SaveCreatesTheFile) {
  ASSERT_TRUE(write_settings(file, SpeechMode::Text));
  EXPECT_EQ(read(), std::string(kBom) + "\r\nUseTolk = 0\r\n");
  // The missing folder is not created for the save; the failure is reported to the caller.
  EXPECT_FALSE(write_settings(folder / "missing" / "ambiora.ini", SpeechMode::ScreenReader));
}

TEST_F(SettingsOnDisk, ARewriteKeepsEveryLineItDoesNotOwnByteForByte) {
  // No byte-order mark, mixed line endings, odd spacing, unknown keys, a group, comments, an
  // empty line and no line break at the end.
  const std::string head =
      "[General]\n; chosen by hand\r\nBuilder=my builder  \n\nServiceHost =  host.example\r\n"
      "CABundle = /etc/ssl/ca.pem\r\nProgramId = abc\tdef\r\nFutureKey = x\r\n";
  struct Case {
    std::string file, written;
  };
  // In the first row the value changes in place and the line keeps its bare line feed, though the
  // spacing around the equals sign becomes the standard one. In the second the key is missing, so
  // the unfinished last line is closed first and the new line follows it. The third keeps its
  // byte-order mark and gains no final line break.
  const Case cases[] = {
      {head + "usetolk=1\n;tail", head + "usetolk = 0\n;tail"},
      {head + ";tail", head + ";tail\r\nUseTolk = 0\r\n"},
      {std::string(kBom) + head + "UseTolk = 1", std::string(kBom) + head + "UseTolk = 0"},
  };
  for (const Case& c : cases) {
    write(c.file);
    EXPECT_EQ(read_settings(file, config), SpeechMode::ScreenReader);
    // The value is trimmed when read, although the two spaces after it stay in the file.
    EXPECT_EQ(config.builder, "my builder");
    EXPECT_EQ(config.service_host, "host.example");
    ASSERT_TRUE(write_settings(file, SpeechMode::Text));
    EXPECT_EQ(read(), c.written);
    // Saving the same value again changes nothing.
    ASSERT_TRUE(write_settings(file, SpeechMode::Text));
    EXPECT_EQ(read(), c.written);
  }
}

TEST_F(SettingsOnDisk, AFileThatCannotBeOursIsSetAsideNeverOverwritten) {
  // Three kinds of unusable content: text a little over one mebibyte, text with control and zero
  // bytes in it, and UTF-16.
  const std::string big = "Builder = kept\r\n" + std::string((1 << 20) + 10, ';');
  const std::string binary("Builder = kept\r\n\0\x01\x02\xFF", 20);
  // The literal is split before the digit 0 because a zero escape followed directly by that digit
  // would be read as one longer octal escape, and a byte would be lost.
  const std::string utf16(
      "\xFF\xFEU\0s\0e\0T\0o\0l\0k\0=\0"
      "0\0\r\0\n\0",
      24);
  for (const std::string& bytes : {big, binary, utf16}) {
    // Each round starts in an empty folder; otherwise the names used for the previous file would
    // be taken and the expected ones would not match.
    ambiora::remove_tree(folder);
    std::filesystem::create_directories(folder);
    const auto aside = folder / "ambiora.ini.unreadable";
    write(bytes);
    EXPECT_EQ(read_settings(file, config), SpeechMode::ScreenReader);
    ASSERT_TRUE(write_settings(file, SpeechMode::Text));
    // The new file starts from nothing: the Builder line of the old content is not carried over,
    // it survives in the file set aside.
    EXPECT_EQ(read(), std::string(kBom) + "\r\nUseTolk = 0\r\n");
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);

    // Found again at the next save (written meanwhile by someone else): a second name.
    write(bytes);
    // No read comes before this save, so write_settings has to recognise the content by itself.
    ASSERT_TRUE(write_settings(file, SpeechMode::ScreenReader));
    std::ifstream again(folder / "ambiora.ini.unreadable.1", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), bytes);
    EXPECT_EQ(read(), std::string(kBom) + "\r\nUseTolk = 1\r\n");
  }
}

TEST_F(SettingsOnDisk, AFileThatCannotBeReadIsNotReplaced) {
  std::filesystem::create_directories(file);  // a folder where the file should be
  EXPECT_EQ(read_settings(file, config), SpeechMode::ScreenReader);
  // Unlike unusable content, something that cannot be read at all is not moved aside: the save is
  // refused.
  EXPECT_FALSE(write_settings(file, SpeechMode::Text));
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

#ifndef _WIN32  // permission bits, a file size limit and fork() are POSIX
TEST_F(SettingsOnDisk, ARewriteKeepsTheFilesPermissions) {
  write(std::string(kBom) + "\r\nServiceHost = example.org\r\n");
  // Owner-only permissions differ from what a new file usually gets, so a save that replaced the
  // file without copying them would show.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(write_settings(file, SpeechMode::Text));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SettingsOnDisk, AFailedWriteSaysWhyAndKeepsTheFile) {
  const std::string before = std::string(kBom) + "\r\nUseTolk = 1\r\n";
  write(before);
  FileStatus saved;
  {
    // The file needs 18 bytes, so a limit of 8 stops the write partway. The inner block lifts the
    // limit again before the checks run.
    testing::FileSizeLimit full(8);
    saved = write_settings(file, SpeechMode::Text);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(saved.reason(), "the file is too large for the disk");
  EXPECT_EQ(read(), before);
  // One entry in the folder means that the failed save left no partial file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(SettingsOnDisk, TwoProgramsSavingAtOnceBothSucceed) {
  // Each program saves forty times; a save of either may come last, and none may fail.
  pid_t programs[2];
  for (pid_t& program : programs) {
    program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      // The number of failures becomes the exit status, and at most 40 fits in it. The child
      // leaves through _exit so that it never returns into the test framework, where TearDown
      // would remove the folder the other program is using.
      int failed = 0;
      for (int i = 0; i < 40; ++i)
        failed += !write_settings(file, i % 2 ? SpeechMode::Text : SpeechMode::ScreenReader);
      ::_exit(failed);
    }
  }
  for (pid_t program : programs) {
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
  }
  // Both programs end with i = 39, which is odd and saves Text. Whichever finishes last, the file
  // must therefore say 0.
  EXPECT_EQ(read(), std::string(kBom) + "\r\nUseTolk = 0\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

#endif

TEST_F(SettingsOnDisk, ASettingsFileBehindALinkIsRewrittenWhereItIs) {
  if (const std::string why = testing_support::symlinks_unavailable(folder); !why.empty())
    GTEST_SKIP() << why;
  const auto real = folder / "real.ini";
  std::ofstream(real, std::ios::binary) << "Builder = b\r\n";
  testing_support::make_symlink(real, file);
  ASSERT_TRUE(write_settings(file, SpeechMode::Text));
  // Putting a new file in place of the path itself would destroy the link and leave the real file
  // with its old content.
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  std::ifstream in(real, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Builder = b\r\nUseTolk = 0\r\n");
}

}  // namespace
}  // namespace ambiora

namespace ambiora {
namespace {

class PreferencesOnDisk : public SettingsOnDisk {};

TEST_F(PreferencesOnDisk, ReadsTheChoicesWithinTheirRangeAndKeepsDefaultsForNonsense) {
  struct Case {
    std::string_view lines;
    Preferences want;
  };
  // Numbers out of range are moved to the nearest limit here: -90 becomes -40 and 99 becomes 10.
  // Words where a number is expected leave the default, and a missing Braille line means true. The
  // HRTF prefix is accepted in either case, with or without a space after the colon.
  const Case cases[] = {
      {"EnvironmentVolume = -6\r\nInterfaceVolume = 4\r\nSpatialMode = HRTF: kemar 2\r\n"
       "Braille = 0\r\n",
       {-6, 4, "kemar 2", false}},
      {"environmentvolume = -90\r\nINTERFACEVOLUME = 99\r\nspatialmode = hrtf:x\r\n",
       {-40, 10, "x", true}},
      {"EnvironmentVolume = loud\r\nSpatialMode = Stereo pan\r\nBraille = yes\r\n", {}},
      {"SpatialMode = HRTF:\r\n", {}},  // no set named: the pan
  };
  for (const Case& c : cases) {
    write(std::string(kBom) + "\r\n" + std::string(c.lines));
    AppConfig config;
    Preferences got;
    read_settings(file, config, &got);
    EXPECT_EQ(got.environment_volume_db, c.want.environment_volume_db) << c.lines;
    EXPECT_EQ(got.interface_volume_db, c.want.interface_volume_db) << c.lines;
    EXPECT_EQ(got.hrtf, c.want.hrtf) << c.lines;
    EXPECT_EQ(got.braille, c.want.braille) << c.lines;
  }
}

TEST_F(PreferencesOnDisk, WritesOnlyWhatDiffersFromTheDefaultsOrIsAlreadyThere) {
  write(std::string(kBom) + "\r\nBuilder = mine\r\nBraille = 0\r\n");
  Preferences p;  // all defaults: Braille is already in the file, so it is written back
  ASSERT_TRUE(write_settings(file, SpeechMode::ScreenReader, &p));
  // UseTolk is added even though it is not in the file, while the volumes and the spatial mode
  // stay out because they have their default values.
  EXPECT_EQ(read(), std::string(kBom) + "\r\nBuilder = mine\r\nBraille = 1\r\nUseTolk = 1\r\n");
  p.environment_volume_db = -12;
  p.hrtf = "kemar";
  ASSERT_TRUE(write_settings(file, SpeechMode::Text, &p));
  // Existing keys keep their places and the two changed preferences are added at the end. The
  // interface volume is still at its default, so no line appears for it.
  EXPECT_EQ(read(), std::string(kBom) +
                        "\r\nBuilder = mine\r\nBraille = 1\r\nUseTolk = 0\r\n"
                        "EnvironmentVolume = -12\r\nSpatialMode = HRTF: kemar\r\n");
  AppConfig config;
  Preferences back;
  EXPECT_EQ(read_settings(file, config, &back), SpeechMode::Text);
  EXPECT_EQ(back.environment_volume_db, -12);
  EXPECT_EQ(back.hrtf, "kemar");
}

}  // namespace
}  // namespace ambiora
