// The table of object kinds: every row complete, the frame and Enter orders, and the key table
// built from it.
#include "objects/object_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "objects/belts.h"
#include "objects/checkpoints.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/panels.h"
#include "objects/random_ambience.h"
#include "objects/signs.h"
#include "objects/timers.h"
#include "objects/travel_points.h"
#include "world/columns.h"
#include "world/world.h"

namespace ambiora::testing {
namespace {

TEST(ObjectKinds, EveryRowSaysHowItsKindIsReadAddedUpdatedAndCleared) {
  for (const ObjectKind& kind : object_kinds()) {
    SCOPED_TRACE(std::string(kind.name));
    EXPECT_FALSE(kind.name.empty());
    ASSERT_FALSE(kind.lines[0].keyword.empty());
    for (const ObjectKeyword& line : kind.lines) {
      if (!line.keyword.empty()) {
        EXPECT_NE(line.read, nullptr) << line.keyword;
      }
    }
    EXPECT_NE(kind.add.add, nullptr);
    EXPECT_NE(kind.clear, nullptr) << "a kind without a clear outlives the reset";
    EXPECT_NE(kind.update.phase, FramePhase::Unset)
        << "a kind says when it updates, or kNoFrameWork";
    const bool runs =
        kind.update.phase == FramePhase::First || kind.update.phase == FramePhase::Objects;
    EXPECT_EQ(kind.update.run != nullptr, runs);
    // An Enter action has its rank, and what a tile query finds is what that action acts on.
    EXPECT_EQ(kind.enter.use != nullptr, kind.enter.rank > 0);
    if (kind.at) {
      EXPECT_NE(kind.enter.use, nullptr);
    }
  }
}

TEST(ObjectKinds, TheFrameAndEnterRunTheirFixedOrder) {
  using Step = void (*)(Session&);
  auto runs = [](std::span<const FrameUpdate> updates) {
    std::vector<Step> steps;
    for (const FrameUpdate& update : updates) steps.push_back(update.run);
    return steps;
  };
  EXPECT_EQ(runs(frame_updates(FramePhase::First)), std::vector<Step>{update_timers});
  EXPECT_EQ(runs(frame_updates(FramePhase::Objects)),
            (std::vector<Step>{update_doors, update_hazards, update_checkpoints, update_items,
                               update_travel_points, update_signs, update_random_ambience,
                               update_belts, update_panels}));
  std::vector<Step> uses;
  for (const EnterAction& action : enter_actions()) uses.push_back(action.use);
  EXPECT_EQ(uses, (std::vector<Step>{use_panel, use_door, read_sign, use_travel_point}));

  // Ranks tell the rows apart: no two updates of a phase, or two Enter actions, share one.
  std::set<std::pair<FramePhase, int>> update_ranks;
  std::set<int> enter_ranks;
  for (const ObjectKind& kind : object_kinds()) {
    if (kind.update.run) {
      EXPECT_TRUE(update_ranks.insert({kind.update.phase, kind.update.rank}).second) << kind.name;
    }
    if (kind.enter.use) {
      EXPECT_TRUE(enter_ranks.insert(kind.enter.rank).second) << kind.name;
    }
  }
}

TEST(ObjectKinds, TheKeyTableHoldsEveryKeywordOnceAndFindsItInAnyCase) {
  const KeyTable& keys = definition_keys();
  std::set<std::string_view> seen;
  for (std::string_view keyword : keys.keywords())
    EXPECT_TRUE(seen.insert(keyword).second) << keyword << " twice";
  for (const ObjectKind& kind : object_kinds()) {
    for (const ObjectKeyword& line : kind.lines) {
      if (line.keyword.empty()) continue;
      std::string upper(line.keyword);
      for (char& c : upper) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      const KeyTable::Entry* entry = keys.find(upper);
      ASSERT_NE(entry, nullptr) << upper;
      EXPECT_EQ(entry->read, line.read) << line.keyword;
      EXPECT_EQ(entry->follows_mode, !line.any_mode) << line.keyword;
    }
  }
  EXPECT_NE(keys.find("starting_health"), nullptr);
  EXPECT_EQ(keys.find("doors"), nullptr);
  EXPECT_EQ(keys.find(""), nullptr);
}

TEST(ObjectKinds, AKeywordOfAnyLengthIsFound) {
  // A kind whose keyword is longer than any of today's: it must not read as unknown.
  const ObjectKeyword lever{.keyword = "lever_with_a_very_long_keyword",
                            .read = [](Columns&, const World&) -> ObjectLine { return Hazard{}; }};
  const KeyTable keys(std::span(&lever, 1));
  const KeyTable::Entry* entry = keys.find("Lever_With_A_Very_Long_Keyword");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->read, lever.read);
  EXPECT_EQ(keys.find("lever_with_a_very_long_keywor"), nullptr);
  // The world's own keys are there as well.
  EXPECT_NE(keys.find("WALKTIME"), nullptr);
}

TEST(ObjectKinds, EveryRecordIsAddedByTheKindThatReadsIt) {
  // Each line's reader gives the record its own kind adds.
  for (const ObjectKind& kind : object_kinds()) {
    for (const ObjectKeyword& line : kind.lines) {
      if (line.keyword.empty()) continue;
      const DrawRandom draw = [](int64_t a, int64_t) { return a; };
      const std::string text = std::string(line.keyword) + "\t1\t2\t3\t4\t5\t6";
      const DefinitionLine definition(text, draw);
      Columns columns(definition);
      const World world;
      EXPECT_EQ(&kind_of(line.read(columns, world)), &kind) << line.keyword;
    }
  }
}

}  // namespace
}  // namespace ambiora::testing
