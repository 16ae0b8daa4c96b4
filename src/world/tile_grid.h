#pragma once
// A layer of named boxes with inclusive integer bounds; the box added last wins where boxes
// overlap. The tile layer answers "" for boxes named "air".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

struct TileBox {
  int64_t min_x, max_x, min_y, max_y, min_z, max_z;
  std::string name;  // text before the first '='
};

class TileGrid {
 public:
  explicit TileGrid(bool air_is_empty = false) : air_is_empty_(air_is_empty) {}
  // 2D boxes cover every z.
  void add_2d(int64_t min_x, int64_t max_x, int64_t min_y, int64_t max_y, std::string_view name);
  void add_3d(int64_t min_x, int64_t max_x, int64_t min_y, int64_t max_y, int64_t min_z,
              int64_t max_z, std::string_view name);
  // The name of the newest box holding the point, or "".
  std::string_view at(int64_t x, int64_t y, int64_t z) const;
  // The same lookup ignoring every box's z range (a 2D map).
  std::string_view at_2d(int64_t x, int64_t y) const;
  // The same answer by a plain newest-first scan (the reference the index is checked against).
  std::string_view scan(int64_t x, int64_t y, int64_t z) const;
  void clear();
  size_t size() const { return boxes_.size(); }
  const std::vector<TileBox>& boxes() const { return boxes_; }

 private:
  std::string_view lookup(int64_t x, int64_t y, int64_t z, bool check_z) const;
  std::string_view answer(int64_t found) const;

  bool air_is_empty_;
  std::vector<TileBox> boxes_;
  // The lookup index is private to the implementation (see tile_grid.cpp).
  struct Index;
  mutable std::shared_ptr<Index> index_;
};

}  // namespace ambiora
