#pragma once
// Reading a definition line column by column: the readers of every line kind share this cursor,
// which also tells an authors' report what each column holds.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/definition.h"
#include "world/records.h"

namespace ambiora {

// A number of column n kept within low..high; the line's report hears of a value that was moved
// (what names it).
int64_t clamped(const DefinitionLine& line, size_t column, std::string_view what, int64_t value,
                int64_t low, int64_t high);

// Reads the columns of a line one after another, from column 2.
class Columns {
 public:
  explicit Columns(const DefinitionLine& line) : line_(line) {}
  int64_t number(const char* name) { return line_.number(next_++, {.name = name}); }
  int64_t coordinate(const char* name, Axis axis, Bound bound = Bound::Point) {
    return line_.number(next_++, {.name = name, .axis = axis, .bound = bound});
  }
  std::string text(const char* name) { return line_.text(next_++, {.name = name}); }
  std::string sound(const char* name) { return line_.text(next_++, {.name = name, .sound = true}); }
  // A z coordinate in 3D; 0 (nothing read) in 2D.
  int64_t z(bool is_3d, const char* name = "z") { return is_3d ? coordinate(name, Axis::Z) : 0; }
  // A code column: numbers outside low..high mean nothing to the object (effect says so).
  template <typename Code>
  Code code(const char* name, int64_t low, int64_t high, std::string_view effect) {
    const size_t column = next_;
    const int64_t value = number(name);
    note_outside(column, name, value, low, high, effect);
    return Code(value);
  }
  // A number kept within low..high; a report hears of a value that was moved (what names it).
  int64_t clamped(size_t column, std::string_view what, int64_t value, int64_t low,
                  int64_t high) const {
    return ambiora::clamped(line_, column, what, value, low, high);
  }
  // The columns after those read so far may be left off.
  void may_end();
  // Names the layout chosen, for keywords whose column count chooses between several.
  void layout(const char* name);
  // The column the next read takes.
  size_t next() const { return next_; }
  // The TAB count of the whole line, which chooses between some layouts.
  size_t tabs() const { return line_.tabs(); }

 private:
  void note_outside(size_t column, const char* name, int64_t value, int64_t low, int64_t high,
                    std::string_view effect) const;
  const DefinitionLine& line_;
  size_t next_ = 2;
};

// x1 x2 y1 y2, and z1 z2 in 3D (0 in 2D).
Box read_box(Columns& columns, bool is_3d);

// The box columns of a box record.
template <typename Record>
Record read_with_box(Columns& columns, bool is_3d) {
  Record record;
  static_cast<Box&>(record) = read_box(columns, is_3d);
  return record;
}

// The point of a sign, checkpoint, item or travel point: x y, and z in 3D.
template <typename Record>
void read_point(Columns& columns, bool is_3d, Record& record) {
  record.x = columns.coordinate("x", Axis::X);
  record.y = columns.coordinate("y", Axis::Y);
  record.z = columns.z(is_3d);
}

}  // namespace ambiora
