#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "conversion.h"
#include "porting.h"

namespace fs = std::filesystem;

namespace {

struct LineCase {
  const char* old_line;
  const char* new_line;
};

class ConvertLine : public testing::TestWithParam<LineCase> {};

TEST_P(ConvertLine, GivesTheNewLine) {
  EXPECT_EQ(transmold::convert_line(GetParam().old_line), GetParam().new_line);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ConvertLine,
    testing::Values(
        // No space: unchanged; one space: always a tab, whatever the keyword starts with.
        LineCase{"maxx", "maxx"}, LineCase{"", ""}, LineCase{"maxx 30", "maxx\t30"},
        LineCase{"3 4", "3\t4"}, LineCase{"# note", "#\tnote"}, LineCase{" x", "\tx"},
        // The old sign line: numbers, a text with a space, a sound.
        LineCase{"sign 3 4 Hello world sign.ogg", "sign\t3\t4\tHello world\tsign.ogg"},
        // "none" is a text word; other extensions are text too.
        LineCase{"door 1 2 open none close.wav", "door\t1\t2\topen none\tclose.wav"},
        LineCase{"sign 1 1 read me.txt now.ogg", "sign\t1\t1\tread me.txt\tnow.ogg"},
        // Sounds by any case of wav, ogg, flac; only the text between the first two dots.
        LineCase{"amb a.WAV b.Flac", "amb\ta.WAV\tb.Flac"},
        LineCase{"amb x.ogg.bak y", "amb\tx.ogg.bak\ty"},
        LineCase{"amb x.txt.ogg y", "amb\tx.txt.ogg y"},
        // Random expressions and signed or decimal numbers are values.
        LineCase{"item random(1,5) -3.5 key", "item\trandom(1,5)\t-3.5\tkey"},
        LineCase{"item Random(1,5) 2", "item\tRandom(1,5)\t2"},
        // A text right after the keyword keeps its words together.
        LineCase{"title My big world", "title\tMy big world"},
        // Double spaces give empty columns, which count as values.
        LineCase{"maxx  30", "maxx\t\t30"}, LineCase{"a b ", "a\tb\t"},
        LineCase{"name  two words", "name\t\ttwo words"},
        // A keyword beginning with a digit or symbol and two or more spaces: left alone.
        LineCase{"3 4 5", "3 4 5"}, LineCase{"#a b c", "#a b c"},
        LineCase{"\xC3\xA9t\xC3\xA9 a b", "\xC3\xA9t\xC3\xA9 a b"},
        // An empty keyword counts as a letter.
        LineCase{" 1 2", "\t1\t2"},
        // Lines already in the new format: only those with spaces change (wrongly, as warned).
        LineCase{"maxx\t30", "maxx\t30"},
        LineCase{"sign\t3\t4\tHello world\ts.ogg", "sign\t3\t4\tHello\tworld\ts.ogg"},
        LineCase{"sign\t3\t4\tHello big world", "sign\t3\t4\tHello\tbig world"}));

TEST(IsValueColumn, FollowsTheThreeRules) {
  for (const char* value : {"", "0", "-12", "3.25", "--..", "random(", "random(1, 9)", "a.ogg",
                            "A.WAV", "x.flac", "x.FlAc.old", ".ogg"}) {
    EXPECT_TRUE(transmold::is_value_column(value)) << value;
  }
  for (const char* text : {"none", "+5", "1e3", "Random(1,2)", " random(", "a.mp3", "ogg", "a.oggx",
                           "a..ogg", "x.txt.ogg", "12a"}) {
    EXPECT_FALSE(transmold::is_value_column(text)) << text;
  }
}

TEST(ConvertText, JoinsLinesWithCrLfAndNoneAfterTheLast) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"\r\n", ""},
      {"\n", ""},
      {"maxx 30", "maxx\t30"},
      {"maxx 30\r\nmaxy 40\r\n", "maxx\t30\r\nmaxy\t40"},
      {"maxx 30\nmaxy 40\n", "maxx\t30\r\nmaxy\t40"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"a\n\n", "a\r\n"},
      // A byte-order mark is dropped; bytes that are not valid UTF-8 are kept as they are.
      {"\xEF\xBB\xBFmaxx 30", "maxx\t30"},
      {"sign 1 2 caf\xE9 s.ogg\r\n", "sign\t1\t2\tcaf\xE9\ts.ogg"},
      // A lone carriage return is no line end.
      {"a\rb c", "a\rb\tc"},
  };
  for (const Case& c : cases) EXPECT_EQ(transmold::convert_text(c.in), c.out) << c.in;
}

TEST(JoinArguments, JoinsWithSpacesAndTrims) {
  const char* none[] = {"transmold"};
  EXPECT_EQ(transmold::join_arguments(1, none), "");
  const char* split[] = {"transmold", "my", "env", "file.txt"};
  EXPECT_EQ(transmold::join_arguments(4, split), "my env file.txt");
  const char* padded[] = {"transmold", "  /a b/", "c.txt  "};
  EXPECT_EQ(transmold::join_arguments(3, padded), "/a b/ c.txt");
  const char* blank[] = {"transmold", " ", ""};
  EXPECT_EQ(transmold::join_arguments(3, blank), "");
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class PortFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::make_temp_folder("transmold_test_");
    ASSERT_FALSE(dir_.empty());
    file_ = dir_ / "environment.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, file_;
};

