#pragma once
// Which records of a list may hold a tile: a uniform grid over the boxes' x and y extent whose
// cells list the positions of the boxes that touch them, in list order; boxes that would touch
// too many cells go to one list of their own. A frame asks it about the player's tile instead
// of looking at every record. It answers positions: the caller still tests the box itself.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ambiora {

struct IndexedBox {
  int64_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

class BoxIndex {
 public:
  // Indexes count boxes; box_of(i) gives the x and y extent of the box at position i.
  template <typename BoxOf>
  void build(size_t count, BoxOf&& box_of) {
    std::vector<IndexedBox> boxes(count);
    for (size_t i = 0; i < count; ++i) boxes[i] = box_of(i);
    build(boxes);
  }
  void build(const std::vector<IndexedBox>& boxes);
  // The positions, in ascending order, of the boxes that may hold (x, y); out is replaced.
  void candidates(int64_t x, int64_t y, std::vector<uint32_t>& out) const;
  size_t size() const { return count_; }

 private:
  size_t count_ = 0;
  int64_t x0_ = 0, y0_ = 0;
  uint64_t span_x_ = 0, span_y_ = 0;
  uint64_t cell_width_ = 1, cell_height_ = 1;
  uint32_t cols_ = 0, rows_ = 0;
  std::vector<uint32_t> start_;  // cell c holds members_[start_[c] .. start_[c + 1])
  std::vector<uint32_t> members_;
  std::vector<uint32_t> huge_;  // ascending
  bool empty_ = true;
};

}  // namespace ambiora
