// Global keys of definition files, applied line by line as the loader does.
#include <functional>

#include "definition_fixture.h"
#include "package/text_decode.h"

namespace ambiora::testing {
namespace {

// GoogleTest builds a new fixture for each test, so the tests share no world, voices or temporary
// folder, and each starts with the generator seeded to 5.
class DefinitionKeys : public WorldFixture {};

// Each case applies its lines in order to a default world and then asks one predicate about the
// result. Order counts: startz before mode 3d leaves z at 0, the same two lines swapped give 4.
// With the widest 64-bit bounds no value of maxx could be wrong, so that case checks only maxy.
TEST_F(DefinitionKeys, TableOfLinesAndTheirEffects) {
  struct Case {
    std::vector<std::string> lines;
    std::function<bool(const World&)> holds;
    const char* what;
  } cases[] = {
      {{"WallSound\trock"},
       [](const World& w) { return w.settings.wall_sound == "rock"; },
       "keys are compared in lower case"},
      {{" maxx\t5"},
       [](const World& w) { return w.settings.max_x == 0; },
       "a leading space makes no key"},
      {{"maxx\t$10", "maxy\t%101", "maxz\t-3"},
       [](const World& w) {
         return w.settings.max_x == 16 && w.settings.max_y == 5 && w.settings.max_z == -3;
       },
       "numbers"},
      {{"mode\t3D"},
       [](const World& w) { return w.settings.mode == MapMode::ThreeD; },
       "mode in any case"},
      {{"mode\t3d", "mode\t4d"},
       [](const World& w) { return w.settings.mode == MapMode::ThreeD; },
       "other modes leave it"},
      {{"panstep\t0", "volstep\t-4", "behindpitch\t-20"},
       [](const World& w) {
         // Together with the next case this shows the ranges: panstep is held to 1 to 134 and
         // volstep to 0 to 34, so 0 becomes 1, -4 becomes 0, 500 becomes 134 and 99 becomes 34.
         return w.settings.pan_step == 1 && w.settings.volume_step == 0 &&
                w.settings.behind_pitch == -20;
       },
       "panstep and volstep clamped low, behindpitch not"},
      {{"panstep\t500", "volstep\t99"},
       [](const World& w) { return w.settings.pan_step == 134 && w.settings.volume_step == 34; },
       "clamped high"},
      {{"coords\t0\t0"},
       [](const World& w) { return w.settings.coords == 0 && w.settings.place == 0; },
       "three fields set both flags"},
      {{"coords\t0\t0\tx"},
       [](const World& w) { return w.settings.coords == 0 && w.settings.place == 1; },
       "four fields set only coords"},
      {{"coords\t0"},
       [](const World& w) { return w.settings.coords == 0 && w.settings.place == 1; },
       "two fields set only coords"},
      {{"jumpheight\t9"},
       [](const World& w) {
         return w.settings.jump_height == 9 && w.settings.env_jump_height == 9;
       },
       "jumpheight"},
      {{"walktime\t300"},
       [](const World& w) {
         return w.settings.walk_time == 300 && w.settings.base_walk_time == 300 &&
                w.settings.env_walk_time == 300;
       },
       "walktime"},
      {{"starting_health\t70"},
       [](const World& w) { return w.settings.starting_health == 70 && w.player.health == 70; },
       "starting health"},
      {{"startz\t4", "mode\t3d"},
       [](const World& w) { return w.player.z == 0; },
       "startz before mode 3d"},
      {{"mode\t3d", "startz\t4"},
       [](const World& w) { return w.player.z == 4; },
       "startz after mode 3d"},
      {{"signsound\tbell.ogg", "extension\t.wav", "jumpsound\tj 1.ogg"},
       [](const World& w) {
         return w.settings.sign_sound == "bell.ogg" && w.settings.extension == ".wav" &&
                w.settings.jump_sound == "j 1.ogg";
       },
       "text keys keep case and spaces"},
      {{"spywalls\t0", "echo\t0", "camera\t0"},
       [](const World& w) {
         return w.settings.spy_walls == 0 && w.settings.echo == 0 && w.settings.camera == 0;
       },
       "switches"},
      {{"envpassword\tsecret"},
       [](const World& w) { return w.settings.max_x == 0; },
       "envpassword is not applied"},
      {{"maxx\trandom(3,3)"},
       [](const World& w) { return w.settings.max_x == 3; },
       "random form with equal bounds"},
      {{"maxx\trandom(9,7)"},
       [](const World& w) { return w.settings.max_x >= 7 && w.settings.max_x <= 9; },
       "random form with reversed bounds"},
      {{"maxx\trandom(-9223372036854775808,9223372036854775807)", "maxy\trandom(-5)"},
       [](const World& w) { return w.settings.max_y >= -5 && w.settings.max_y <= 0; },
       "huge and negative bounds"},
  };
  for (const Case& c : cases) {
    // Settings of one case must not leak into the next. The generator is not reseeded here, so the
    // random cases check a range or use equal bounds instead of expecting one drawn value.
    ctx.world = World();
    for (const std::string& line : c.lines) apply(line);
    EXPECT_TRUE(c.holds(ctx.world)) << c.what;
  }
}

// Exactly -1 marks a coordinate as open. Both 3 and -2 count as already decided, so the line is
// ignored and the player's coordinate stays 0.
TEST_F(DefinitionKeys, StartPositionOnlyWhenTheLoaderLeftItOpen) {
  apply("startx\t7", {3, -1, -1});
  EXPECT_EQ(world().player.x, 0);  // the loader's 3 is set by the loader itself
  apply("startx\t7", {-1, -1, -1});
  EXPECT_EQ(world().player.x, 7);
  apply("starty\t9", {-1, -2, -1});
  EXPECT_EQ(world().player.y, 0);
}

// walk_time and env_walk_time get the same drawn value, base_walk_time a draw of its own. Two
// draws from 1 to 1000 coincide about once in a thousand, so up to 40 rounds are tried and one
// difference is enough.
TEST_F(DefinitionKeys, RandomWalktimeDrawsTwice) {
  bool differed = false;
  for (int i = 0; i < 40 && !differed; ++i) {
    apply("walktime\trandom(1,1000)");
    differed = world().settings.walk_time != world().settings.base_walk_time;
    EXPECT_EQ(world().settings.env_walk_time, world().settings.walk_time);
  }
  EXPECT_TRUE(differed);
}

TEST_F(DefinitionKeys, LoadsoundOnlyInLowerCaseAndOnlyOnce) {
  sounds({"intro.ogg", "other.ogg"});
  // Unlike WallSound in the table above, this key is not recognised in mixed case, and
  // loading_sound keeps -1, its value for no sound.
  apply("LoadSound\tintro.ogg");
  EXPECT_EQ(world().loading_sound, -1);
  apply("loadsound\tintro.ogg");
  ASSERT_GE(world().loading_sound, 0);
  const int first = world().loading_sound;
  // A loading sound is already set, so this line neither replaces it nor starts a second voice.
  apply("loadsound\tother.ogg");
  EXPECT_EQ(world().loading_sound, first);
  EXPECT_EQ(started("other.ogg").size(), 0u);
  const auto intro = started("intro.ogg");
  ASSERT_EQ(intro.size(), 1u);
  EXPECT_FALSE(intro[0].loop);
  EXPECT_EQ(intro[0].volume_mb, 0);
}

TEST_F(DefinitionKeys, PanstepReachesSoundsStartedAfterIt) {
  sounds({"drip.ogg"});
  // The step of 0 is raised to 1, which gives the sound two tiles from the player at 0 a pan of 2
  // * 1 = 2. The line must precede the pannable line to take part in its pan.
  apply("panstep\t0");
  apply("pannable\t2\t0\tdrip.ogg");
  const auto drip = started("drip.ogg");
  ASSERT_EQ(drip.size(), 1u);
  EXPECT_EQ(drip[0].pan, 2);  // two tiles right at one pan step per tile
}

TEST_F(DefinitionKeys, ByteOrderMarkAndBareLineFeeds) {
  auto load = [&](const std::string& file) {
    ctx.world = World();
    const std::string text =
        decode_text(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    for_each_line(text, [&](std::string_view line) { apply(line); });
  };
  // The byte-order mark spoils the first key only.
  load("\xEF\xBB\xBFmaxx\t5\r\nmaxy\t6");
  // The mark stays in front of maxx, so the key does not match. After the CR LF, maxy starts clean
  // and is applied.
  EXPECT_EQ(world().settings.max_x, 0);
  EXPECT_EQ(world().settings.max_y, 6);
  // Bare LF ends no line: the first key takes the rest of the file as its fields.
  load("maxx\t5\nmaxy\t7");
  // Tabs split this text into maxx, then 5 with the line feed and maxy, then 7. The number ends at
  // the line feed, giving 5, and maxy is never seen as a key.
  EXPECT_EQ(world().settings.max_x, 5);
  EXPECT_EQ(world().settings.max_y, 0);
}

}  // namespace
}  // namespace ambiora::testing
