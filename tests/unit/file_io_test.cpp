// The file layer's promises that POSIX keeps by itself and Windows keeps only through the layer:
// positional calls leave the file position alone, a file opened for reading can be synced, an
// open file can be replaced and its folder removed, and names are UTF-8.
#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../temp_folder.h"
#include "app/settings.h"
#include "platform/files.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing_support::make_temp_folder("ambiora-files-");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { remove_tree(dir); }
  fs::path dir;
};

TEST_F(FileLayer, PositionalCallsLeaveTheFilePositionAlone) {
  UniqueFd fd(open_for_writing(dir / "f"));
  ASSERT_TRUE(fd);
  ASSERT_TRUE(write_all(fd.get(), "head"));
  ASSERT_EQ(write_all_at(fd.get(), 100, bytes_of("far")), 0);
  std::vector<uint8_t> two(2);
  ASSERT_TRUE(read_exact_at(fd.get(), 1, two));
  EXPECT_EQ(std::string(two.begin(), two.end()), "ea");
  // The next sequential write goes on where the last one ended.
  ASSERT_TRUE(write_all(fd.get(), "tail"));
  ASSERT_EQ(truncate_file(fd.get(), 6), 0);
  ASSERT_TRUE(write_all(fd.get(), "!"));
  ASSERT_TRUE(fd.close());
  EXPECT_EQ(read_whole(dir / "f"), "headta!");
}

TEST_F(FileLayer, AFileOpenedForReadingCanBeSynced) {
  std::ofstream(dir / "f", std::ios::binary) << "content";
  UniqueFd fd(open_for_reading(dir / "f"));
  ASSERT_TRUE(fd);
  EXPECT_EQ(sync_file(fd.get()), 0);
  EXPECT_EQ(regular_file_size(fd.get()), 7u);
}

// A package being played is replaced by a compile or a download, and a test removes its folder
// while a package in it is still open: the reader keeps the file it opened either way.
TEST_F(FileLayer, AnOpenFileCanBeReplacedAndItsFolderRemoved) {
  const fs::path inner = dir / "env" / "deep";
  fs::create_directories(inner);
  std::ofstream(inner / "cave.env", std::ios::binary) << "old package";
  UniqueFd reader(open_for_reading(inner / "cave.env"));
  ASSERT_TRUE(reader);
  ASSERT_TRUE(replace_file(inner / "cave.env", "new package"));
  EXPECT_EQ(read_whole(inner / "cave.env"), "new package");
  std::vector<uint8_t> old(11);
  ASSERT_TRUE(read_exact_at(reader.get(), 0, old));
  EXPECT_EQ(std::string(old.begin(), old.end()), "old package");

  UniqueFd still_open(open_for_reading(inner / "cave.env"));
  ASSERT_TRUE(still_open);
  EXPECT_TRUE(remove_tree(dir / "env"));
  EXPECT_FALSE(fs::exists(dir / "env"));
  ASSERT_TRUE(read_exact_at(still_open.get(), 0, old));
  EXPECT_EQ(std::string(old.begin(), old.end()), "new package");
}

TEST_F(FileLayer, NamesAreUtf8) {
  const std::string name = "caf\xC3\xA9 \xE2\x80\x94 \xE6\xB4\x9E.txt";  // café — 洞
  const fs::path path = dir / path_from_utf8(name);
  ASSERT_TRUE(replace_file(path, "x"));
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(dir))
    listed.push_back(utf8_of(entry.path().filename()));
  EXPECT_EQ(listed, std::vector<std::string>{name});
  UniqueFd fd(open_for_reading(path_from_utf8(utf8_of(path))));
  EXPECT_TRUE(fd);
}

TEST(SettingsFolder, IsAmbioraInTheUsersRoamingDataFolder) {
#ifdef _WIN32
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  ASSERT_NE(appdata, nullptr);
  EXPECT_EQ(default_data_folder(), fs::path(appdata) / "ambiora");
#else
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = old ? old : "";
  testing_support::set_environment("XDG_CONFIG_HOME", "/somewhere/config");
  EXPECT_EQ(default_data_folder(), fs::path("/somewhere/config/ambiora"));
  if (old)
    testing_support::set_environment("XDG_CONFIG_HOME", kept.c_str());
  else
    testing_support::unset_environment("XDG_CONFIG_HOME");
#endif
}

}  // namespace
}  // namespace ambiora
