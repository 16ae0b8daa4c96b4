// The first world of the guide for authors, written as the guide writes it, with the sounds the
// guide copies from the demo the build makes: compiled, loaded and played, it walks and talks.
#include <fstream>
#include <sstream>

#include "app/loading.h"
#include "game_fixture.h"
#include "load_fixture.h"
#include "package/compile.h"

namespace ambiora::testing {
namespace {

namespace fs = std::filesystem;

struct GuideWorld {
  std::vector<std::string> lines;   // the definition file's lines, TABs in place
  std::vector<std::string> sounds;  // the demo sounds it copies, without ".ogg"
};

// The guide's block of commands: each quoted printf line, and the names of the copy loop.
GuideWorld guide_world() {
  std::ifstream in(AMBIORA_GUIDE, std::ios::binary);
  GuideWorld world;
  bool in_printf = false, in_loop = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("printf '%b\\r\\n'", 0) == 0) {
      in_printf = true;
      continue;
    }
    if (in_printf) {
      const size_t open = line.find('\''), close = line.rfind('\'');
      if (open != std::string::npos && close > open) {
        std::string text = line.substr(open + 1, close - open - 1);
        for (size_t at; (at = text.find("\\t")) != std::string::npos;) text.replace(at, 2, "\t");
        world.lines.push_back(text);
      }
      in_printf = line.find(">content/first/environment.txt") == std::string::npos;
      continue;
    }
    if (line.rfind("for sound in ", 0) == 0) {
      in_loop = true;
      line.erase(0, 13);
    }
    if (in_loop) {
      std::istringstream words(line);
      for (std::string word; words >> word;) {
        if (word == "\\" || word == "do") continue;
        if (word.back() == ';') {
          word.pop_back();
          in_loop = false;
        }
        world.sounds.push_back(word);
      }
    }
  }
  return world;
}

TEST(FirstWorld, WalksAndTalks) {
  const fs::path demo = fs::path(AMBIORA_BIN_DIR) / "content" / "meadow";
  if (!fs::exists(demo / "grassstep1.ogg")) GTEST_SKIP() << "the demo's sounds are not built";
  const GuideWorld guide = guide_world();
  ASSERT_EQ(guide.lines.size(), 10u);
  ASSERT_FALSE(guide.sounds.empty());

  GameWorld g(MapMode::TwoD, 0, 0);
  const fs::path source = g.h.dir / "content" / "first";
  std::string text;
  for (const std::string& line : guide.lines) text += line + "\r\n";
  write_file(source / "environment.txt", text);
  for (const std::string& sound : guide.sounds)
    fs::copy_file(demo / (sound + ".ogg"), source / (sound + ".ogg"));
  fs::create_directories(g.h.dir / "env");
  ASSERT_TRUE(compile_folder(source, g.h.dir / "env" / "first.env", g.ctx.config.package_key, {})
                  .written());
  ASSERT_TRUE(std::holds_alternative<ToGame>(load_environment(g.ctx, {"first.env"})));

  // The start names the place; walking plays the grass; the sign calls, and Enter reads it.
  g.play(300);
  EXPECT_EQ(g.said_count("The meadow"), 1u) << g.h.last_spoken();
  EXPECT_FALSE(g.played("sign.ogg").empty());
  EXPECT_FALSE(g.played("wind.ogg").empty());
  for (int step = 0; step < 3; ++step) {
    g.tap(keys::Right);
    g.play(300);
  }
  EXPECT_EQ(g.p.x, 5);
  EXPECT_EQ(g.played_prefix("grassstep").size(), 3u);
  g.tap(keys::Enter);
  g.play(100);
  EXPECT_FALSE(g.played("signpress.ogg").empty());
  EXPECT_EQ(g.said_count("Hello. This is my first world. Walk on with the right arrow."), 1u)
      << g.h.last_spoken();

  // West to the wall, which answers.
  for (int step = 0; step < 5; ++step) {
    g.tap(keys::Left);
    g.play(300);
  }
  EXPECT_EQ(g.p.x, 1);
  EXPECT_EQ(g.played("wall.ogg").size(), 1u);
  // A jump from the grass, and the landing on it.
  g.tap(keys::Space);
  g.play(3000);
  EXPECT_EQ(g.played("grassjump.ogg").size(), 1u);
  EXPECT_EQ(g.played("grassland.ogg").size(), 1u);
}

}  // namespace
}  // namespace ambiora::testing
