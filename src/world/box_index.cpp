/*
 * Builds a uniform grid over the x and y extent of a list of boxes and answers which of them may
 * hold a point. BoxIndex::build measures the extent, picks the cell size, and files a box that
 * holds a tile under the cells it touches, or in huge_ when it touches too many. candidates turns
 * a point into one cell and joins that cell's list with huge_. Both work from the same origin and
 * cell size, and boxes changed afterwards need a new build.
 */
#include "world/box_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ambiora {

namespace {

constexpr int64_t kMinCoord = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxCoord = std::numeric_limits<int64_t>::max();
// A box that would be listed in more cells than this is kept in the list of big boxes.
constexpr uint64_t kMaxCellsPerBox = 64;

}  // namespace

void BoxIndex::build(const std::vector<IndexedBox>& boxes) {
  *this = BoxIndex();
  count_ = boxes.size();
  // The extent starts inverted, so the first usable box sets all four limits whatever its
  // coordinates.
  int64_t x1 = kMaxCoord, y1 = kMaxCoord, x2 = kMinCoord, y2 = kMinCoord;
  size_t usable = 0;
  for (const IndexedBox& b : boxes) {
    if (b.x1 > b.x2 || b.y1 > b.y2) continue;  // holds no tile
    ++usable;
    x1 = std::min(x1, b.x1);
    y1 = std::min(y1, b.y1);
    x2 = std::max(x2, b.x2);
    y2 = std::max(y2, b.y2);
  }
  if (usable == 0) return;
  empty_ = false;
  x0_ = x1;
  y0_ = y1;
  // Unsigned subtraction gives the true distance even from INT64_MIN to INT64_MAX, where a signed
  // difference would overflow.
  span_x_ = uint64_t(x2) - uint64_t(x1);
  span_y_ = uint64_t(y2) - uint64_t(y1);
  // About one cell per box: a point's cell holds a box or two.
  const uint64_t side =
      std::clamp<uint64_t>(uint64_t(std::ceil(std::sqrt(double(usable)))), 1, 2048);
  cols_ = uint32_t(std::min<uint64_t>(side, span_x_ == UINT64_MAX ? side : span_x_ + 1));
  rows_ = uint32_t(std::min<uint64_t>(side, span_y_ == UINT64_MAX ? side : span_y_ + 1));
  cell_width_ = span_x_ / cols_ + 1;
  cell_height_ = span_y_ / rows_ + 1;

  // Four usable boxes over x 10 to 19 give 2 columns of width 5: x 14 falls in column 0, x 15 in
  // column 1.
  auto column = [&](int64_t x) { return uint32_t((uint64_t(x) - uint64_t(x0_)) / cell_width_); };
  auto row = [&](int64_t y) { return uint32_t((uint64_t(y) - uint64_t(y0_)) / cell_height_); };
  auto cells_of = [&](const IndexedBox& b) {
    return uint64_t(column(b.x2) - column(b.x1) + 1) * (row(b.y2) - row(b.y1) + 1);
  };
  auto for_each_cell = [&](const IndexedBox& b, auto&& visit) {
    for (uint32_t r = row(b.y1); r <= row(b.y2); ++r)
      for (uint32_t c = column(b.x1); c <= column(b.x2); ++c) visit(size_t(r) * cols_ + c);
  };
  // Two passes in list order: count per cell, then fill, so every cell lists its boxes in order.
  std::vector<uint32_t> count(size_t(cols_) * rows_ + 1, 0);
  for (const IndexedBox& b : boxes) {
    if (b.x1 > b.x2 || b.y1 > b.y2 || cells_of(b) > kMaxCellsPerBox) continue;
    for_each_cell(b, [&](size_t cell) { ++count[cell]; });
  }
  start_.assign(count.size(), 0);
  uint32_t total = 0;
  for (size_t cell = 0; cell + 1 < count.size(); ++cell) {
    start_[cell] = total;
    total += count[cell];
  }
  start_.back() = total;
  members_.resize(total);
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  for (uint32_t i = 0; i < boxes.size(); ++i) {
    const IndexedBox& b = boxes[i];
    if (b.x1 > b.x2 || b.y1 > b.y2) continue;
    if (cells_of(b) > kMaxCellsPerBox) {
      huge_.push_back(i);
      continue;
    }
    for_each_cell(b, [&](size_t cell) { members_[fill[cell]++] = i; });
  }
}

void BoxIndex::candidates(int64_t x, int64_t y, std::vector<uint32_t>& out) const {
  out.clear();
  if (empty_) return;
  const uint64_t dx = uint64_t(x) - uint64_t(x0_), dy = uint64_t(y) - uint64_t(y0_);
  // A point below x0_ or y0_ wraps to a distance above the span, so one comparison per axis
  // rejects both sides.
  if (dx > span_x_ || dy > span_y_) return;  // outside every box
  const size_t cell = size_t(dy / cell_height_) * cols_ + size_t(dx / cell_width_);
  const auto first = members_.begin() + start_[cell], last = members_.begin() + start_[cell + 1];
  if (huge_.empty()) {
    out.assign(first, last);
    return;
  }
  out.reserve(size_t(last - first) + huge_.size());
  // Both lists ascend and share no position, so the merged list ascends without duplicates.
  std::merge(first, last, huge_.begin(), huge_.end(), std::back_inserter(out));
}

}  // namespace ambiora
