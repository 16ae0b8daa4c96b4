// The frame's indexes: boxes by tile against a look at every box, and records by when they
// are due.
#include "world/frame_index.h"

#include <gtest/gtest.h>

#include <random>

namespace ambiora {
namespace {

TEST(BoxIndex, AnswersWhatALookAtEveryBoxFinds) {
  std::mt19937_64 rng(26);
  std::uniform_int_distribution<int64_t> coord(-50, 250), size(0, 6), big(0, 400);
  std::vector<IndexedBox> boxes;
  for (int i = 0; i < 3000; ++i) {
    const int64_t x = coord(rng), y = coord(rng);
    // Mostly small boxes and points, some spanning much of the map, some holding no tile.
    const int64_t w = i % 50 == 0 ? big(rng) : size(rng), h = i % 70 == 0 ? big(rng) : size(rng);
    boxes.push_back(i % 97 == 0 ? IndexedBox{x, x - 1, y, y} : IndexedBox{x, x + w, y, y + h});
  }
  BoxIndex index;
  index.build(boxes);
  std::vector<uint32_t> found;
  for (int64_t x = -60; x <= 660; x += 7) {
    for (int64_t y = -60; y <= 660; y += 5) {
      std::vector<uint32_t> holding;
      for (uint32_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].x1 <= x && x <= boxes[i].x2 && boxes[i].y1 <= y && y <= boxes[i].y2)
          holding.push_back(i);
      index.candidates(x, y, found);
      ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
      std::vector<uint32_t> kept;
      for (uint32_t i : found)
        if (boxes[i].x1 <= x && x <= boxes[i].x2 && boxes[i].y1 <= y && y <= boxes[i].y2)
          kept.push_back(i);
      ASSERT_EQ(kept, holding) << x << "," << y;
    }
  }
}

TEST(BoxIndex, FarCoordinatesAndEmptyLists) {
  BoxIndex index;
  std::vector<uint32_t> found{7};
  index.build(std::vector<IndexedBox>{});
  index.candidates(0, 0, found);
  EXPECT_TRUE(found.empty());
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  index.build({{kMin, kMax, kMin, kMax}, {kMax, kMax, kMax, kMax}, {kMin, kMin, 0, 0}});
  index.candidates(kMax, kMax, found);
  EXPECT_EQ(found, (std::vector<uint32_t>{0, 1}));
  index.candidates(kMin, 0, found);
  EXPECT_EQ(found, (std::vector<uint32_t>{0, 2}));
}

TEST(DueQueue, TakesWhatIsDueInListOrder) {
  DueQueue queue;
  EXPECT_TRUE(queue.stale(0));
  EXPECT_EQ(queue.next_due(), DueQueue::kNever);
  const std::pair<int64_t, uint32_t> records[] = {{50, 4}, {20, 9}, {50, 1}, {10, 7},
                                                  {50, 2}, {90, 0}, {20, 3}, {70, 5}};
  for (auto [due, position] : records) queue.push(due, position);
  queue.mark_built(10);
  EXPECT_FALSE(queue.stale(10));
  EXPECT_TRUE(queue.stale(11));
  EXPECT_EQ(queue.next_due(), 10);
  EXPECT_TRUE(queue.take_due(9).empty());
  EXPECT_EQ(queue.take_due(20), (std::vector<uint32_t>{3, 7, 9}));
  EXPECT_EQ(queue.next_due(), 50);
  queue.push(15, 8);  // due already: it comes with the next look
  EXPECT_EQ(queue.take_due(60), (std::vector<uint32_t>{1, 2, 4, 8}));
  EXPECT_EQ(queue.take_due(100), (std::vector<uint32_t>{0, 5}));
  EXPECT_EQ(queue.next_due(), DueQueue::kNever);
  // Many records: every one comes out once, at its time.
  std::mt19937_64 rng(3);
  std::vector<int64_t> due(5000);
  for (uint32_t i = 0; i < due.size(); ++i) queue.push(due[i] = int64_t(rng() % 1000), i);
  std::vector<int> seen(due.size());
  for (int64_t now = 0; now < 1000; now += 13)
    for (uint32_t i : queue.take_due(now)) {
      EXPECT_LE(due[i], now);
      EXPECT_GT(due[i], now - 13);
      ++seen[i];
    }
  for (uint32_t i : queue.take_due(1000)) ++seen[i];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), int(due.size()));
}

// A plain reference: every queued record with its due time.
struct ReferenceQueue {
  std::vector<std::pair<int64_t, uint32_t>> queued;
  std::vector<uint32_t> take_due(int64_t now) {
    std::vector<uint32_t> due;
    std::erase_if(queued, [&](const auto& record) {
      if (record.first > now) return false;
      due.push_back(record.second);
      return true;
    });
    std::sort(due.begin(), due.end());
    return due;
  }
  int64_t next_due() const {
    int64_t next = DueQueue::kNever;
    for (const auto& record : queued) next = std::min(next, record.first);
    return next;
  }
};

TEST(DueQueue, AgreesWithAPlainListOverTime) {
  // Dues a few milliseconds to an hour ahead, some already past, some at the end of time; the
  // clock moves by steps, by jumps of minutes and hours, and now and then back; the queue is
  // rebuilt in between, and its records are queued again as they fall due, as the frame does.
  std::mt19937_64 rng(26);
  constexpr int64_t kNever = DueQueue::kNever;
  const int64_t spans[] = {3, 1024, 5000, 1'100'000, 4'000'000};
  auto ahead = [&](int64_t now) {
    const int64_t pick = int64_t(rng() % 40);
    if (pick == 0) return kNever;
    if (pick == 1) return now - int64_t(rng() % 50);
    return now + int64_t(rng() % spans[pick % 5]);
  };
  DueQueue queue;
  for (int round = 0; round < 3; ++round) {
    ReferenceQueue reference;
    int64_t now = round * 10'000'000 - 5000;
    queue.invalidate();
    const uint32_t records = 400 + round * 300;
    for (uint32_t i = 0; i < records; ++i) {
      const int64_t due = ahead(now);
      queue.push(due, i);
      reference.queued.push_back({due, i});
    }
    ASSERT_EQ(queue.next_due(), reference.next_due());
    for (int step = 0; step < 4000; ++step) {
      const int64_t pick = int64_t(rng() % 100);
      now += pick < 80   ? int64_t(rng() % 4)
             : pick < 95 ? int64_t(rng() % 3000)
             : pick < 98 ? int64_t(rng() % 5'000'000)
                         : -int64_t(rng() % 30);
      const std::vector<uint32_t> due = queue.take_due(now);
      ASSERT_EQ(due, reference.take_due(now)) << "round " << round << ", step " << step;
      for (uint32_t position : due) {
        const int64_t next = ahead(now);
        queue.push(next, position);
        reference.queued.push_back({next, position});
      }
      ASSERT_EQ(queue.next_due(), reference.next_due()) << "round " << round << ", step " << step;
    }
  }
}

}  // namespace
}  // namespace ambiora
