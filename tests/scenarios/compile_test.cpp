// Compiling a source folder from the program: the package, the hash and the spoken report.
#include "package/compile.h"

#include <sys/stat.h>

#include <algorithm>

#include "../temp_folder.h"
#include "app/compile_run.h"
#include "load_fixture.h"
#include "world/loader.h"

namespace ambiora::testing {
namespace {

class Compiling : public ::testing::Test {
 protected:
  Compiling() {
    h.window().idle_close_ms = int64_t(1) << 40;
    interface_sounds(h);
    source = h.dir / "content" / "cave";
    write_file(source / "environment.txt", std::string("mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\n"));
    write_file(source / "wind.ogg", wav(300));
    write_file(source / "Birds.ogg", wav(100));
    write_file(source / "tiny.ogg", std::string("0123456789"));
    write_file(source / "sixteen.txt", std::string("0123456789abcdef"));
    write_file(source / "sub" / "inner.ogg", wav(100));
  }

  std::vector<std::string> entries() {
    auto package = Package::open((h.dir / "env" / "cave.env").string(), h.ctx.config.package_key);
    std::vector<std::string> names;
    if (package)
      for (const auto& e : package->entries()) names.push_back(e.name);
    return names;
  }

  Harness h;
  std::filesystem::path source;
};

TEST_F(Compiling, PacksTheFolderAndReports) {
  h.window().tap(keys::Enter);
  EXPECT_TRUE(
      std::holds_alternative<ToMainMenu>(compile_environment(h.ctx, "cave", AfterCompile::Report)));
  // Sorted by name; no sub-folder, nothing of 16 bytes or less; the hash written first.
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"Birds.ogg", "environment.txt", "hash", "wind.ogg"}));
  const std::string hash = read_file(source / "hash");
  EXPECT_EQ(hash.size(), 64u);
  auto package = Package::open((h.dir / "env" / "cave.env").string(), h.ctx.config.package_key);
  ASSERT_TRUE(package);
  EXPECT_EQ(read_package_entry(*package, "hash"), hash);

  const uint64_t total = std::filesystem::file_size(source / "Birds.ogg") +
                         std::filesystem::file_size(source / "environment.txt") + 64 +
                         std::filesystem::file_size(source / "wind.ogg");
  const uint64_t size = std::filesystem::file_size(h.dir / "env" / "cave.env");
  const std::string expected_tail = " ms. 4 files (" + std::to_string(total / 1024) +
                                    " K) were packed. Pack size: " + std::to_string(size / 1024) +
                                    "K. ; Press enter to continue.";
  bool reported = false;
  for (const std::string& said : h.spoken())
    if (said.rfind("The compilation of cave finished in ", 0) == 0 &&
        said.size() > expected_tail.size() &&
        said.compare(said.size() - expected_tail.size(), std::string::npos, expected_tail) == 0)
      reported = true;
  EXPECT_TRUE(reported) << h.last_spoken();
  // A loading tick for every packed file.
  int ticks = 0;
  for (const auto& v : h.hp.audio.started) ticks += v.name == "load.ogg";
  EXPECT_EQ(ticks, 4);
}

std::vector<std::string> said_from(const Harness& h, std::string_view from) {
  const std::vector<std::string> all = h.spoken();
  auto it = std::find_if(all.rbegin(), all.rend(),
                         [&](const std::string& s) { return s.rfind(from, 0) == 0; });
  return {it == all.rend() ? all.end() : std::prev(it.base()), all.end()};
}

TEST_F(Compiling, LeavesOutLinksAndWhatIsNotARegularFile) {
  if (const std::string why = testing_support::symlinks_unavailable(h.dir); !why.empty())
    GTEST_SKIP() << why;
  // A private file outside the folder, reached by a link to it and by a link to a folder.
  write_file(h.dir / "private" / "secret.txt", std::string("a private file of some length"));
  testing_support::make_symlink(h.dir / "private" / "secret.txt", source / "secret.txt");
  testing_support::make_symlink(h.dir / "private", source / "linked");
  testing_support::make_symlink(source / "wind.ogg", source / "wind2.ogg");
#ifndef _WIN32
  // Windows' file systems hold no pipes.
  ASSERT_EQ(::mkfifo((source / "pipe.ogg").c_str(), 0600), 0);
#endif
  h.window().tap(keys::Enter);
  h.window().tap(keys::Escape);  // the checker's findings are not heard
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"Birds.ogg", "environment.txt", "hash", "wind.ogg"}));
  EXPECT_NE(said_from(h, "The compilation of cave finished in ").front().find(" ms. 4 files ("),
            std::string::npos)
      << h.last_spoken();
}