TEST_F(PortFile, KeepsAByteExactBackupAndWritesTheNewText) {
  const std::string old = "maxx 30\r\nsign 3 4 Hello world sign.ogg\r\n";
  write_bytes(file_, old);
  write_bytes(file_.string() + ".bak", "an earlier backup that is much longer than this one\n");
  fs::permissions(file_, fs::perms(0640));

  EXPECT_EQ(transmold::port_file(file_.string()), transmold::PortOutcome::kPorted);
  EXPECT_EQ(read_bytes(file_.string() + ".bak"), old);
  EXPECT_EQ(read_bytes(file_), "maxx\t30\r\nsign\t3\t4\tHello world\tsign.ogg");
#ifndef _WIN32  // Windows' files carry no permission bits
  EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0640));
#endif
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(PortFile, FollowsASymbolicLinkToTheRealFile) {
  if (const std::string why = testing_support::symlinks_unavailable(dir_); !why.empty())
    GTEST_SKIP() << why;
  const fs::path real = dir_ / "real.txt";
  write_bytes(real, "maxx 30");
  testing_support::make_symlink(real, file_);
  EXPECT_EQ(transmold::port_file(file_.string()), transmold::PortOutcome::kPorted);
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(read_bytes(real), "maxx\t30");
}

TEST_F(PortFile, AMissingOrUnreadableFileChangesNothing) {
  EXPECT_EQ(transmold::port_file(file_.string()), transmold::PortOutcome::kCannotRead);
  EXPECT_EQ(transmold::port_file(dir_.string()), transmold::PortOutcome::kCannotRead);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(PortFile, WithoutABackupTheFileIsNotChanged) {
  write_bytes(file_, "maxx 30\r\n");
  fs::create_directory(file_.string() + ".bak");  // nothing can replace a folder
  EXPECT_EQ(transmold::port_file(file_.string()), transmold::PortOutcome::kCannotBackUp);
  EXPECT_EQ(read_bytes(file_), "maxx 30\r\n");
}

// The program itself, with its boxes printed instead of shown.
struct RunResult {
  int exit_code;
  std::string output;
};

#ifdef _WIN32
RunResult run_transmold(const std::vector<std::string>& arguments) {
  wchar_t self[MAX_PATH] = {};
  EXPECT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const fs::path program = fs::path(self).parent_path() / "transmold.exe";
  if (!fs::exists(program)) return {-1, "no transmold program"};
  _putenv("TRANSMOLD_NO_GUI=1");
  // cmd.exe /c takes the whole line in one more pair of quotes.
  std::string command = "\"\"" + program.string() + "\"";
  for (const std::string& argument : arguments) command += " \"" + argument + "\"";
  command += "\"";
  FILE* pipe = _popen(command.c_str(), "rb");
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  return {_pclose(pipe), output};
}
#else
RunResult run_transmold(const std::vector<std::string>& arguments) {
  char self[PATH_MAX] = {};
  EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const fs::path program = fs::path(self).parent_path() / "transmold";
  if (!fs::exists(program)) return {-1, "no transmold program"};
  std::string command = "TRANSMOLD_NO_GUI=1 '" + program.string() + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
#endif

TEST_F(PortFile, TheProgramReportsEachOutcome) {
  write_bytes(dir_ / "my env.txt", "maxx 30\n");
  // The path split over two arguments is joined again.
  RunResult ported = run_transmold({(dir_ / "my").string(), "env.txt "});
  if (ported.exit_code == -1) GTEST_SKIP() << ported.output;
  const std::string backup = (dir_ / "my env.txt.bak").string();
  EXPECT_EQ(ported.exit_code, 0);
  EXPECT_EQ(ported.output,
            "Done!|The environment has been ported. A backup of the environment has been "
            "created in " +
                backup +
                "|information\n"
                "Warning!|This porter is not bullet-proof because of the nature of the old "
                "environment format. It's strongly recommended to go over the ported "
                "environment, and make sure everything got ported correctly.|warning\n");
  EXPECT_EQ(read_bytes(dir_ / "my env.txt"), "maxx\t30");

  RunResult missing = run_transmold({(dir_ / "missing.txt").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.output, "error|can't read file|error\n");

  RunResult asked = run_transmold({});
  EXPECT_EQ(asked.exit_code, 0);
  const std::string dialog = "dialog|locate the file you wish to port|text files (*.txt) | *.txt|";
  ASSERT_TRUE(asked.output.starts_with(dialog)) << asked.output;
  // The content folder beside the program.
  const fs::path start =
      asked.output.substr(dialog.size(), asked.output.size() - dialog.size() - 1);
  EXPECT_TRUE(start.is_absolute()) << asked.output;
  EXPECT_EQ(start.parent_path().filename(), "content") << asked.output;
}

}  // namespace
