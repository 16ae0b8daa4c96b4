#include "world/tile_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ambiora {

namespace {

constexpr int64_t kMinCoord = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxCoord = std::numeric_limits<int64_t>::max();

std::string_view before_equals(std::string_view name) {
  return name.substr(0, name.find('='));
}

bool holds(const TileBox& box, int64_t x, int64_t y, int64_t z, bool check_z) {
  return box.min_x <= x && x <= box.max_x && box.min_y <= y && y <= box.max_y &&
         (!check_z || (box.min_z <= z && z <= box.max_z));
}

}  // namespace

// A uniform grid of buckets over the x/y extent of all boxes that can match. Each bucket lists
// the indices of the boxes touching it, newest first; boxes that would touch too many buckets
// live in one separate newest-first list. A lookup takes the newest match of its bucket and of
// that list, which is exactly the newest box holding the point.
struct TileGrid::Index {
  int64_t x0 = 0, y0 = 0;           // lowest corner covered
  uint64_t span_x = 0, span_y = 0;  // highest offsets covered (unsigned: may exceed int64)
  uint64_t cell_width = 1, cell_height = 1;
  uint32_t cols = 0, rows = 0;
  std::vector<uint32_t> start;  // bucket b holds members[start[b] .. start[b + 1])
  std::vector<uint32_t> members;
  std::vector<uint32_t> huge;  // newest first
  bool empty = true;

  static constexpr uint64_t kMaxCellsPerBox = 64;

  uint32_t column(int64_t x) const { return uint32_t((uint64_t(x) - uint64_t(x0)) / cell_width); }
  uint32_t row(int64_t y) const { return uint32_t((uint64_t(y) - uint64_t(y0)) / cell_height); }

  explicit Index(const std::vector<TileBox>& boxes) {
    std::vector<uint32_t> usable;
    int64_t x1 = kMaxCoord, y1 = kMaxCoord, x2 = kMinCoord, y2 = kMinCoord;
    for (uint32_t i = 0; i < boxes.size(); ++i) {
      const TileBox& b = boxes[i];
      if (b.min_x > b.max_x || b.min_y > b.max_y || b.min_z > b.max_z) continue;  // never matches
      usable.push_back(i);
      x1 = std::min(x1, b.min_x);
      y1 = std::min(y1, b.min_y);
      x2 = std::max(x2, b.max_x);
      y2 = std::max(y2, b.max_y);
    }
    if (usable.empty()) return;
    empty = false;
    x0 = x1;
    y0 = y1;
    span_x = uint64_t(x2) - uint64_t(x1);
    span_y = uint64_t(y2) - uint64_t(y1);
    const uint64_t side =
        std::clamp<uint64_t>(uint64_t(std::sqrt(double(usable.size()))) * 2, 1, 1024);
    // Fewer columns than distinct coordinates would only waste buckets.
    cols = uint32_t(std::min<uint64_t>(side, span_x == UINT64_MAX ? side : span_x + 1));
    rows = uint32_t(std::min<uint64_t>(side, span_y == UINT64_MAX ? side : span_y + 1));
    cell_width = span_x / cols + 1;
    cell_height = span_y / rows + 1;

    // Two passes over the boxes, newest first: count per bucket, then fill.
    std::vector<uint32_t> count(size_t(cols) * rows + 1, 0);
    auto for_each_cell = [&](const TileBox& b, auto&& visit) {
      const uint32_t c1 = column(b.min_x), c2 = column(b.max_x);
      const uint32_t r1 = row(b.min_y), r2 = row(b.max_y);
      for (uint32_t r = r1; r <= r2; ++r)
        for (uint32_t c = c1; c <= c2; ++c) visit(size_t(r) * cols + c);
    };
    auto cells_of = [&](const TileBox& b) {
      return uint64_t(column(b.max_x) - column(b.min_x) + 1) * (row(b.max_y) - row(b.min_y) + 1);
    };
    for (auto it = usable.rbegin(); it != usable.rend(); ++it) {
      const TileBox& b = boxes[*it];
      if (cells_of(b) > kMaxCellsPerBox) {
        huge.push_back(*it);
        continue;
      }
      for_each_cell(b, [&](size_t cell) { ++count[cell]; });
    }
    start.assign(count.size(), 0);
    uint32_t total = 0;
    for (size_t cell = 0; cell + 1 < count.size(); ++cell) {
      start[cell] = total;
      total += count[cell];
    }
    start.back() = total;
    members.resize(total);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (auto it = usable.rbegin(); it != usable.rend(); ++it) {
      const TileBox& b = boxes[*it];
      if (cells_of(b) > kMaxCellsPerBox) continue;
      for_each_cell(b, [&](size_t cell) { members[fill[cell]++] = *it; });
    }
  }

  // Index of the newest box holding the point, or -1.
  int64_t find(const std::vector<TileBox>& boxes, int64_t x, int64_t y, int64_t z,
               bool check_z) const {
    if (empty) return -1;
    const uint64_t dx = uint64_t(x) - uint64_t(x0), dy = uint64_t(y) - uint64_t(y0);
    if (dx > span_x || dy > span_y) return -1;  // outside every box
    int64_t best = -1;
    const size_t cell = size_t(dy / cell_height) * cols + size_t(dx / cell_width);
    for (uint32_t k = start[cell]; k < start[cell + 1]; ++k) {
      if (holds(boxes[members[k]], x, y, z, check_z)) {
        best = members[k];
        break;
      }
    }
    for (uint32_t i : huge) {
      if (int64_t(i) < best) break;
      if (holds(boxes[i], x, y, z, check_z)) return i;
    }
    return best;
  }
};

void TileGrid::add_2d(int64_t min_x, int64_t max_x, int64_t min_y, int64_t max_y,
                      std::string_view name) {
  add_3d(min_x, max_x, min_y, max_y, kMinCoord, kMaxCoord, name);
}

void TileGrid::add_3d(int64_t min_x, int64_t max_x, int64_t min_y, int64_t max_y, int64_t min_z,
                      int64_t max_z, std::string_view name) {
  boxes_.push_back({min_x, max_x, min_y, max_y, min_z, max_z, std::string(before_equals(name))});
  index_.reset();
}

std::string_view TileGrid::answer(int64_t found) const {
  if (found < 0) return {};
  const std::string& name = boxes_[size_t(found)].name;
  if (air_is_empty_ && name == "air") return {};
  return name;
}

std::string_view TileGrid::at(int64_t x, int64_t y, int64_t z) const {
  return lookup(x, y, z, true);
}

std::string_view TileGrid::at_2d(int64_t x, int64_t y) const {
  return lookup(x, y, 0, false);
}

std::string_view TileGrid::lookup(int64_t x, int64_t y, int64_t z, bool check_z) const {
  if (!index_) index_ = std::make_shared<Index>(boxes_);
  return answer(index_->find(boxes_, x, y, z, check_z));
}

std::string_view TileGrid::scan(int64_t x, int64_t y, int64_t z) const {
  for (size_t i = boxes_.size(); i-- > 0;)
    if (holds(boxes_[i], x, y, z, true)) return answer(int64_t(i));
  return {};
}

void TileGrid::clear() {
  boxes_.clear();
  index_.reset();
}

}  // namespace ambiora
