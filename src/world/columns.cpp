/*
 * Keeps column values within range, reads box coordinates, and tells a line's report what the
 * reading noticed. The order of the calls is the order of the layout, since a read through Columns
 * moves next_ on by one. Without a report the notes are skipped and the values come out the same.
 */
#include "world/columns.h"

#include <algorithm>

#include "world/checked_math.h"

namespace ambiora {

int64_t clamped(const DefinitionLine& line, size_t column, std::string_view what, int64_t value,
                int64_t low, int64_t high) {
  const int64_t kept = std::clamp(value, low, high);
  LineReport* report = line.report();
  // A random column gets no note, since its value is just one draw.
  if (!report || kept == value || column > kMaxColumns || report->columns[column].random)
    return kept;
  std::string text = std::string(what) + " " + std::to_string(value);
  if (high == kInt64Max)
    text += " is raised to " + std::to_string(kept);
  else if (low == kInt64Min)
    text += " is lowered to " + std::to_string(kept);
  else
    text += " is clamped to " + std::to_string(kept) + " (" + std::to_string(low) + " to " +
            std::to_string(high) + ")";
  report->note(column, std::move(text));
  return kept;
}

void Columns::note_outside(size_t column, const char* name, int64_t value, int64_t low,
                           int64_t high, std::string_view effect) const {
  LineReport* report = line_.report();
  if (report && (value < low || value > high) && column <= kMaxColumns &&
      !report->columns[column].random)
    report->note(column, std::string(name) + " " + std::to_string(value) + " is not one of " +
                             std::to_string(low) + " to " + std::to_string(high) + "; " +
                             std::string(effect));
}

// Marks the last column read as a permitted end: after columns 2 to 5, next_ is 6 and bit 5 is
// set, which count_columns looks up for a line of 5 columns.
void Columns::may_end() {
  if (LineReport* report = line_.report()) report->endings |= 1u << (next_ - 1);
}

void Columns::layout(const char* name) {
  if (LineReport* report = line_.report()) report->layout = name;
}

Box read_box(Columns& columns, bool is_3d) {
  Box box;
  box.x1 = columns.coordinate("x1", Axis::X, Bound::Min);
  box.x2 = columns.coordinate("x2", Axis::X, Bound::Max);
  box.y1 = columns.coordinate("y1", Axis::Y, Bound::Min);
  box.y2 = columns.coordinate("y2", Axis::Y, Bound::Max);
  // In 2D no z column is consumed, so the next read takes the column right after y2.
  if (is_3d) {
    box.z1 = columns.coordinate("z1", Axis::Z, Bound::Min);
    box.z2 = columns.coordinate("z2", Axis::Z, Bound::Max);
  }
  return box;
}

}  // namespace ambiora