TEST_F(Compiling, AKilledCompilesPartFileIsRemovedByTheNext) {
  // What a killed compile left (under the older fixed name and under a name of its own), and a
  // part file that is a link to a file elsewhere: the next compile removes the files and writes
  // through nothing.
  const auto env = h.dir / "env";
  write_file(env / "cave.env.part", std::string(5000, 'x'));
  write_file(env / "cave.env.4242-0badcafe.part", std::string(5000, 'x'));
  write_file(env / "other.env.4242-0badcafe.part", std::string(5000, 'x'));
  h.window().tap(keys::Enter);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_FALSE(std::filesystem::exists(env / "cave.env.part"));
  EXPECT_FALSE(std::filesystem::exists(env / "cave.env.4242-0badcafe.part"));
  // Another package's is left to the start-up.
  EXPECT_TRUE(std::filesystem::exists(env / "other.env.4242-0badcafe.part"));
  EXPECT_EQ(entries().size(), 4u);

  write_file(h.dir / "elsewhere.txt", std::string("not to be written"));
  testing_support::make_symlink(h.dir / "elsewhere.txt", env / "cave.env.part");
  h.window().tap(keys::Enter);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_EQ(read_file(h.dir / "elsewhere.txt"), "not to be written");
  EXPECT_EQ(entries().size(), 4u);
}

TEST_F(Compiling, FindingsAreHeardOneByOneAfterTheReport) {
  write_file(source / "environment.txt",
             std::string("mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\ndor\t1\r\njumpsound\tsteps.ogg"));
  // The report, then Enter to hear the findings, both of them, the way back, Escape.
  for (int key : {keys::Enter, keys::Enter, keys::Down, keys::Down, keys::Down, keys::Escape})
    h.window().tap(key);
  EXPECT_TRUE(
      std::holds_alternative<ToMainMenu>(compile_environment(h.ctx, "cave", AfterCompile::Report)));
  const std::vector<std::string> said = said_from(h, "The compilation of cave finished in ");
  ASSERT_EQ(said.size(), 6u) << h.last_spoken();
  EXPECT_EQ(said[1], "2 warnings. Press Enter to hear them.");
  EXPECT_EQ(said[2], "Warnings for cave. Arrows move through them.");
  EXPECT_EQ(said[3],
            "environment.txt line 4 column 1: unknown keyword \"dor\" (did you mean \"door\"?)");
  EXPECT_EQ(said[4], "environment.txt line 5 column 2: sound \"steps.ogg\" is not in the folder");
  EXPECT_EQ(said[5], "back to the main menu");

  // Escape at the count leaves them unheard.
  h.window().tap(keys::Enter);
  h.window().tap(keys::Escape);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_EQ(said_from(h, "The compilation of cave finished in ").size(), 2u);
  EXPECT_EQ(h.last_spoken(), "2 warnings. Press Enter to hear them.");

  // Once the file is mended, the report is all there is.
  write_file(source / "environment.txt",
             std::string("mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\ndoor\t1\t0\t2\t0\twind.ogg\t"
                         "none\tnone\tnone\t100\t0"));
  h.window().tap(keys::Enter);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_EQ(said_from(h, "The compilation of cave finished in ").size(), 1u) << h.last_spoken();
}

TEST_F(Compiling, TwiceGivesTheSameEntriesAndHash) {
  const auto key = h.ctx.config.package_key;
  compile_folder(source, h.dir / "first.env", key, {});
  const std::string hash = read_file(source / "hash");
  compile_folder(source, h.dir / "second.env", key, {});
  EXPECT_EQ(read_file(source / "hash"), hash);
  auto a = Package::open((h.dir / "first.env").string(), key);
  auto b = Package::open((h.dir / "second.env").string(), key);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->entries().size(), b->entries().size());
  for (size_t i = 0; i < a->entries().size(); ++i)
    EXPECT_EQ(a->entries()[i].name, b->entries()[i].name);
}

TEST_F(Compiling, AMissingFolderPacksNothing) {
  h.window().tap(keys::Enter);
  compile_environment(h.ctx, "nowhere", AfterCompile::Report);
  EXPECT_NE(h.last_spoken().find(" 0 files (0 K) were packed."), std::string::npos)
      << h.last_spoken();
}

TEST_F(Compiling, RecompilingReloadsAtThePlayersPlace) {
  World& w = h.ctx.world;
  w.current_package = "cave.env";
  w.current_map_file = "level2.txt";
  w.player.x = 4;
  w.player.y = 2;
  w.player.z = 0;
  w.player.bumped = 1;
  w.records.signs.push_back({});
  const Next next = compile_environment(h.ctx, "cave", AfterCompile::Reload);
  const auto* load = std::get_if<ToLoad>(&next);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->package, "cave.env");
  EXPECT_EQ(load->map, "level2.txt");
  EXPECT_EQ(load->direct, 0);
  EXPECT_EQ(load->x, 4);
  EXPECT_EQ(load->y, 2);
  EXPECT_EQ(load->z, 0);
  EXPECT_EQ(w.player.bumped, 0);
  EXPECT_TRUE(w.records.signs.empty());  // the environment was reset
  EXPECT_FALSE(entries().empty());
}

}  // namespace
}  // namespace ambiora::testing
