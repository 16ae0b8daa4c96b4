// The audio menu: moving, paging, searching, choosing and key repeat, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace ambiora {
namespace {

using testing::Harness;

class MenuTest : public ::testing::Test {
 protected:
  void add_items(int count) {
    h.ctx.menu.clear();
    for (int i = 1; i <= count; ++i)
      h.ctx.menu.add_item("item " + std::to_string(i), "id" + std::to_string(i));
  }
  // Runs the menu on the scripted keys (ended by Escape unless the script chose) and returns
  // what it said after the title.
  std::vector<std::string> run(std::vector<int> keys, int* result = nullptr) {
    for (int key : keys) h.window().tap(key);
    h.window().tap(keys::Escape);
    size_t before = h.spoken().size();
    int chosen = h.ctx.menu.run(h.ctx, "Title", "", "");
    if (result) *result = chosen;
    std::vector<std::string> all = h.spoken();
    return {all.begin() + before + 1, all.end()};
  }
  using Said = std::vector<std::string>;
  Harness h;
};

TEST_F(MenuTest, FreshMenuDownAnnouncesFirstUpAnnouncesLast) {
  add_items(3);
  EXPECT_EQ(run({keys::Down}), Said{"item 1"});
  add_items(3);
  EXPECT_EQ(run({keys::Up}), Said{"item 3"});
}

TEST_F(MenuTest, NoWrapAtEitherEnd) {
  add_items(2);
  EXPECT_EQ(run({keys::Down, keys::Up, keys::Down, keys::Down, keys::Up}),
            (Said{"item 1", "item 2", "item 1"}));
}

TEST_F(MenuTest, LeftAndRightMoveLikeUpAndDown) {
  add_items(3);
  EXPECT_EQ(run({keys::Right, keys::Right, keys::Left}), (Said{"item 1", "item 2", "item 1"}));
}

TEST_F(MenuTest, PagingByEighteen) {
  struct Case {
    int start;
    int key;
    Said said;
  };
  const std::vector<Case> cases = {
      {3, keys::PageUp, {}},
      {19, keys::PageUp, {"item 1"}},
      {1, keys::PageDown, {"item 19"}},
      {2, keys::PageDown, {}},
  };
  for (const Case& c : cases) {
    add_items(20);
    std::vector<int> script(size_t(c.start), keys::Down);
    script.push_back(c.key);
    Said said = run(script);
    said.erase(said.begin(), said.begin() + c.start);
    EXPECT_EQ(said, c.said) << "from " << c.start;
  }
}

TEST_F(MenuTest, HomeAndEndAnnounceEvenWithoutMoving) {
  add_items(3);
  EXPECT_EQ(run({keys::Home, keys::Home, keys::End, keys::End}),
            (Said{"item 1", "item 1", "item 3", "item 3"}));
}

TEST_F(MenuTest, FirstLetterSearchWrapsAndIgnoresShift) {
  h.ctx.menu.clear();
  for (const char* text : {"Load", "compile", "Lost", "exit"}) h.ctx.menu.add_item(text, text);
  // l, l, l again wraps to the top; c; Shift+l is a capital and does not search.
  h.window().tap(keys::L);
  h.window().tap(keys::L);
  h.window().tap(keys::L);
  h.window().tap(keys::C);
  h.window().chord({keys::LeftShift, keys::L});
  EXPECT_EQ(run({}), (Said{"Load", "Lost", "Load", "compile"}));
}

TEST_F(MenuTest, SearchFindsTheCurrentItemAgainWhenItIsTheOnlyMatch) {
  h.ctx.menu.clear();
  h.ctx.menu.add_item("Load", "load");
  h.ctx.menu.add_item("Exit", "exit");
  EXPECT_EQ(run({keys::L, keys::L}), (Said{"Load", "Load"}));
}

TEST_F(MenuTest, EnterChoosesOnlySelectableItems) {
  h.ctx.menu.clear();
  h.ctx.menu.add_item("a", "a");
  h.ctx.menu.add_item("count line", "runs", Selectable::No);
  h.ctx.menu.add_item("b", "b");
  int chosen = 0;
  // Enter with no current item and on the unselectable line does nothing; on "b" it chooses.
  Said said =
      run({keys::Enter, keys::Down, keys::Down, keys::Enter, keys::Down, keys::Enter}, &chosen);
  EXPECT_EQ(chosen, 3);
  EXPECT_EQ(said, (Said{"a", "count line", "b"}));
}

TEST_F(MenuTest, EscapeReturnsMinusOne) {
  add_items(2);
  int chosen = 0;
  run({keys::Down}, &chosen);
  EXPECT_EQ(chosen, -1);
}

// Holds Down for hold_ms and returns the virtual times at which items were announced.
std::vector<int64_t> announce_times(Harness& h, int64_t hold_ms) {
  std::vector<int64_t> times;
  size_t seen = 0;
  h.window().on_wait = [&] {
    auto said = h.spoken();
    for (; seen < said.size(); ++seen) times.push_back(h.hp.clock.now_ms());
  };
  h.window().press_at(10, keys::Down);
  h.window().release_at(10 + hold_ms, keys::Down);
  h.window().tap(keys::Escape);
  h.ctx.menu.run(h.ctx, "Title", "", "");
  times.erase(times.begin());  // the title
  return times;
}

TEST_F(MenuTest, HeldArrowRepeatsAfterHalfASecondAndAccelerates) {
  add_items(200);
  std::vector<int64_t> times = announce_times(h, 6000);
  ASSERT_GT(times.size(), 80u);
  EXPECT_EQ(times[1] - times[0], 500);
  // 99, 98, ... down to 30 ms, then 30 ms for good.
  for (size_t i = 2; i < times.size(); ++i)
    EXPECT_EQ(times[i] - times[i - 1], std::max<int64_t>(30, 101 - int64_t(i))) << "step " << i;
}

TEST_F(MenuTest, ShortHoldMovesOnce) {
  add_items(5);
  EXPECT_EQ(announce_times(h, 490).size(), 1u);
}

TEST_F(MenuTest, WindowCloseEndsTheMenu) {
  add_items(2);
  h.window().on_wait = [&] {
    if (h.hp.clock.now_ms() == 50) h.window().request_close();
  };
  EXPECT_THROW(h.ctx.menu.run(h.ctx, "Title", "", ""), ShutdownRequested);
}

// At rest a menu waits for the next key instead of waking every millisecond; the key is still
// answered in the pass right after it, and a held key still repeats on time.
TEST_F(MenuTest, AtRestTheMenuWaitsForTheNextKey) {
  add_items(40);
  std::vector<std::pair<int64_t, std::string>> heard;
  size_t seen = 0;
  h.window().on_wait = [&] {
    const auto all = h.spoken();
    for (; seen < all.size(); ++seen) heard.emplace_back(h.hp.clock.now_ms(), all[seen]);
  };
  const int64_t start = h.hp.clock.now_ms();
  h.window().press_at(start + 60'000, keys::Down);
  h.window().release_at(start + 60'030, keys::Down);
  h.window().press_at(start + 90'000, keys::Down);  // held: repeats from 500 ms on
  h.window().release_at(start + 90'700, keys::Down);
  h.window().press_at(start + 120'000, keys::Escape);
  h.window().release_at(start + 120'030, keys::Escape);
  EXPECT_EQ(h.ctx.menu.run(h.ctx, "Title", "", ""), Menu::kCancelled);
  // Two minutes of menu: a few passes a second at rest and a few hundred while keys are down,
  // not one every millisecond.
  EXPECT_LT(h.window().waits(), 3'000) << h.window().waits();
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(heard[1], (std::pair<int64_t, std::string>{start + 60'001, "item 1"}));
  EXPECT_EQ(heard[2], (std::pair<int64_t, std::string>{start + 90'001, "item 2"}));
  EXPECT_EQ(heard[3], (std::pair<int64_t, std::string>{start + 90'501, "item 3"}));
  EXPECT_EQ(heard[4].first, start + 90'600);  // then 1 ms faster each time
  EXPECT_EQ(heard[5].first, start + 90'698);
}

}  // namespace
}  // namespace ambiora
