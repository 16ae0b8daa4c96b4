// Compiling a source folder from the program: the package, the hash and the spoken report.
#include "package/compile.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>

#ifndef _WIN32
#include "../file_size_limit.h"
#endif
#ifdef __linux__
#include "../small_disk.h"
#endif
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
    write_sources();
  }

  void write_sources() {
    write_file(source / "environment.txt", std::string("mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\n"));
    write_file(source / "wind.ogg", wav(300));
    write_file(source / "Birds.ogg", wav(100));
    write_file(source / "tiny.ogg", std::string("0123456789"));
    write_file(source / "sixteen.txt", std::string("0123456789abcdef"));
    write_file(source / "sub" / "inner.ogg", wav(100));
  }

  // Names in the package's own order, so callers can check the sorting too. A package that does
  // not open gives an empty list, which makes the comparison in the test fail without a crash.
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
  h.window().tap(keys::Escape);  // the checker's findings are not heard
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

// The spoken lines from the last one that begins with from to the end, or none without a match.
// The search runs backwards so that earlier compiles in the same test do not count.
std::vector<std::string> said_from(const Harness& h, std::string_view from) {
  const std::vector<std::string> all = h.spoken();
  auto it = std::find_if(all.rbegin(), all.rend(),
                         [&](const std::string& s) { return s.rfind(from, 0) == 0; });
  // The base of a reverse iterator lies one past the element it refers to, so std::prev steps back
  // onto the matching line itself.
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
  h.window().tap(keys::Escape);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_FALSE(std::filesystem::exists(env / "cave.env.part"));
  EXPECT_FALSE(std::filesystem::exists(env / "cave.env.4242-0badcafe.part"));
  // Another package's is left to the start-up.
  EXPECT_TRUE(std::filesystem::exists(env / "other.env.4242-0badcafe.part"));
  EXPECT_EQ(entries().size(), 4u);

  write_file(h.dir / "elsewhere.txt", std::string("not to be written"));
  testing_support::make_symlink(h.dir / "elsewhere.txt", env / "cave.env.part");
  h.window().tap(keys::Enter);
  h.window().tap(keys::Escape);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_EQ(read_file(h.dir / "elsewhere.txt"), "not to be written");
  EXPECT_EQ(entries().size(), 4u);
}

TEST_F(Compiling, FindingsAreHeardOneByOneAfterTheReport) {
  // A floor whose steps are there, a zone, and no jumping or camera to need more sounds.
  const std::string floor =
      "\r\ncanjump\t0\r\ncamera\t0\r\nplatform\t0\t9\t0\twind\r\nzone\t0\t9\t0\t9\tCave";
  for (int v = 1; v <= 5; ++v)
    write_file(source / ("windstep" + std::to_string(v) + ".ogg"), wav(100));
  write_file(source / "environment.txt",
             "mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\ndor\t1\r\njumpsound\tsteps.ogg" + floor);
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
  write_file(
      source / "environment.txt",
      "mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\ndoor\t1\t0\t2\t0\twind.ogg\tnone\tnone\tnone\t100\t0" +
          floor);
  h.window().tap(keys::Enter);
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_EQ(said_from(h, "The compilation of cave finished in ").size(), 1u) << h.last_spoken();
}

#ifndef _WIN32  // a file size limit, links made at will and fork() are POSIX
TEST_F(Compiling, AWriteThatFailsIsSaidWithItsReasonAndKeepsTheOlderPackage) {
  struct Case {
    const char* name;
    rlim_t file_limit;  // RLIM_INFINITY: none
    std::function<void()> arrange;
    std::string reason;
  };
  const auto outside = h.dir / "outside";
  write_file(outside / "environment.txt", std::string("mode\t2d\r\nmaxx\t9\r\nmaxy\t9\r\n"));
  write_file(outside / "secret.txt", std::string("a private file of some length"));
  const Case cases[] = {
      // The hash file would not fit: no package may carry the older one.
      {"hash", 32, [] {},
       "content/cave/hash cannot be written (the file is too large for the disk)"},
      {"package", 4096, [] {},
       "env/cave.env cannot be written (the file is too large for the disk)"},
      {"env is a file", RLIM_INFINITY,
       [&] {
         std::filesystem::rename(h.dir / "env", h.dir / "env.aside");
         write_file(h.dir / "env", std::string("not a folder"));
       },
       "env/cave.env cannot be written (a part of its path is not a folder)"},
      // A source folder that leads out of content/ is not entered.
      {"link", RLIM_INFINITY,
       [&] {
         std::filesystem::rename(source, h.dir / "cave.aside");
         std::filesystem::create_directory_symlink(outside, source);
       },
       "content/cave cannot be read (it is a symbolic link)"},
  };
  for (const Case& c : cases) {
    write_file(h.dir / "env" / "cave.env", std::string("the older package"));
    write_file(source / "hash", std::string("the older hash"));
    c.arrange();
    h.window().tap(keys::Enter);
    h.window().tap(keys::Escape);  // the checker's findings, where offered, are not heard
    {
      FileSizeLimit limit(c.file_limit);
      compile_environment(h.ctx, "cave", AfterCompile::Report);
    }
    EXPECT_EQ(said_from(h, "The compilation of cave ").front(),
              "The compilation of cave failed: " + c.reason + ".; Press enter to continue.")
        << c.name;
    for (const std::string& said : h.spoken())
      EXPECT_EQ(said.find("were packed"), std::string::npos) << c.name;
    if (std::filesystem::is_directory(h.dir / "env")) {
      EXPECT_EQ(read_file(h.dir / "env" / "cave.env"), "the older package") << c.name;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir / "env"), {}), 1) << c.name;
    } else {
      std::filesystem::remove(h.dir / "env");
      std::filesystem::rename(h.dir / "env.aside", h.dir / "env");
    }
    EXPECT_FALSE(std::filesystem::exists(outside / "hash")) << c.name;
    if (std::filesystem::is_symlink(source)) {
      std::filesystem::remove(source);
      std::filesystem::rename(h.dir / "cave.aside", source);
    }
    // Written before the package, the hash is the one thing a failed package may renew.
    EXPECT_EQ(read_file(source / "hash") == "the older hash", c.name != std::string("package"))
        << c.name;
  }
}

#ifdef __linux__  // a disk of the test's own is a Linux mount
TEST_F(Compiling, OntoAFullDiskTheReasonIsSaidAndNothingOlderIsLost) {
  struct Case {
    const char* name;
    std::filesystem::path disk;  // the folder that is a small disk of its own
    size_t free_bytes;           // what is left free on it
    std::string reason;
  };
  const Case cases[] = {
      // The package runs out of room part of the way through.
      {"env", h.dir / "env", 16 << 10, "env/cave.env cannot be written (the disk is full)"},
      // The source folder has no room for the hash: no package may carry the older one.
      {"source", source, 0, "content/cave/hash cannot be written (the disk is full)"},
  };
  for (const Case& c : cases) {
    SmallDisk disk(c.disk, 256 << 10);
    if (!disk.unavailable().empty())
      GTEST_SKIP() << disk.unavailable() << "; the file size limit stands in for a full disk";
    write_sources();
    // Sounds that do not pack, larger than the room left.
    std::string noise(64 << 10, '\0');
    uint32_t x = 2463534242u;
    for (char& byte : noise) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      byte = char(x);
    }
    write_file(source / "rain.ogg", noise);
    write_file(h.dir / "env" / "cave.env", std::string("the older package"));
    write_file(source / "hash", std::string("the older hash"));
    ASSERT_TRUE(disk.fill(c.free_bytes)) << c.name;
    h.window().tap(keys::Enter);
    h.window().tap(keys::Escape);  // the checker's findings, where offered, are not heard
    compile_environment(h.ctx, "cave", AfterCompile::Report);
    EXPECT_EQ(said_from(h, "The compilation of cave ").front(),
              "The compilation of cave failed: " + c.reason + ".; Press enter to continue.")
        << c.name;
    for (const std::string& said : h.spoken())
      EXPECT_EQ(said.find("were packed"), std::string::npos) << c.name;
    EXPECT_EQ(read_file(h.dir / "env" / "cave.env"), "the older package") << c.name;
    // The hash, written before the package, is renewed unless it is what found no room.
    EXPECT_EQ(read_file(source / "hash") == "the older hash", c.disk == source) << c.name;
    // Nothing half written stays: the older package, and the filler where env/ is the disk.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(h.dir / "env"))
      left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected = c.disk == h.dir / "env"
                                                  ? std::vector<std::string>{"cave.env", "filler"}
                                                  : std::vector<std::string>{"cave.env"};
    EXPECT_EQ(left, expected) << c.name;
  }
}
#endif

TEST_F(Compiling, TwoProgramsCompilingOnePackageAtOnce) {
  // The first program is held after its first file until the second has tried.
  int held[2], go[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(go), 0);
  const auto out = h.dir / "env" / "cave.env";
  std::filesystem::create_directories(out.parent_path());
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    bool waited = false;
    const CompileResult r = compile_folder(source, out, h.ctx.config.package_key, [&](bool) {
      if (waited) return;
      waited = true;
      char c = 'x';
      (void)!::write(held[1], &c, 1);
      (void)!::read(go[0], &c, 1);
    });
    ::_exit(r.written() && r.files == 4 ? 0 : 1);
  }
  // Only the first program writes to held and reads go: should it end early, read says so.
  ::close(held[1]);
  ::close(go[0]);
  char c = 'x';
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  h.window().tap(keys::Enter);
  h.window().tap(keys::Escape);  // the checker's findings are not heard
  compile_environment(h.ctx, "cave", AfterCompile::Report);
  EXPECT_EQ(said_from(h, "The compilation of cave ").front(),
            "The compilation of cave failed: another program is writing env/cave.env.; Press "
            "enter to continue.");
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The first one's package is there whole, and nothing else is left.
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"Birds.ogg", "environment.txt", "hash", "wind.ogg"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir / "env"), {}), 1);
  ::close(held[0]);
  ::close(go[1]);
}

#endif

// The first compile leaves a hash file in the source folder, so the second one starts from a
// folder that already has it. Equal hashes show that the old file does not feed into the new
// value. Comparing names by position also checks the order, which a directory listing by itself
// does not promise.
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

// A folder that does not exist is reported like any other compile, with zero counts; not even a
// hash is packed.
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
  h.window().tap(keys::Escape);  // the checker's findings are not heard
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
